// The host library stand-ins used from another module, as the plug-in uses them: values, handlers
// and exceptions crossing the DLL boundary both ways. Prints one line per check and ends with
// status 1 when any check failed.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"

namespace {

// The main loop takes the returned text as the verdict, so a failing check must return something
// that is not empty.
struct Check
{
    const char* name;
    std::function<std::string()> run;  // empty when it held, else what went wrong
};

std::string expectText(const kadro::String& actual, const std::string& expected)
{
    // With "a" received and "b" expected this yields "gave [a], not [b]"; the brackets make empty
    // text and stray spaces visible.
    return actual.str() == expected ? std::string()
                                    : "gave [" + actual.str() + "], not [" + expected + "]";
}

// The message of the kadro::Exception that `call` throws, or a note that it threw none.
std::string thrownMessage(const std::function<void()>& call)
{
    // The typed catch must come first. If the exception type thrown in the library were not
    // recognised as the same type in this module, the catch-all below would take it and the check
    // would report "<another exception>".
    try {
        call();
    } catch (const kadro::Exception& error) {
        return error.what();
    } catch (...) {
        return "<another exception>";
    }
    return "<nothing thrown>";
}

// A control of this module, driven through the library's base class.
class RecordingControl : public UserControl
{
public:
    using UserControl::UserControl;
    // Each override appends its name and a semicolon, so the string records both which calls
    // arrived and in what order.
    void fillData() override { calls += "fillData;"; }
    void message(const char* text) override { calls += std::string("message:") + text + ";"; }
    std::string calls;
};

}  // namespace

int main()
{
    // The checks run in this order within one process, and the handlers they register stay in
    // place until the end. A new check should therefore use a controller name of its own unless it
    // means to build on an earlier one.
    const std::vector<Check> checks = {
        {"an option set here is read there",
         [] {
             kadro::Option::set("datarootdir", "C:\\data");
             return expectText(kadro::Option("datarootdir").toString(), "C:\\data");
         }},
        {"a handler of this module answers an expression with the property's parameters",
         [] {
             kadro::Property::registerHandler(
                 "Document::*", [](kadro::Property& self, const kadro::String& expression) {
                     // The expression arrives as const, so a copy is extended:
                     // "Document::listAction", a space, then "page,2". The result is built in this
                     // module and handed back by value through the library.
                     kadro::String text = expression;
                     text += " ";
                     text += self.propertyContext().parameterText();
                     return text;
                 });
             kadro::Property bound = kadro::Property::bound("Tavesk.Archive(1).Documents");
             bound.propertyContext().setParameter("page,2", ",");
             return expectText(bound.executeExpression("Document::listAction").value().toString(),
                               "Document::listAction page,2");
         }},
        {"an exact registration wins over the controller's",
         [] {
             // The "Document::*" handler from the check before is still registered, and that makes
             // this a real choice between two matches. Run alone, this check would only show that
             // an exact name is found.
             kadro::Property::registerHandler(
                 "Document::getAction",
                 [](kadro::Property&, const kadro::String&) { return kadro::String("exact"); });
             kadro::Property bound = kadro::Property::bound("Root");
             return expectText(bound.executeExpression("Document::getAction").value().toString(),
                               "exact");
         }},
        {"the library's exception is caught here",
         [] {
             kadro::Property bound = kadro::Property::bound("Root");
             // None of the checks registers a handler for this controller, so the lookup itself
             // fails and the library throws.
             const std::string message =
                 thrownMessage([&] { bound.executeExpression("Nobody::thereAction"); });
             return message == "kadro: unknown expression Nobody::thereAction"
                        ? std::string()
                        : "caught [" + message + "]";
         }},
        {"a handler's exception passes through the library",
         [] {
             kadro::Property::registerHandler(
                 "Fail::*", [](kadro::Property&, const kadro::String&) -> kadro::String {
                     // Thrown in this module, the exception passes through executeExpression in
                     // the library and is caught back here in thrownMessage. Its text must arrive
                     // unchanged.
                     throw kadro::Exception("refused here");
                 });
             kadro::Property bound = kadro::Property::bound("Root");
             const std::string message =
                 thrownMessage([&] { bound.executeExpression("Fail::nowAction"); });
             return message == "refused here" ? std::string() : "caught [" + message + "]";
         }},
        {"an unbound property refuses",
         [] {
             // A default-constructed property has no binding, so even asking for its path throws,
             // and the message names the refusing method.
             const std::string message = thrownMessage([] { kadro::Property().hierarchyPath(); });
             return message == "kadro::Property::hierarchyPath: property is not bound"
                        ? std::string()
                        : "caught [" + message + "]";
         }},
        {"a cursor copy moves alone",
         [] {
             kadro::Property bound = kadro::Property::bound("Root");
             bound.setInstance(7);
             kadro::Property copy = bound.cursorCopy();
             copy.setInstance(8);
             // If the two shared one place, setting 8 on the copy would move the original as well
             // and bound would no longer read 7.
             return bound.instanceLoid() == 7 && copy.instanceLoid() == 8
                        ? std::string()
                        : "the original stands on " + std::to_string(bound.instanceLoid());
         }},
        {"the handle hands the control's messages to the host's receiver",
         [] {
             // The placeholder tells a receiver that was never called from one called with empty
             // text. Declared before the handle, the string also outlives the receiver that refers
             // to it.
             std::string received = "<none>";
             UserControlHandle handle;
             kadro::Property bound = kadro::Property::bound("Root");
             handle.setProperty(&bound);
             handle.setMessageReceiver([&](const std::string& text) { received = text; });
             handle.message("ready:page");
             if (received != "ready:page")
                 return "received [" + received + "]";
             // The string still holds "ready:page" here, so finding it empty afterwards proves
             // that the receiver was called again.
             handle.message(nullptr);
             if (!received.empty())
                 return "a null text arrived as [" + received + "]";
             return handle.property() == &bound ? std::string()
                                                : std::string("the bound property was lost");
         }},
        {"a control of this module is called through the library's base",
         [] {
             UserControlHandle handle;
             RecordingControl control(&handle);
             // Calling through a base reference makes the virtual dispatch choose the target, as
             // it would for a host that knows only UserControl.
             UserControl& base = control;
             base.fillData();
             base.message("hello");
             base.activate();
             // The activate call leaves no entry because RecordingControl does not override it and
             // the base version does nothing.
             if (control.calls != "fillData;message:hello;")
                 return "calls were [" + control.calls + "]";
             return base.handle() == &handle && base.widget() == nullptr
                        ? std::string()
                        : std::string("the base's own members answered wrongly");
         }},
    };

    int failures = 0;
    for (const Check& check : checks) {
        const std::string problem = check.run();
        if (problem.empty()) {
            std::printf("ok   %s\n", check.name);
        } else {
            std::printf("FAIL %s: %s\n", check.name, problem.c_str());
            ++failures;
        }
    }
    // The library still holds callables created in this module; they are released while main is
    // running rather than during program shutdown.
    kadro::Property::clearHandlers();
    return failures == 0 ? 0 : 1;
}
