// The demo application: lists, opens, edits and saves the host's documents through fmx.
(function () {
    "use strict";

    var current = null;

    function $(id) { return document.getElementById(id); }

    function status(text, isError) {
        $("status").textContent = text;
        $("status").className = isError ? "error" : "";
    }

    function form(fields) {
        return Object.keys(fields).map(function (name) {
            return name + "=" + encodeURIComponent(fields[name]);
        }).join("&");
    }

    // A host request: its answer comes back at once; failures also arrive through ajaxError.
    function request(method, url, fields) {
        var reply = fmx.ajax(method, url, fields ? form(fields) : "", "json");
        var data = reply ? JSON.parse(reply) : null;
        if (data && data.error) {
            throw new Error(data.error);
        }
        return data;
    }

    function tell(action, fields) {
        fmx.ajax("POST", "/app/ControlContext/" + action, fields ? form(fields) : "", "json");
    }

    function loadList() {
        var documents = request("GET", "/app/Document/list", { search: $("search").value });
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
    }

    function show(item) {
        current = item;
        $("title").value = item ? item.title : "";
        $("body").value = item ? item.body : "";
        $("updated").textContent = item ? "Saved " + item.updated.replace("T", " ") : "New document";
    }

    function open(id) {
        try {
            show(request("GET", "/app/Document/get/id/" + id));
            loadList();
            status("Opened document " + id);
        } catch (e) {
            status(e.message, true);
        }
    }

    function save(event) {
        event.preventDefault();
        try {
            var fields = { title: $("title").value, body: $("body").value };
            if (current) {
                fields.id = current.id;
            }
            show(request("POST", "/app/Document/save", fields));
            loadList();
            status("Saved \u201c" + current.title + "\u201d");
        } catch (e) {
            status(e.message, true);
        }
    }

    function refresh() {
        try {
            var documents = loadList();
            if (!current && documents.length) {
                open(documents[0].id);
            }
            return documents;
        } catch (e) {
            status(e.message, true);
            return [];
        }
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

    function findText(backwards) {
        var text = $("find").value;
        fmx.highlightText(text);
        if (text) {
            window.find(text, false, !!backwards, true);
        }
    }

    fmx.controlMessage.connect(addMessage);
    fmx.resetData.connect(refresh);
    fmx.ajaxError.connect(function (text) { status(text, true); });
    fmx.findInDocument.connect(function () { $("find").focus(); $("find").select(); });
    fmx.findNextInDocument.connect(function () { findText(false); });
    fmx.findPrevInDocument.connect(function () { findText(true); });

    $("find").oninput = function () { findText(false); };
    $("search").oninput = refresh;
    $("editor").onsubmit = save;
    $("new-document").onclick = function () { show(null); $("title").focus(); };
    $("zoom-in").onclick = function () { fmx.zoomIn(); };
    $("zoom-out").onclick = function () { fmx.zoomOut(); };
    $("zoom-default").onclick = function () { fmx.zoomDefault(); };
    $("fullscreen").onclick = function () { fmx.toggleFullscreen(); };

    // Asking for the language also tells the control that the page is ready for host messages.
    showDesktop(fmx.currentLanguage());
    var documents = refresh();
    status(documents.length + " documents");
    tell("ready", { documents: documents.length });
}());
