// The demo application: lists, opens, edits and saves the host's documents, and keeps them in a
// storage service, all through the fmx client.
(function () {
    "use strict";

    var client = fmxClient();
    var current = null;

    function $(id) { return document.getElementById(id); }

    function status(text, isError) {
        $("status").textContent = text;
        $("status").className = isError ? "error" : "";
    }

    function failed(error) {
        status(error.message, true);
    }

    function loadList() {
        return client.host("GET", "/app/Document/list", { search: $("search").value })
            .then(function (documents) {
                var list = $("documents");
                list.innerHTML = "";
                documents.forEach(function (item) {
                    var entry = document.createElement("li");
                    entry.textContent = item.title;
                    var when = document.createElement("small");
                    when.textContent = item.updated.replace("T", " ").replace("Z", " UTC");
                    entry.appendChild(when);
                    entry.className = current && current.id === item.id ? "current" : "";
                    entry.onclick = function () { open(item.id); };
                    list.appendChild(entry);
                });
                return documents;
            });
    }

    function show(item) {
        current = item;
        $("title").value = item ? item.title : "";
        $("body").value = item ? item.body : "";
        $("updated").textContent = item ? "Saved " + item.updated.replace("T", " ") : "New document";
    }

    function open(id) {
        return client.host("GET", "/app/Document/get/id/" + id)
            .then(function (item) {
                show(item);
                status("Opened document " + id);
                return loadList();
            })
            .catch(failed);
    }

    function save(event) {
        event.preventDefault();
        var fields = { title: $("title").value, body: $("body").value };
        if (current) {
            fields.id = current.id;
        }
        client.host("POST", "/app/Document/save", fields)
            .then(function (item) {
                show(item);
                status("Saved \u201c" + item.title + "\u201d");
                return loadList();
            })
            .catch(failed);
    }

    function refresh() {
        return loadList()
            .then(function (documents) {
                if (!current && documents.length) {
                    return open(documents[0].id).then(function () { return documents; });
                }
                return documents;
            })
            .catch(function (error) {
                failed(error);
                return [];
            });
    }

    function addMessage(text) {
        if (text === "new") {
            show(null);
            $("title").focus();
        }
        var entry = document.createElement("li");
        entry.textContent = text.indexOf("greeting:") === 0 ? text.substring(9) : text;
        $("messages").appendChild(entry);
    }

    function showDesktop(language) {
        var facts = [
            ["Language", language || "(not set)"],
            ["Documents", fmx.storageLocation("DocumentsLocation")],
            ["Pictures", fmx.storageLocation("PicturesLocation")],
            ["Publications", fmx.storageLocation("PublicationsLocation")],
            ["Application data", fmx.storageLocation("DataLocation")]
        ];
        var list = $("desktop");
        facts.forEach(function (fact) {
            var term = document.createElement("dt");
            term.textContent = fact[0];
            var value = document.createElement("dd");
            value.textContent = fact[1];
            list.appendChild(term);
            list.appendChild(value);
        });
    }

    // Find: typing only highlights, so the keys stay in the box; Enter and the find keys step
    // from the last match found, and the box keeps the focus.
    var finding = { match: null, number: 0 };

    function highlightMatches() {
        fmx.highlightText($("find").value);
        finding.match = null;
        finding.number = 0;
        $("find-count").textContent = "";
    }

    function stepMatch(backwards) {
        var box = $("find");
        var text = box.value;
        if (!text) {
            box.focus();
            return;
        }
        var selection = window.getSelection();
        selection.removeAllRanges();
        if (finding.match) {
            selection.addRange(finding.match);
        }
        var found = window.find(text, false, !!backwards, true);
        // Matches inside the box itself do not count.
        while (found && box.contains(selection.anchorNode)) {
            found = window.find(text, false, !!backwards, true);
        }
        if (found && selection.rangeCount) {
            finding.match = selection.getRangeAt(0).cloneRange();
            finding.number += backwards ? -1 : 1;
            $("find-count").textContent = "match " + finding.number;
        } else {
            $("find-count").textContent = "no match";
        }
        // The match has been scrolled into view; the caret goes back to the end of the box so
        // that typing goes on there.
        box.focus();
        box.setSelectionRange(text.length, text.length);
    }

    // Sync: the open document goes to the storage service as a PDF file; the folder's files are
    // listed and can be fetched back into the local store.
    var syncing = [];

    function place(name) {
        var spot = { host: $("sync-host").value.replace(/\s+/g, ""), key: $("sync-key").value };
        if (name) {
            spot.name = name;
        }
        return spot;
    }

    function explain(error) {
        if (!(error instanceof FmxError)) {
            return String(error && error.message || error);
        }
        switch (error.kind) {
        case "http":
            return "The server refused" + (error.status ? " (HTTP " + error.status + ")" : "") +
                ": " + error.message;
        case "network":
        case "timeout":
            return "The server cannot be reached: " + error.message;
        case "tls":
            return "The server's certificate is not trusted: " + error.message;
        case "proxy":
            return "The proxy refused the connection: " + error.message;
        case "protocol":
            return "Not a server address (use http://host:port or localhost): " + error.message;
        case "storage":
            return "The storage transfer refused: " + error.message;
        case "parse":
            return "The server's answer could not be read: " + error.message;
        case "cancelled":
            return "Cancelled.";
        default:
            return error.message;
        }
    }

    function syncStatus(text, isError) {
        $("sync-status").textContent = text;
        $("sync-status").className = isError ? "error" : "";
    }

    function progress(step) {
        if (step.percent !== null) {
            $("sync-progress").value = step.percent;
        }
    }

    // Runs one storage step with the cancel button; a step that moves a file restarts the
    // progress bar.
    function track(transfer, doing, moving) {
        syncing.push(transfer);
        $("sync-cancel").disabled = false;
        if (moving) {
            $("sync-progress").value = 0;
        }
        syncStatus(doing + "\u2026");
        function done() {
            syncing.splice(syncing.indexOf(transfer), 1);
            $("sync-cancel").disabled = syncing.length === 0;
        }
        return transfer.then(function (value) {
            done();
            return value;
        }, function (error) {
            done();
            throw error;
        });
    }

    function fileNameOf(title, extension) {
        return (title || "untitled").replace(/[^A-Za-z0-9 _-]+/g, "").replace(/\s+/g, " ").trim() +
            extension;
    }

    function documentFileName() {
        return fileNameOf(current && current.title, ".pdf");
    }

    function syncUpload() {
        var name = documentFileName();
        var local = { host: "localhost", key: place().key };
        // A local listing makes the local folder, where the PDF is written first.
        track(client.list(local), "Preparing " + name)
            .then(function () {
                var pane = $("editor-pane").getBoundingClientRect();
                var area = [Math.round(pane.left + window.scrollX), Math.round(pane.top + window.scrollY),
                            Math.round(pane.width), Math.round(pane.height)].join(",");
                var file = fmx.storageLocation("DataLocation") + "/" + local.key + "/" + name;
                if (!fmx.createPDF(file, area, "")) {
                    throw new Error("The PDF file could not be written: " + file);
                }
                return track(client.upload(place(name), { onProgress: progress }),
                             "Uploading " + name, true);
            })
            .then(function () {
                syncStatus("Uploaded " + name + ".");
                return syncList();
            })
            .catch(function (error) { syncStatus(explain(error), true); });
    }

    function describeEntry(entry) {
        var size = entry.size < 1024 ? entry.size + " bytes" :
            Math.round(entry.size / 1024) + " kB";
        var when = entry.modified ? entry.modified.toISOString().replace("T", " ")
            .replace(/\.\d+Z$/, " UTC") : "";
        return size + (when ? ", " + when : "");
    }

    function syncList() {
        return track(client.list(place()), "Listing")
            .then(function (entries) {
                var list = $("sync-files");
                list.innerHTML = "";
                entries.filter(function (entry) { return !entry.folder; }).forEach(function (entry) {
                    var item = document.createElement("li");
                    var text = document.createElement("span");
                    text.textContent = entry.name;
                    var facts = document.createElement("small");
                    facts.textContent = describeEntry(entry);
                    text.appendChild(facts);
                    var fetch = document.createElement("button");
                    fetch.textContent = "Download";
                    fetch.onclick = function () { syncDownload(entry.name); };
                    item.appendChild(text);
                    item.appendChild(fetch);
                    list.appendChild(item);
                });
                syncStatus(entries.length + (entries.length === 1 ? " file" : " files") +
                           " on " + place().host + ".");
                return entries;
            })
            .catch(function (error) { syncStatus(explain(error), true); });
    }

    function syncDownload(name) {
        return track(client.download(place(name), { onProgress: progress }),
                     "Downloading " + name, true)
            .then(function () { syncStatus("Downloaded " + name + " into the local store."); })
            .catch(function (error) { syncStatus(explain(error), true); });
    }

    // Text files in the user's documents folder, inside what the host grants this page.
    var files = fmxFiles();

    function textFolder() {
        return fmx.storageLocation("DocumentsLocation");
    }

    function filesStatus(text, isError) {
        $("files-status").textContent = text;
        $("files-status").className = isError ? "error" : "";
    }

    function listTextFiles() {
        return files.list(textFolder())
            .catch(function (error) {
                // No documents folder yet: nothing exported so far.
                if (error.detail && error.detail.error === "not found") {
                    return [];
                }
                throw error;
            })
            .then(function (entries) {
                var list = $("files-list");
                list.innerHTML = "";
                entries.filter(function (entry) {
                    return entry.kind === "file" && /\.txt$/.test(entry.name);
                }).forEach(function (entry) {
                    var item = document.createElement("li");
                    var button = document.createElement("button");
                    button.textContent = "Open";
                    button.onclick = function () { openTextFile(entry.name); };
                    item.appendChild(document.createTextNode(entry.name + " (" + entry.size +
                                                             " bytes) "));
                    item.appendChild(button);
                    list.appendChild(item);
                });
            })
            .catch(function (error) { filesStatus(error.message, true); });
    }

    function exportText() {
        // Named as the editor shows it, saved or not.
        var name = fileNameOf($("title").value, ".txt");
        return files.makeFolder(textFolder())
            .then(function () {
                return files.writeText(textFolder() + "/" + name,
                                       $("title").value + "\n\n" + $("body").value);
            })
            .then(function () {
                filesStatus("Exported " + name + " to your documents folder.");
                return listTextFiles();
            })
            .catch(function (error) { filesStatus(error.message, true); });
    }

    // A text file becomes a new document in the editor: its first line the title, the rest
    // (after the blank line an export leaves) the body. Saving keeps it.
    function openTextFile(name) {
        return files.readText(textFolder() + "/" + name)
            .then(function (text) {
                var lines = text.split("\n");
                show(null);
                $("title").value = lines[0];
                $("body").value = lines.slice(lines[1] === "" ? 2 : 1).join("\n");
                filesStatus("Opened " + name + "; save it to keep it as a document.");
            })
            .catch(function (error) { filesStatus(error.message, true); });
    }

    function probeDatabase() {
        return files.readBytes(fmx.storageLocation("DataLocation") + "/documents.sqlite")
            .then(function () { filesStatus("The host's database could be read!", true); })
            .catch(function (error) { filesStatus("Refused as it should be: " + error.message); });
    }

    function syncCancel() {
        syncing.slice().forEach(function (transfer) { transfer.cancel(); });
    }

    client.on("message", addMessage);
    client.on("reset", refresh);
    client.on("error", failed);
    client.on("find", function () { $("find").focus(); $("find").select(); });
    client.on("findNext", function () { stepMatch(false); });
    client.on("findPrev", function () { stepMatch(true); });

    $("find").oninput = highlightMatches;
    $("find").onkeydown = function (event) {
        if (event.keyCode === 13) {
            event.preventDefault();
            stepMatch(event.shiftKey);
        }
    };
    $("search").oninput = refresh;
    $("editor").onsubmit = save;
    $("new-document").onclick = function () { show(null); $("title").focus(); };
    $("zoom-in").onclick = function () { fmx.zoomIn(); };
    $("zoom-out").onclick = function () { fmx.zoomOut(); };
    $("zoom-default").onclick = function () { fmx.zoomDefault(); };
    $("fullscreen").onclick = function () { fmx.toggleFullscreen(); };
    $("sync-upload").onclick = syncUpload;
    $("sync-list").onclick = syncList;
    $("sync-cancel").onclick = syncCancel;
    $("files-export").onclick = exportText;
    $("files-probe").onclick = probeDatabase;

    // Asking for the language tells the control that the page is ready for host messages.
    showDesktop(fmx.currentLanguage());
    client.ready()
        .then(refresh)
        .then(function (documents) {
            status(documents.length + " documents");
            return syncList().then(listTextFiles).then(function () { return documents; });
        })
        .then(function (documents) { return client.send("ready", { documents: documents.length }); })
        .catch(failed);
}());
