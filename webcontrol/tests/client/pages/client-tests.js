// The client's cases, run one after another in the real engine against the real control. Each
// reports to the host as "pass:name/NAME/" or "fail:detail/TEXT/name/NAME/", through fmx itself
// so that the report never depends on the client under test; "done:cases/N/" ends the run.
var client = fmxClient();
var strays = [];
client.on("unclaimed", function (signal) { strays.push(signal.signal + ":" + signal.text); });
client.on("error", function (error) { strays.push("error:" + error.message); });

var heldMessages = [];
function keepHeld(text) { heldMessages.push(text); }
client.on("message", keepHeld);

function report(action, fields) {
    var data = Object.keys(fields).map(function (name) {
        return name + "=" + encodeURIComponent(fields[name]);
    }).join("&");
    fmx.ajax("POST", "/app/ControlContext/" + action, data, "");
}

function check(condition, detail) {
    if (!condition) {
        throw new Error(detail);
    }
}

function delay(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// The outcome of a promise as a plain record.
function outcome(promise) {
    return promise.then(function (value) {
        return { value: value };
    }, function (error) {
        return { error: error };
    });
}

function describe(record) {
    if (record.error) {
        return "error " + String(record.error);
    }
    return "value " + JSON.stringify(record.value);
}

function expectError(record, expected) {
    check(record.error, "expected an error, got " + describe(record));
    var error = record.error;
    check(error instanceof FmxError && error instanceof Error,
          "not an FmxError: " + String(error));
    Object.keys(expected).forEach(function (field) {
        var want = expected[field];
        var have = error[field];
        var ok = want instanceof RegExp ? want.test(have) : have === want;
        check(ok, field + " is " + JSON.stringify(have) + ", expected " + String(want) +
              " (" + String(error) + ")");
    });
}

// Each record against the expected error of its row, naming the row that fails.
function expectErrorRows(records, expected) {
    records.forEach(function (record, i) {
        try {
            expectError(record, expected[i]);
        } catch (e) {
            throw new Error("row " + i + ": " + e.message);
        }
    });
}

function storagePlace(config, fields) {
    var place = { host: config.dav, key: "k1", path: "docs" };
    Object.keys(fields || {}).forEach(function (name) { place[name] = fields[name]; });
    return place;
}

var cases = {
    "ready-delivers-held-host-messages": function () {
        return delay(200).then(function () {
            check(heldMessages.join("|") === "early|second",
                  "messages: " + JSON.stringify(heldMessages));
        });
    },

    "a-data-reload-request-reaches-the-reset-listeners": function () {
        var resets = 0;
        function count() { resets += 1; }
        client.on("reset", count);
        fmx.syncronizeData(true);
        return delay(200).then(function () {
            client.off("reset", count);
            fmx.syncronizeData(false);
            return delay(200);
        }).then(function () {
            check(resets === 1, "resets: " + resets);
        });
    },

    "queued-transfers-run-one-at-a-time-in-order": function (config) {
        var finished = [];
        function note(name) {
            return function (value) { finished.push(name); return value; };
        }
        var slow = client.transfer("GET", config.http + "/slow").then(note("slow"));
        var echo = client.transfer("POST", config.http + "/echo", "b=1").then(note("echo"));
        var text = client.transfer("GET", config.http + "/text").then(note("text"));
        check(client.pending() === 3, "pending: " + client.pending());
        return Promise.all([slow, echo, text]).then(function (values) {
            check(finished.join(",") === "slow,echo,text", "finished: " + finished.join(","));
            check(values[0] === "GET|||", "slow: " + values[0]);
            check(values[1] === "POST|application/x-www-form-urlencoded||b=1",
                  "echo: " + values[1]);
            check(values[2] === "hello caf\u00e9", "text: " + values[2]);
        });
    },

    // Every promise settles (a hang ends the case), with its own outcome, and no signal of the
    // control is left over for a transfer that has already settled.
    "each-promise-settles-with-its-own-outcome": function (config) {
        var started = [
            client.transfer("GET", config.http + "/missing"),
            client.transfer("GET", config.http + "/text"),
            client.transfer("GET", config.http + "/binary", null, { binary: true }),
            client.transfer("GET", config.refused + "/nothing"),
            client.download(storagePlace(config, { key: "a/../b", name: "x.txt" })),
            client.transfer("POST", config.http + "/echo", { name: "a&b=c", n: "1+1 %" }),
            client.host("GET", "/app/Echo/show/page/2"),
            // The certificate problem is told first, then the body follows. A server of its own:
            // the connection it accepts stays open for later requests to the same server.
            client.transfer("GET", config.httpsUnchecked + "/text", null,
                            { noCertificateCheck: true })
        ];
        return Promise.all(started.map(outcome)).then(function (records) {
            expectError(records[0], { kind: "http", code: 203 });
            check(records[1].value === "hello caf\u00e9", "text: " + describe(records[1]));
            var bytes = records[2].value;
            check(bytes instanceof Uint8Array && bytes.length === 1024 && bytes[255] === 255 &&
                  bytes[256] === 0, "binary: " + describe(records[2]));
            expectError(records[3], { kind: "network", code: 1 });
            expectError(records[4], { kind: "storage", code: 99 });
            check(records[5].value === "POST|application/x-www-form-urlencoded||" +
                  "name=a%26b%3Dc&n=1%2B1%20%25", "form: " + describe(records[5]));
            check(records[6].value && records[6].value.expression === "Echo::showAction" &&
                  /^page,2,/.test(records[6].value.parameters), "host: " + describe(records[6]));
            check(records[7].value === "hello caf\u00e9", "unchecked TLS: " + describe(records[7]));
            // Whatever the control still sends after a failure belongs to that failure.
            return delay(400);
        }).then(function () {
            check(!strays.length, "signals nobody claimed: " + strays.join(" | "));
        });
    },

    "progress-reaches-100-percent-before-the-result": function (config) {
        var seen = [];
        var settledAt = -1;
        return client.transfer("GET", config.http + "/big", null, {
            onProgress: function (progress) { seen.push(progress); }
        }).then(function (text) {
            settledAt = seen.length;
            check(text.length === 300000, "length " + text.length);
            check(seen.length > 0, "no progress");
            var last = seen[seen.length - 1];
            check(last.loaded === 300000 && last.total === 300000 && last.percent === 100,
                  "last progress " + JSON.stringify(last));
            for (var i = 1; i < seen.length; ++i) {
                check(seen[i].loaded >= seen[i - 1].loaded, "progress went back at " + i);
            }
            return client.transfer("GET", config.http + "/text");
        }).then(function () {
            check(seen.length === settledAt, "progress after the result");
        });
    },

    "storage-download-upload-and-listing": function (config) {
        var downloadSteps = [];
        var uploadSteps = [];
        var place = storagePlace(config, { name: "big.bin" });
        return client.download(place, {
            onProgress: function (p) { downloadSteps.push(p.percent); }
        }).then(function (result) {
            check(result === "transfer complete", "download: " + result);
            check(downloadSteps[downloadSteps.length - 1] === 100,
                  "download progress " + downloadSteps.join(","));
            return client.upload(place, {
                onProgress: function (p) { uploadSteps.push(p.percent); }
            });
        }).then(function (result) {
            check(result === "transfer complete", "upload: " + result);
            check(uploadSteps.indexOf(100) >= 0, "upload progress " + uploadSteps.join(","));
            return Promise.all([client.list(storagePlace(config)),
                                client.list({ host: "localhost", key: "k1", path: "docs" })]);
        }).then(function (listings) {
            var remote = listings[0];
            var local = listings[1];
            function byName(entries, name) {
                return entries.filter(function (e) { return e.name === name; })[0];
            }
            var remoteFile = byName(remote, "big.bin");
            var localFile = byName(local, "big.bin");
            var folder = byName(remote, "sub folder");
            check(remoteFile && remoteFile.size === config.bigSize && !remoteFile.folder &&
                  remoteFile.modified instanceof Date, "remote: " + JSON.stringify(remote));
            check(localFile && localFile.size === config.bigSize && !localFile.folder &&
                  localFile.modified instanceof Date, "local: " + JSON.stringify(local));
            check(folder && folder.folder && folder.size === 0, "folder: " + JSON.stringify(remote));
            check(!byName(remote, "docs") && !byName(remote, "inner.txt"),
                  "the folder itself or a deeper entry listed: " + JSON.stringify(remote));
            check(byName(remote, "hello world.txt"), "spaced name: " + JSON.stringify(remote));
            check(byName(remote, "R&D=1+1.txt"), "form characters: " + JSON.stringify(remote));
            // Form separators in a name reach the control encoded, and the file arrives whole.
            return client.download(storagePlace(config, { name: "R&D=1+1.txt" }));
        }).then(function (result) {
            check(result === "transfer complete", "download: " + result);
        });
    },

    "storage-removal-remote-and-local": function (config) {
        function names(entries) {
            return entries.map(function (e) { return e.name; }).sort().join(",");
        }
        var local = { host: "localhost", key: "k1" };
        return client.remove(storagePlace(config, { name: "hello world.txt" }))
            .then(function (result) {
                check(result === "removal complete", "remote removal: " + result);
                return client.list(storagePlace(config));
            }).then(function (entries) {
                check(names(entries) === "R&D=1+1.txt,big.bin,sub folder",
                      "remote after: " + names(entries));
                // The local emulation removes the folder of the place, with all it holds.
                return client.list({ host: "localhost", key: "k1", path: "scratch" });
            }).then(function () {
                return client.list(local);
            }).then(function (entries) {
                check(names(entries) === "docs,scratch", "local before: " + names(entries));
                return client.remove({ host: "localhost", key: "k1", path: "scratch" });
            }).then(function () {
                return client.list(local);
            }).then(function (entries) {
                check(names(entries) === "docs", "local after: " + names(entries));
                return outcome(client.remove({ host: "localhost", key: "k1", path: "docs",
                                               name: "big.bin" }));
            }).then(function (record) {
                expectError(record, { kind: "usage" });
                return client.list({ host: "localhost", key: "k1", path: "docs" });
            }).then(function (entries) {
                check(names(entries) === "R&D=1+1.txt,big.bin", "local docs: " + names(entries));
            });
    },

    "a-cancelled-queued-transfer-never-runs": function (config) {
        var slow = client.transfer("GET", config.http + "/slow");
        var queued = client.transfer("POST", config.http + "/never", "x");
        check(queued.cancel() === true, "cancel refused");
        check(queued.cancel() === false, "cancelled twice");
        return Promise.all([outcome(slow), outcome(queued)]).then(function (records) {
            check(records[0].value === "GET|||", "slow: " + describe(records[0]));
            expectError(records[1], { kind: "cancelled" });
        });
    },

    "a-cancelled-running-transfer-ends-at-once": function (config) {
        var slow = client.transfer("GET", config.http + "/slow");
        var after = client.transfer("GET", config.http + "/text");
        var cancelledAt = 0;
        var started = Date.now();
        return delay(300).then(function () {
            check(slow.cancel() === true, "cancel refused");
            cancelledAt = Date.now();
            return Promise.all([outcome(slow), outcome(after)]);
        }).then(function (records) {
            expectError(records[0], { kind: "cancelled" });
            check(records[1].value === "hello caf\u00e9", "after: " + describe(records[1]));
            check(Date.now() - started < 2500, "waited " + (Date.now() - cancelledAt) + " ms");
            return delay(300);
        }).then(function () {
            check(!strays.length, "signals nobody claimed: " + strays.join(" | "));
        });
    },

    "errors-of-every-kind-are-fmx-errors": function (config) {
        var table = [
            [function () { return client.transfer("GET", config.http + "/missing"); },
             { kind: "http", code: 203, status: 404, url: config.http + "/missing",
               message: /Not Found/ }],
            [function () { return client.transfer("GET", config.refused + "/"); },
             { kind: "network", code: 1, status: 0 }],
            [function () { return client.transfer("GET", config.https + "/text"); },
             { kind: "tls", code: 6 }],
            [function () { return client.transfer("GET", "httpx://127.0.0.1/"); },
             { kind: "protocol", code: 301 }],
            [function () {
                return client.download(storagePlace(config, { key: "a/../b", name: "x" }));
            }, { kind: "storage", code: 99, message: "service_key bad format" }],
            [function () { return client.download(storagePlace(config, { name: "" })); },
             { kind: "storage", code: 99, message: "resource_name not set, required for GET" }],
            [function () {
                return client.upload(storagePlace(config, { name: "not-here.txt" }));
            }, { kind: "storage", code: 99,
                 message: "error during open resource for reading" }],
            [function () {
                return client.download(storagePlace(config, { name: "absent.txt" }));
            }, { kind: "http", code: 203, status: 404 }],
            [function () {
                return client.transfer("GET", config.http + "/text", null,
                                       { headers: { "": "x" } });
            }, { kind: "usage", message: "bad header format, use name: value" }],
            [function () { return client.transfer("GET", "/app/Echo/show"); },
             { kind: "usage" }],
            [function () { return client.host("GET", "/app/Fail/boom"); },
             { kind: "host", message: /host refused: no such document/ }],
            [function () { return client.host("GET", "/app/Raw/text"); },
             { kind: "parse", url: "/app/Raw/text" }],
            [function () {
                return client.transfer("GET", config.http + "/text", null, { json: true });
            }, { kind: "parse" }],
            [function () { return client.list({ host: config.http, key: "k1" }); },
             { kind: "parse" }]
        ];
        return Promise.all(table.map(function (row) { return outcome(row[0]()); }))
            .then(function (records) {
                expectErrorRows(records, table.map(function (row) { return row[1]; }));
            });
    },

    // What the control would refuse with an empty reply the client refuses, saying why.
    "refused-host-requests-carry-their-reason": function () {
        var table = [
            [client.host("get", "/app/Echo/show"), { kind: "usage", message: /"GET" or "POST"/ }],
            [client.host("GET", "/app/Echo"), { kind: "usage", message: /controller and an action/ }],
            [client.host("GET", "/app/Echo;x/show"), { kind: "usage", message: /names/ }],
            [client.host("GET", "/app/Echo/show?x=1"), { kind: "usage", message: /names/ }],
            [client.host("POST", "/app/Echo/show", { v: "a\u0000b" }),
             { kind: "usage", message: /NUL/ }],
            [client.host("GET", "/app/Echo/show", "v=a\u0000b"), { kind: "usage", message: /NUL/ }],
            [client.send("a/b"), { kind: "usage" }],
            [client.host("GET", "/app/Empty/reply"),
             { kind: "parse", message: "the host's reply is empty" }]
        ];
        return Promise.all(table.map(function (row) { return outcome(row[0]); }))
            .then(function (records) {
                expectErrorRows(records, table.map(function (row) { return row[1]; }));
                return client.host("POST", "/app/ControlContext/free-form", { a: 1 });
            }).then(function (reply) {
                check(JSON.stringify(reply) === "{}", "message: " + JSON.stringify(reply));
            });
    },

    // A transfer the control had finished when the cancel came resolves; one it stopped
    // rejects, and the older local file stays.
    "a-cancel-tells-what-the-control-did": function (config) {
        var finished = client.list({ host: "localhost", key: "k1" });
        check(finished.cancel() === true, "cancel refused");
        check(finished.cancel() === false, "asked twice");
        var place = { host: config.http, key: "k2", path: "cancel", name: "slow" };
        var download = client.download(place);
        var upload = client.upload(place);
        var started = Date.now();
        return outcome(finished).then(function (record) {
            check(record.value instanceof Array, "finished listing: " + describe(record));
            return delay(300);
        }).then(function () {
            check(download.cancel() === true, "download cancel refused");
            return outcome(download);
        }).then(function (record) {
            expectError(record, { kind: "cancelled" });
            return delay(300);
        }).then(function () {
            check(upload.cancel() === true, "upload cancel refused");
            return outcome(upload);
        }).then(function (record) {
            expectError(record, { kind: "cancelled" });
            check(Date.now() - started < 2500, "took " + (Date.now() - started) + " ms");
            return delay(300);
        }).then(function () {
            check(!strays.length, "signals nobody claimed: " + strays.join(" | "));
        });
    },

    "listings-keep-whole-names-and-read-large-ones": function (config) {
        return client.list({ host: config.listing + "/raw", key: "k1", path: "docs" })
            .then(function (entries) {
                var names = entries.map(function (e) { return e.name; }).sort().join("|");
                check(names === "100%.txt|a#b.txt|two words.txt|why?.txt", "names: " + names);
                return client.list({ host: config.listing + "/many-100000", key: "k1" });
            }).then(function (entries) {
                check(entries.length === 100000, "entries: " + entries.length);
                var last = entries[99999];
                check(last.name === "file-99999.bin" && last.size === 99999 && !last.folder &&
                      last.modified instanceof Date, "last: " + JSON.stringify(last));
            });
    },

    "bodies-that-would-be-cut-are-refused": function (config) {
        var refused = [
            client.transfer("POST", config.http + "/echo", "raw\u0000body"),
            client.transfer("GET", config.http + "/text\u0000"),
            client.download(storagePlace(config, { name: "big\u0000.bin" })),
            client.list({ host: "localhost", key: "k\u0000" })
        ];
        return Promise.all(refused.map(outcome)).then(function (records) {
            expectErrorRows(records, refused.map(function () {
                return { kind: "usage", message: /NUL/ };
            }));
            // Form fields are percent-encoded: a NUL in one reaches the server whole.
            return client.transfer("POST", config.http + "/echo", { v: "a\u0000b" });
        }).then(function (echo) {
            check(echo === "POST|application/x-www-form-urlencoded||v=a%00b", "echo: " + echo);
        });
    },

    "request-options-and-timeouts-stay-with-their-transfer": function (config) {
        var direct = [];
        function take(signal) { direct.push(signal.text); }
        var thrown = null;
        try {
            client.setTimeouts({ connect: 1.5 });
        } catch (e) {
            thrown = e;
        }
        expectError({ error: thrown }, { kind: "usage", message: /whole number/ });
        return Promise.all([
            outcome(client.transfer("GET", config.http + "/text", null, { timeout: { idle: -1 } })),
            outcome(client.transfer("GET", config.http + "/text", null,
                                    { timeout: { stall: 5 } })),
            outcome(client.transfer("GET", config.http + "/binary", null,
                                    { binary: true, timeout: { connect: 5, idle: 0 } }))
        ]).then(function (records) {
            expectError(records[0], { kind: "usage", message: /whole number/ });
            expectError(records[1], { kind: "usage", message: /"connect" or "idle"/ });
            check(records[2].value instanceof Uint8Array && records[2].value.length === 1024,
                  "binary: " + describe(records[2]));
            // The page's own request after the client's: no Base64, no header of the client's.
            client.on("unclaimed", take);
            fmx.ajax("GET", config.http + "/text", "", "");
            return delay(600);
        }).then(function () {
            client.off("unclaimed", take);
            check(direct.join("|") === "hello caf\u00e9", "direct: " + JSON.stringify(direct));
            strays.length = 0;
        });
    },

    // The page told the control it was ready before it listened (currentLanguage() does): what
    // the host sent meanwhile waits for the first listener.
    "host-messages-wait-for-a-listener": function () {
        var later = [];
        function listen(text) { later.push(text); }
        client.off("message", keepHeld);
        return client.send("echo-back").then(function () {
            return delay(300);
        }).then(function () {
            check(!later.length, "delivered early");
            client.on("message", listen);
            check(!later.length, "delivered inside on()");
            return delay(100);
        }).then(function () {
            client.off("message", listen);
            client.on("message", keepHeld);
            check(later.join("|") === "back one|back two", "later: " + JSON.stringify(later));
        });
    },

    "a-refusing-proxy-is-a-proxy-error": function (config) {
        return outcome(client.transfer("GET", config.http + "/text")).then(function (record) {
            expectError(record, { kind: "proxy", code: 105, status: 407 });
        });
    }
};

// Runs the named cases (all when none are named), then tells the host that the run is over.
function runCases(config, names) {
    names = names || Object.keys(cases).filter(function (name) {
        return name !== "a-refusing-proxy-is-a-proxy-error";
    });
    client.ready().then(function () {
        return names.reduce(function (previous, name) {
            return previous.then(function () {
                strays.length = 0;
                var limit = delay(20000).then(function () { throw new Error("timed out"); });
                return Promise.race([Promise.resolve().then(function () {
                    return cases[name](config);
                }), limit]).then(function () {
                    report("pass", { name: name });
                }, function (error) {
                    report("fail", { name: name, detail: error && error.message || error });
                });
            });
        }, Promise.resolve());
    }).then(function () {
        report("done", { cases: names.length });
    });
}
