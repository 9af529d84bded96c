// A promise client for the fmx bridge: host requests, queued transfers with their own results,
// storage helpers and host messages. No dependencies and no build step; written for the web
// engine of the control as it is (ES5 with Promise), loaded with a <script> tag.
(function (root) {
    "use strict";

    // How long a failed transfer waits for the control's closing success signal before the next
    // transfer may start. The control queues that signal right behind the error, so it normally
    // arrives in the same turn of the event loop; failures found before anything was sent have
    // none.
    var trailingGraceMs = 150;

    // HTTP statuses the control's network error numbers stand for, where one number means one status.
    var httpStatusOfCode = {
        105: 407, 201: 403, 202: 405, 203: 404, 204: 401, 206: 409, 207: 410,
        401: 500, 402: 501, 403: 503
    };

    function FmxError(kind, message, fields) {
        var error = new Error(message);
        this.name = "FmxError";
        this.message = String(message);
        this.stack = error.stack;
        this.kind = kind;
        fields = fields || {};
        this.status = fields.status || 0;
        this.code = fields.code || 0;
        this.url = fields.url || "";
        this.remoteMessage = fields.remoteMessage || "";
        this.detail = fields.detail === undefined ? null : fields.detail;
    }
    FmxError.prototype = Object.create(Error.prototype);
    FmxError.prototype.constructor = FmxError;
    FmxError.prototype.toString = function () {
        return "FmxError(" + this.kind + (this.status ? " " + this.status : "") + "): " +
            this.message + (this.url ? " [" + this.url + "]" : "");
    };

    function kindOfCode(code) {
        if (code === 4) {
            return "timeout";
        }
        if (code === 5) {
            return "cancelled";
        }
        if (code === 6) {
            return "tls";
        }
        if (code >= 101 && code <= 199) {
            return "proxy";
        }
        if ((code >= 201 && code <= 299) || (code >= 401 && code <= 499)) {
            return "http";
        }
        if (code >= 301 && code <= 399) {
            return "protocol";
        }
        return "network";
    }

    function parseJson(text) {
        try {
            return { ok: true, value: JSON.parse(text) };
        } catch (e) {
            return { ok: false, reason: e.message };
        }
    }

    // The control's older error texts stand quotes and line feeds of the server's text in for
    // entities; newer ones escape them as JSON does. Both read back to the same text.
    function unescapeRemote(text) {
        return String(text).split("&osi_quote;").join("\"").split("&osi_newline;").join("\n");
    }

    // A transfer's error text, as the control's error handler builds it, turned into an FmxError.
    function transferError(text, url) {
        var parsed = parseJson(text);
        var match;
        if (!parsed.ok || !parsed.value || typeof parsed.value.error !== "string") {
            // Unreadable as JSON: keep what can be read, the number at its start.
            match = /^\{"error": ?"network error (\d+)"/.exec(text);
            var code = match ? Number(match[1]) : 0;
            return new FmxError(match ? kindOfCode(code) : "parse", text,
                                { code: code, status: httpStatusOfCode[code] || 0, url: url,
                                  detail: text });
        }
        var object = parsed.value;
        match = /^network error (\d+)$/.exec(object.error);
        var number = match ? Number(match[1]) : 0;
        var remote = typeof object.remote_message === "string" ?
            unescapeRemote(object.remote_message) : "";
        var kind = kindOfCode(number);
        var message = typeof object.message === "string" && object.message ?
            object.message : object.error;
        if (number === 99) {
            // Failures of the storage transfer itself carry their own JSON object as remote text.
            var inner = parseJson(remote);
            if (inner.ok && inner.value && (inner.value.error || inner.value.message)) {
                kind = "storage";
                message = String(inner.value.error || inner.value.message);
            }
        }
        var status = typeof object.status === "number" ? object.status :
            httpStatusOfCode[number] || 0;
        return new FmxError(kind, message, { code: number, status: status, url: url,
                                              remoteMessage: remote, detail: object });
    }

    function isTransferErrorText(text) {
        return /^\{"error": ?"network error \d+"/.test(text);
    }

    function hasBadFieldName(name) {
        return /[&=\r\n]/.test(name) || name === "";
    }

    // Form data as the control reads it: name=value pairs joined by "&", values percent-encoded.
    // The control decodes values but not names, so a name cannot carry the separators.
    function formText(fields) {
        if (fields === undefined || fields === null) {
            return "";
        }
        if (typeof fields === "string") {
            return fields;
        }
        return Object.keys(fields).map(function (name) {
            if (hasBadFieldName(name)) {
                throw new FmxError("usage", "a form field name cannot hold \"&\", \"=\" or a " +
                                   "line break, nor be empty: " + JSON.stringify(name));
            }
            var value = fields[name];
            return name + "=" + encodeURIComponent(value === undefined || value === null ?
                                                   "" : String(value));
        }).join("&");
    }

    function base64ToBytes(text) {
        var binary = root.atob(text);
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; ++i) {
            bytes[i] = binary.charCodeAt(i);
        }
        return bytes;
    }

    function decodeSegment(segment) {
        try {
            return decodeURIComponent(segment);
        } catch (e) {
            return segment;
        }
    }

    function pathSegments(text) {
        return String(text).split("/").filter(function (part) { return part !== ""; });
    }

    function childrenByLocalName(element, name) {
        var found = [];
        for (var node = element.firstChild; node; node = node.nextSibling) {
            if (node.nodeType === 1 && node.localName === name) {
                found.push(node);
            }
        }
        return found;
    }

    function firstChildText(element, name) {
        var found = childrenByLocalName(element, name);
        return found.length ? found[0].textContent : null;
    }

    function endsWithSegments(segments, tail) {
        if (segments.length < tail.length) {
            return false;
        }
        var offset = segments.length - tail.length;
        for (var i = 0; i < tail.length; ++i) {
            if (segments[offset + i] !== tail[i]) {
                return false;
            }
        }
        return true;
    }

    function parseMultistatus(text) {
        var documentNode = new root.DOMParser().parseFromString(text, "application/xml");
        var top = documentNode && documentNode.documentElement;
        if (!top || top.localName !== "multistatus" ||
            top.getElementsByTagName("parsererror").length) {
            return null;
        }
        return top;
    }

    // A WebDAV multistatus (a server's or the local emulation's) as the entries of the folder
    // whose path ends in folderSegments; the folder itself and anything deeper are left out.
    function parseListing(text, folderSegments, url) {
        var top = null;
        if (typeof text === "string" && text.replace(/^\s+/, "") !== "") {
            // Older local listings put names in unescaped: an "&" that starts no reference
            // stands for itself.
            top = parseMultistatus(text) || parseMultistatus(
                text.replace(/&(?!(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#x[0-9A-Fa-f]+);)/g, "&amp;"));
        }
        if (!top) {
            throw new FmxError("parse", "the listing is not a WebDAV multistatus document",
                               { url: url, detail: text });
        }
        var entries = [];
        childrenByLocalName(top, "response").forEach(function (response) {
            var href = firstChildText(response, "href");
            if (href === null) {
                return;
            }
            // Servers may answer with absolute URLs; only the path counts.
            var path = href.replace(/^[a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^\/]*/, "").split(/[?#]/)[0];
            var segments = pathSegments(path).map(decodeSegment);
            if (!segments.length || endsWithSegments(segments, folderSegments) ||
                !endsWithSegments(segments.slice(0, -1), folderSegments)) {
                return;
            }
            var prop = null;
            childrenByLocalName(response, "propstat").forEach(function (propstat) {
                var status = firstChildText(propstat, "status") || "";
                if (!prop && / 2\d\d( |$)/.test(status)) {
                    prop = childrenByLocalName(propstat, "prop")[0] || null;
                }
            });
            if (!prop) {
                return;
            }
            var type = childrenByLocalName(prop, "resourcetype")[0];
            var folder = !!(type && childrenByLocalName(type, "collection").length);
            var length = firstChildText(prop, "getcontentlength");
            var modifiedText = firstChildText(prop, "getlastmodified");
            var modified = modifiedText ? new Date(modifiedText.replace(/^\s+|\s+$/g, "")) : null;
            entries.push({
                name: segments[segments.length - 1],
                size: folder || length === null ? 0 : Number(length) || 0,
                modified: modified && !isNaN(modified.getTime()) ? modified : null,
                folder: folder
            });
        });
        return entries;
    }

    function createClient(bridge) {
        if (!bridge || typeof bridge.ajax !== "function") {
            throw new FmxError("usage", "no fmx bridge on this page");
        }
        var listeners = {};
        var queue = [];
        var running = null;
        var hostErrorWaiters = [];
        var readyPromise = null;

        function emit(event, value) {
            (listeners[event] || []).slice().forEach(function (listener) {
                listener(value);
            });
        }

        function on(event, listener) {
            (listeners[event] = listeners[event] || []).push(listener);
            return client;
        }

        function off(event, listener) {
            listeners[event] = (listeners[event] || []).filter(function (f) {
                return f !== listener;
            });
            return client;
        }

        function settle(job, fulfilled, value) {
            if (job.settled) {
                return;
            }
            job.settled = true;
            if (fulfilled) {
                job.resolve(value);
            } else {
                job.reject(value);
            }
        }

        function startNext() {
            if (running || !queue.length) {
                return;
            }
            running = queue.shift();
            running.phase = "active";
            var failure = null;
            try {
                setOptions(running.options);
                bridge.ajax(running.method, running.url, running.data, "");
            } catch (e) {
                failure = e instanceof FmxError ? e :
                    new FmxError("usage", String(e && e.message || e));
            }
            if (failure) {
                var job = running;
                running = null;
                settle(job, false, failure);
                startNext();
            }
        }

        function finishRunning() {
            if (running && running.graceTimer) {
                root.clearTimeout(running.graceTimer);
            }
            running = null;
            startNext();
        }

        function awaitTrailing() {
            var job = running;
            job.phase = "trailing";
            if (job.graceTimer) {
                root.clearTimeout(job.graceTimer);
            }
            job.graceTimer = root.setTimeout(function () {
                if (running === job) {
                    finishRunning();
                }
            }, trailingGraceMs);
        }

        // The request options are the control's, kept across requests: each transfer sets its own.
        function setOptions(options) {
            bridge.ajaxOption("clear", "");
            if (options.binary) {
                bridge.ajaxOption("binary", "");
            }
            if (options.noCertificateCheck) {
                bridge.ajaxOption("no-certificate-check", "");
            }
            var headers = options.headers || {};
            Object.keys(headers).forEach(function (name) {
                var reply = bridge.ajaxOption("header", name + ": " + headers[name]);
                if (reply !== "{}") {
                    var parsed = parseJson(reply);
                    throw new FmxError("usage", parsed.ok && parsed.value && parsed.value.error ?
                                       parsed.value.error : reply, { detail: reply });
                }
            });
        }

        function onSuccess(text) {
            var job = running;
            if (!job) {
                emit("unclaimed", { signal: "ajaxSuccess", text: text });
                return;
            }
            if (job.phase !== "active") {
                finishRunning();
                return;
            }
            // A certificate problem is told first; the transfer's own outcome follows.
            if (text.indexOf("SSL-error:\n") === 0) {
                job.sslErrors = text.substring(11).split("\n").filter(function (line) {
                    return line !== "";
                });
                return;
            }
            try {
                settle(job, true, job.interpret(text));
            } catch (e) {
                settle(job, false, e instanceof FmxError ? e :
                       new FmxError("parse", e.message, { url: job.displayUrl, detail: text }));
            }
            finishRunning();
        }

        function onError(text) {
            if (!isTransferErrorText(text)) {
                var waiter = hostErrorWaiters.shift();
                if (waiter) {
                    waiter(text);
                } else {
                    emit("error", new FmxError("host", text, { detail: text }));
                }
                return;
            }
            var job = running;
            if (!job) {
                emit("error", transferError(text, ""));
                return;
            }
            if (job.phase === "active") {
                var error = transferError(text, job.displayUrl);
                if (job.sslErrors) {
                    error.detail = { error: error.detail, sslErrors: job.sslErrors };
                    if (error.kind === "tls") {
                        error.message = job.sslErrors.join("; ") || error.message;
                    }
                }
                settle(job, false, error);
            }
            awaitTrailing();
        }

        function onProgress(received, total) {
            var job = running;
            if (!job || job.phase !== "active" || !job.options.onProgress) {
                return;
            }
            received = Number(received);
            total = Number(total);
            if (total <= 0 && received <= 0) {
                return;
            }
            job.options.onProgress({
                loaded: received,
                total: total > 0 ? total : null,
                percent: total > 0 ? Math.min(100, Math.floor(100 * received / total)) : null
            });
        }

        // The control stops a running transfer when a new one starts; a method it does not know
        // starts one that sends nothing, so nothing else is touched.
        function abortRunning() {
            bridge.ajax("CANCEL", "http://127.0.0.1/", "", "");
        }

        function cancel(job) {
            if (job.settled) {
                return false;
            }
            var cancelled = new FmxError("cancelled", "transfer cancelled",
                                         { url: job.displayUrl });
            var index = queue.indexOf(job);
            if (index >= 0) {
                queue.splice(index, 1);
                settle(job, false, cancelled);
                return true;
            }
            if (job !== running) {
                return false;
            }
            settle(job, false, cancelled);
            abortRunning();
            // Whatever the control still delivers for it (its error, its closing success) is
            // taken up before the next transfer starts.
            awaitTrailing();
            return true;
        }

        function enqueue(method, url, data, options, interpret, displayUrl) {
            var job = {
                method: method, url: url, data: data, options: options || {},
                interpret: interpret, displayUrl: displayUrl || url, settled: false
            };
            var promise = new Promise(function (resolve, reject) {
                job.resolve = resolve;
                job.reject = reject;
            });
            promise.cancel = function () { return cancel(job); };
            queue.push(job);
            startNext();
            return promise;
        }

        function rejected(error) {
            var promise = Promise.reject(error);
            promise.cancel = function () { return false; };
            return promise;
        }

        function transfer(method, url, data, options) {
            options = options || {};
            if (!/^http/.test(String(url))) {
                return rejected(new FmxError("usage", "a transfer URL begins with \"http\"",
                                             { url: String(url) }));
            }
            var body;
            try {
                body = formText(data);
            } catch (e) {
                return rejected(e);
            }
            return enqueue(String(method), String(url), body, options, function (text) {
                if (options.binary) {
                    return base64ToBytes(text);
                }
                if (options.json) {
                    var parsed = parseJson(text);
                    if (!parsed.ok) {
                        throw new FmxError("parse", "the reply is not JSON: " + parsed.reason,
                                           { url: String(url), detail: text });
                    }
                    return parsed.value;
                }
                return text;
            });
        }

        function storageFields(place, withName) {
            place = place || {};
            var fields = {
                service_host: place.host === undefined ? "" : String(place.host),
                service_key: place.key === undefined ? "" : String(place.key),
                resource_path: place.path === undefined ? "" : String(place.path)
            };
            if (withName) {
                fields.resource_name = place.name === undefined ? "" : String(place.name);
            }
            return fields;
        }

        // Where the control sends a storage request, for error reports.
        function storageUrl(place, withName) {
            var parts = [String(place.host || ""), "userdata", String(place.key || "")];
            if (place.path) {
                parts.push(String(place.path));
            }
            if (withName && place.name) {
                parts.push(String(place.name));
            }
            return parts.join("/");
        }

        function successText(text) {
            var parsed = parseJson(text);
            if (parsed.ok && parsed.value && typeof parsed.value.success === "string") {
                return parsed.value.success;
            }
            var removal = /^\{"success":"removal complete"\}/.exec(text);
            if (removal) {
                return "removal complete";
            }
            return text;
        }

        function sync(method, place, withName, options, interpret) {
            place = place || {};
            var display = storageUrl(place, withName);
            return enqueue(method, "/sync", formText(storageFields(place, withName)), options,
                           interpret || successText, display);
        }

        function list(place, options) {
            place = place || {};
            options = options || {};
            var headers = {};
            Object.keys(options.headers || {}).forEach(function (name) {
                headers[name] = options.headers[name];
            });
            if (!Object.keys(headers).some(function (n) { return n.toLowerCase() === "depth"; })) {
                headers.Depth = "1";
            }
            var folder = [String(place.key || "")].concat(pathSegments(place.path || ""));
            var display = storageUrl(place, false);
            return sync("PROPFIND", place, false,
                        { headers: headers, noCertificateCheck: options.noCertificateCheck,
                          onProgress: options.onProgress },
                        function (text) { return parseListing(text, folder, display); });
        }

        // With the local emulation the local folder is the store itself: an upload or download
        // has nothing to move, once the file is known to be there.
        function localFileCheck(place, failure) {
            return list({ host: "localhost", key: place.key, path: place.path })
                .then(function (entries) {
                    var found = entries.some(function (entry) {
                        return !entry.folder && entry.name === String(place.name);
                    });
                    if (!found) {
                        throw new FmxError("storage", failure, { url: storageUrl(place, true) });
                    }
                    return "transfer complete";
                });
        }

        function download(place, options) {
            place = place || {};
            if (place.host === "localhost" && place.name) {
                return localFileCheck(place, "no such file in the local store");
            }
            return sync("GET", place, true, options);
        }

        function upload(place, options) {
            place = place || {};
            if (place.host === "localhost" && place.name) {
                return localFileCheck(place, "error during open resource for reading");
            }
            return sync("PUT", place, true, options);
        }

        function remove(place, options) {
            place = place || {};
            if (place.host === "localhost" && place.name) {
                // The local emulation removes whole folders, whatever file is named.
                return rejected(new FmxError("usage", "the local store removes whole folders: " +
                                             "leave the name empty", { url: storageUrl(place, true) }));
            }
            return sync("DELETE", place, true, options);
        }

        function host(method, path, data) {
            path = String(path);
            if (/^http/.test(path) || /^\/sync/.test(path)) {
                return Promise.reject(new FmxError("usage", "host requests go to /app/...; " +
                                                   "use transfer() or the storage helpers",
                                                   { url: path }));
            }
            return new Promise(function (resolve, reject) {
                var reply = bridge.ajax(String(method), path, formText(data), "json");
                var parsed = parseJson(reply);
                if (!parsed.ok) {
                    reject(new FmxError("parse", reply === "" ? "the host's reply is empty" :
                                        "the host's reply is not JSON: " + parsed.reason,
                                        { url: path, detail: reply }));
                    return;
                }
                var value = parsed.value;
                if (value && typeof value === "object" && !Array.isArray(value) &&
                    typeof value.error === "string") {
                    if (value.error !== "KADRO exception") {
                        reject(new FmxError("host", value.error, { url: path, detail: value }));
                        return;
                    }
                    // The host's own message follows as an error signal once the call is over.
                    var timer = null;
                    var take = function (text) {
                        root.clearTimeout(timer);
                        reject(new FmxError("host", text, { url: path, detail: value }));
                    };
                    timer = root.setTimeout(function () {
                        var index = hostErrorWaiters.indexOf(take);
                        if (index >= 0) {
                            hostErrorWaiters.splice(index, 1);
                        }
                        reject(new FmxError("host", value.error, { url: path, detail: value }));
                    }, trailingGraceMs);
                    hostErrorWaiters.push(take);
                    return;
                }
                resolve(value);
            });
        }

        function send(action, fields) {
            return host("POST", "/app/ControlContext/" + action, fields);
        }

        function ready() {
            if (!readyPromise) {
                readyPromise = new Promise(function (resolve) {
                    function go() {
                        bridge.loadFinished();
                        resolve(client);
                    }
                    if (root.document && root.document.readyState === "loading") {
                        root.document.addEventListener("DOMContentLoaded", go);
                    } else {
                        go();
                    }
                });
            }
            return readyPromise;
        }

        function pending() {
            return queue.length + (running ? 1 : 0);
        }

        bridge.ajaxSuccess.connect(onSuccess);
        bridge.ajaxError.connect(onError);
        bridge.ajaxProgress.connect(onProgress);
        bridge.controlMessage.connect(function (text) { emit("message", text); });
        bridge.resetData.connect(function () { emit("reset"); });
        bridge.findInDocument.connect(function () { emit("find"); });
        bridge.findNextInDocument.connect(function () { emit("findNext"); });
        bridge.findPrevInDocument.connect(function () { emit("findPrev"); });

        var client = {
            fmx: bridge,
            host: host,
            send: send,
            transfer: transfer,
            download: download,
            upload: upload,
            list: list,
            remove: remove,
            on: on,
            off: off,
            ready: ready,
            pending: pending
        };
        return client;
    }

    var clients = [];

    // One client per bridge: two would both answer to the same signals.
    function clientFor(bridge) {
        bridge = bridge || root.fmx;
        for (var i = 0; i < clients.length; ++i) {
            if (clients[i].bridge === bridge) {
                return clients[i].client;
            }
        }
        var client = createClient(bridge);
        clients.push({ bridge: bridge, client: client });
        return client;
    }

    root.FmxError = FmxError;
    root.fmxClient = clientFor;
}(this));

// ---------------------------------------------------------------------------------------------
// Files inside the folders the host grants its pages: promise calls of the bridge's file members.
(function (root) {
    "use strict";

    // The control answers JSON text at once; a refusal or failure becomes a rejection.
    function settle(bridge, member, args, pick) {
        return new Promise(function (resolve, reject) {
            if (!bridge || typeof bridge[member] !== "function") {
                throw new root.FmxError("usage", "no fmx bridge with " + member + " on this page");
            }
            var text = bridge[member].apply(bridge, args);
            var value = JSON.parse(text);
            if (value.error) {
                reject(new root.FmxError("storage", value.error + ": " + value.message,
                                         { url: String(args[0]), detail: value }));
                return;
            }
            resolve(pick ? pick(value) : undefined);
        });
    }

    function bytesFromBase64(text) {
        var binary = root.atob(text);
        var bytes = new Uint8Array(binary.length);
        for (var i = 0; i < binary.length; ++i) {
            bytes[i] = binary.charCodeAt(i);
        }
        return bytes;
    }

    // In pieces: one call with every byte as an argument would overflow the engine's stack.
    function base64FromBytes(bytes) {
        var binary = "";
        for (var i = 0; i < bytes.length; i += 8192) {
            binary += String.fromCharCode.apply(null,
                Array.prototype.slice.call(bytes, i, i + 8192));
        }
        return root.btoa(binary);
    }

    function fmxFiles(bridge) {
        bridge = bridge || root.fmx;
        function append(options) {
            return !!(options && options.append);
        }
        return {
            list: function (path) {
                return settle(bridge, "listFolder", [path], function (v) { return v.entries; });
            },
            readText: function (path) {
                return settle(bridge, "readTextFile", [path], function (v) { return v.text; });
            },
            readBytes: function (path) {
                return settle(bridge, "readBinaryFile", [path], function (v) {
                    return bytesFromBase64(v.base64);
                });
            },
            writeText: function (path, text, options) {
                return settle(bridge, "writeTextFile", [path, String(text), append(options)]);
            },
            writeBytes: function (path, bytes, options) {
                return settle(bridge, "writeBinaryFile",
                              [path, base64FromBytes(bytes), append(options)]);
            },
            makeFolder: function (path) {
                return settle(bridge, "makeFolder", [path]);
            },
            remove: function (path) {
                return settle(bridge, "removeFile", [path]);
            },
            copyToStorage: function (path, storageName) {
                return settle(bridge, "copyToStorage", [path, storageName]);
            },
            copyFromStorage: function (storageName, path) {
                return settle(bridge, "copyFromStorage", [storageName, path]);
            }
        };
    }

    root.fmxFiles = fmxFiles;
}(this));
