// Runs a page's checks one after another and reports each to the host as a message:
// "pass:name/NAME/" or "fail:detail/TEXT/name/NAME/". The test reads them from the host's output.
var checks = (function () {
    "use strict";

    function tell(action, fields) {
        var data = Object.keys(fields).map(function (name) {
            return name + "=" + encodeURIComponent(fields[name]);
        }).join("&");
        fmx.ajax("POST", "/app/ControlContext/" + action, data, "");
    }

    // Host messages as they arrive, for steps that wait for one.
    var received = [];
    fmx.controlMessage.connect(function (text) { received.push(text); });

    var errors = [];
    fmx.ajaxError.connect(function (text) { errors.push(text); });

    function expect(name, condition, detail) {
        if (condition) {
            tell("pass", { name: name });
        } else {
            tell("fail", { name: name, detail: String(detail) });
        }
    }

    // Calls until() every 20 ms until it gives a value, then done(value); done(null) after 5 s.
    function waitFor(until, done) {
        var started = Date.now();
        (function poll() {
            var value = until();
            if (value || Date.now() - started > 5000) {
                done(value || null);
            } else {
                setTimeout(poll, 20);
            }
        }());
    }

    // Asks the host how its window looks; done(state object) once the answer has arrived.
    function hostState(done) {
        var seen = received.length;
        fmx.ajax("POST", "/app/ControlContext/state", "", "");
        waitFor(function () {
            for (var i = seen; i < received.length; ++i) {
                if (received[i].indexOf("state:") === 0) {
                    return JSON.parse(received[i].substring(6));
                }
            }
            return null;
        }, done);
    }

    // Each step is function(next); the last one ends the run by quitting the application.
    function run(steps) {
        var i = 0;
        (function next() {
            if (i >= steps.length) {
                tell("done", { checks: steps.length });
                fmx.quitApplication();
                return;
            }
            var step = steps[i++];
            try {
                step(next);
            } catch (e) {
                expect("step " + i, false, e.message);
                next();
            }
        }());
    }

    return { expect: expect, waitFor: waitFor, hostState: hostState, run: run,
             received: received, errors: errors };
}());
