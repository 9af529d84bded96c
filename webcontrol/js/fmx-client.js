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

    // How long a cancelled transfer waits for the control to tell how it ended (stopped, or
    // finished before the stop reached it) before it counts as cancelled.
    var cancelGraceMs = 2000;

    // The control's transfer timeouts in whole seconds, 0 for none; a transfer that connects or
    // moves nothing for that long ends with the control's timeout error.
    var defaultTimeouts = { connect: 30, idle: 60 };
    var timeoutHeaders = { connect: "Fmx-Connect-Timeout", idle: "Fmx-Idle-Timeout" };

    // Listings are read in batches of this many responses: the engine's XML parser refuses a
    // whole document of some ten megabytes.
    var listingBatch = 2000;

    // Host messages kept for the first "message" listener while none is registered.
    var heldMessageLimit = 1000;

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

    // The control reads what it sends and what it hands the host as C strings, up to the first
    // NUL; a text holding one would arrive cut short.
    function refuseNul(text, what, url) {
        if (text.indexOf("\u0000") >= 0) {
            throw new FmxError("usage", what + " cannot hold a NUL character: the control " +
                               "would cut it there", { url: url });
        }
        return text;
    }

    // A controller or an action the host evaluates: ASCII letters, digits, "_" and non-ASCII
    // characters, as the control requires.
    function isExpressionName(text) {
        return /^[A-Za-z0-9_\u0080-\uffff]+$/.test(text);
    }

    // The timeouts of one transfer: the client's own, each replaced by the call's when given.
    function timeoutsOf(given, defaults) {
        var result = { connect: defaults.connect, idle: defaults.idle };
        Object.keys(given || {}).forEach(function (name) {
            var value = given[name];
            if (!timeoutHeaders.hasOwnProperty(name)) {
                throw new FmxError("usage", "a timeout is \"connect\" or \"idle\", not " +
                                   JSON.stringify(name));
            }
            if (typeof value !== "number" || value < 0 || Math.floor(value) !== value) {
                throw new FmxError("usage", "the " + name + " timeout is a whole number of " +
                                   "seconds, 0 for none: " + String(value));
            }
            result[name] = value;
        });
        return result;
    }

    // Form data as the control reads it: name=value pairs joined by "&", values percent-encoded.
    // The control decodes values but not names, so a name cannot carry the separators. The host
    // reads decoded values up to a NUL, so for it (withoutNul) a value holding one is refused.
    function formText(fields, withoutNul) {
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
            value = value === undefined || value === null ? "" : String(value);
            if (withoutNul) {
                refuseNul(value, "the field " + JSON.stringify(name), "");
            }
            return name + "=" + encodeURIComponent(value);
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

    function parseXml(text) {
        var documentNode = new root.DOMParser().parseFromString(text, "application/xml");
        var top = documentNode && documentNode.documentElement;
        if (!top || top.getElementsByTagName("parsererror").length) {
            return null;
        }
        return top;
    }

    // Older local listings put names in unescaped: an "&" that starts no reference stands for
    // itself.
    function parseLenient(text) {
        return parseXml(text) || parseXml(
            text.replace(/&(?!(?:[A-Za-z][A-Za-z0-9]*|#[0-9]+|#x[0-9A-Fa-f]+);)/g, "&amp;"));
    }

    // The response elements of a multistatus, parsed a batch at a time inside a copy of the
    // document's start tag, which declares the namespaces they use; null for anything else.
    function multistatusResponses(text) {
        var head = /<((?:[A-Za-z_][\w.-]*:)?multistatus)(?:\s[^>]*?)?(\/?)>/.exec(text);
        var prolog = /^\s*(?:(?:<\?[\s\S]*?\?>|<!--[\s\S]*?-->|<!DOCTYPE[^>]*>)\s*)*$/;
        if (!head || !prolog.test(text.substring(0, head.index))) {
            return null;
        }
        if (head[2]) {
            return parseXml(text) ? [] : null;
        }
        var name = head[1];
        var bodyStart = head.index + head[0].length;
        var bodyEnd = text.lastIndexOf("</" + name);
        if (bodyEnd < bodyStart) {
            return null;
        }
        var body = text.substring(bodyStart, bodyEnd);
        var responses = [];
        var from = 0;
        function parseBatch(to) {
            var top = parseLenient(head[0] + body.substring(from, to) + "</" + name + ">");
            if (!top || top.localName !== "multistatus") {
                return false;
            }
            responses.push.apply(responses, childrenByLocalName(top, "response"));
            from = to;
            return true;
        }
        var closing = /<\/(?:[A-Za-z_][\w.-]*:)?response\s*>/g;
        var count = 0;
        for (var match = closing.exec(body); match; match = closing.exec(body)) {
            count += 1;
            if (count % listingBatch === 0 && !parseBatch(closing.lastIndex)) {
                return null;
            }
        }
        return parseBatch(body.length) ? responses : null;
    }

    // A WebDAV multistatus (a server's or the local emulation's) as the entries of the folder
    // whose path ends in folderSegments; the folder itself and anything deeper are left out.
    function parseListing(text, folderSegments, url) {
        var responses = typeof text === "string" ? multistatusResponses(text) : null;
        if (!responses) {
            throw new FmxError("parse", "the listing is not a WebDAV multistatus document (" +
                               (typeof text === "string" ? text.length : 0) + " characters)",
                               { url: url, detail: text });
        }
        var entries = [];
        responses.forEach(function (response) {
            var href = firstChildText(response, "href");
            if (href === null) {
                return;
            }
            // Servers may answer with absolute URLs; only the path counts, all of it: some servers
            // leave "#" and "?" of names raw.
            var path = href.replace(/^[a-zA-Z][a-zA-Z0-9+.-]*:\/\/[^\/]*/, "");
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
        var timeouts = timeoutsOf(null, defaultTimeouts);
        // Whether the control holds request options a transfer of the client set.
        var optionsSet = false;
        var heldMessages = [];
        var flushScheduled = false;

        function emit(event, value) {
            (listeners[event] || []).slice().forEach(function (listener) {
                listener(value);
            });
        }

        function on(event, listener) {
            (listeners[event] = listeners[event] || []).push(listener);
            if (event === "message" && heldMessages.length && !flushScheduled) {
                flushScheduled = true;
                root.setTimeout(flushHeldMessages, 0);
            }
            return client;
        }

        // Host messages that came while nobody listened (the page told the control it was ready,
        // through currentLanguage() for one, before registering), in their order.
        function flushHeldMessages() {
            flushScheduled = false;
            while (heldMessages.length && (listeners.message || []).length) {
                emit("message", heldMessages.shift());
            }
        }

        function onMessage(text) {
            if (heldMessages.length || !(listeners.message || []).length) {
                heldMessages.push(text);
                if (heldMessages.length > heldMessageLimit) {
                    heldMessages.shift();
                }
                return;
            }
            emit("message", text);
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
            if (running) {
                return;
            }
            if (!queue.length) {
                // What a transfer set (its headers, timeouts, binary) must not stay on the
                // control for the page's own requests.
                if (optionsSet) {
                    optionsSet = false;
                    bridge.ajaxOption("clear", "");
                }
                return;
            }
            running = queue.shift();
            running.phase = "active";
            var failure = null;
            try {
                setOptions(running);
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
            if (running) {
                root.clearTimeout(running.graceTimer);
                root.clearTimeout(running.cancelTimer);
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
        function setOptions(job) {
            var options = job.options;
            optionsSet = true;
            bridge.ajaxOption("clear", "");
            if (options.binary) {
                bridge.ajaxOption("binary", "");
            }
            if (options.noCertificateCheck) {
                bridge.ajaxOption("no-certificate-check", "");
            }
            var headers = {};
            Object.keys(options.headers || {}).forEach(function (name) {
                headers[name] = options.headers[name];
            });
            Object.keys(timeoutHeaders).forEach(function (name) {
                headers[timeoutHeaders[name]] = String(job.timeouts[name]);
            });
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
            if (job !== running || job.cancelRequested) {
                return false;
            }
            // The promise tells what the control did: a transfer that had already finished (its
            // file renamed, its result on the way) resolves; one the stop reached rejects.
            job.cancelRequested = true;
            abortRunning();
            job.cancelTimer = root.setTimeout(function () {
                if (running === job && !job.settled) {
                    settle(job, false, cancelled);
                    awaitTrailing();
                }
            }, cancelGraceMs);
            return true;
        }

        function enqueue(method, url, data, options, interpret, displayUrl) {
            options = options || {};
            var jobTimeouts;
            try {
                jobTimeouts = timeoutsOf(options.timeout, timeouts);
            } catch (e) {
                return rejected(e);
            }
            var job = {
                method: method, url: url, data: data, options: options, timeouts: jobTimeouts,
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
                refuseNul(String(url), "a transfer URL", String(url));
                body = refuseNul(formText(data), "a transfer body", String(url));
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
            var fields;
            try {
                fields = formText(storageFields(place, withName), true);
            } catch (e) {
                e.url = display;
                return rejected(e);
            }
            return enqueue(method, "/sync", fields, options, interpret || successText, display);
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
                          onProgress: options.onProgress, timeout: options.timeout },
                        function (text) { return parseListing(text, folder, display); });
        }

        // With the local emulation the local folder is the store itself: an upload or download
        // has nothing to move, once the file is known to be there.
        function localFileCheck(place, failure) {
            var listing = list({ host: "localhost", key: place.key, path: place.path });
            var checked = listing.then(function (entries) {
                    var found = entries.some(function (entry) {
                        return !entry.folder && entry.name === String(place.name);
                    });
                    if (!found) {
                        throw new FmxError("storage", failure, { url: storageUrl(place, true) });
                    }
                    return "transfer complete";
                });
            checked.cancel = listing.cancel;
            return checked;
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

        // What the control would refuse with an empty reply, refused here with the reason.
        function checkHostRequest(method, path) {
            if (/^http/.test(path) || /^\/sync/.test(path)) {
                throw new FmxError("usage", "host requests go to /app/...; use transfer() or " +
                                   "the storage helpers", { url: path });
            }
            if (method !== "GET" && method !== "POST") {
                throw new FmxError("usage", "a host request's method is \"GET\" or \"POST\", " +
                                   "in capitals, not " + JSON.stringify(method), { url: path });
            }
            var names = path.split("/").filter(function (part) {
                return part !== "" && part !== "app";
            });
            if (names.length < 2) {
                throw new FmxError("usage", "a host request's path names a controller and an " +
                                   "action: /app/<Controller>/<action>/...", { url: path });
            }
            var handledByControl = method === "POST" &&
                ["ControlContext", "Clipboard", "ExportPDF"].indexOf(names[0]) >= 0;
            if (!handledByControl && !(isExpressionName(names[0]) && isExpressionName(names[1]))) {
                throw new FmxError("usage", "a controller and an action are names (letters, " +
                                   "digits, \"_\"): " + JSON.stringify(names[0] + "/" + names[1]),
                                   { url: path });
            }
        }

        // The control tells why it refused a host request, or the host's own message for its
        // exception, through an error signal just after the call.
        function awaitHostReason(path, detail, fallback, reject) {
            var timer = null;
            var take = function (text) {
                root.clearTimeout(timer);
                reject(new FmxError("host", text, { url: path, detail: detail }));
            };
            timer = root.setTimeout(function () {
                var index = hostErrorWaiters.indexOf(take);
                if (index >= 0) {
                    hostErrorWaiters.splice(index, 1);
                }
                reject(fallback);
            }, trailingGraceMs);
            hostErrorWaiters.push(take);
        }

        function host(method, path, data) {
            method = String(method);
            path = String(path);
            var body;
            try {
                checkHostRequest(method, path);
                refuseNul(path, "a host request's path", path);
                body = refuseNul(formText(data, true), "a host request's data", path);
            } catch (e) {
                return Promise.reject(e);
            }
            return new Promise(function (resolve, reject) {
                var reply = bridge.ajax(method, path, body, "json");
                if (reply === "") {
                    awaitHostReason(path, reply, new FmxError(
                        "parse", "the host's reply is empty", { url: path, detail: reply }), reject);
                    return;
                }
                var parsed = parseJson(reply);
                if (!parsed.ok) {
                    reject(new FmxError("parse", "the host's reply is not JSON: " + parsed.reason,
                                        { url: path, detail: reply }));
                    return;
                }
                var value = parsed.value;
                if (value && typeof value === "object" && !Array.isArray(value) &&
                    typeof value.error === "string") {
                    var refusal = new FmxError("host", value.error, { url: path, detail: value });
                    if (value.error === "KADRO exception") {
                        awaitHostReason(path, value, refusal, reject);
                    } else {
                        reject(refusal);
                    }
                    return;
                }
                resolve(value);
            });
        }

        function send(action, fields) {
            action = String(action);
            if (action === "" || action === "app" || action.indexOf("/") >= 0) {
                return Promise.reject(new FmxError("usage", "a message's action is a word " +
                                                   "without \"/\": " + JSON.stringify(action)));
            }
            return host("POST", "/app/ControlContext/" + action, fields);
        }

        function setTimeouts(given) {
            timeouts = timeoutsOf(given, timeouts);
            return client;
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
        bridge.controlMessage.connect(onMessage);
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
            pending: pending,
            setTimeouts: setTimeouts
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
