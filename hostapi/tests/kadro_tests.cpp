/*
 * Pins down the behaviour that users of the host classes rely on: text conversion, options,
 * properties, expression handlers and control handles. Much of it concerns sharing, since plain
 * property copies work on one common place and context while a cursor copy gets its own.
 * Expression tests register handlers first, then run expressions on a bound property and compare
 * the text that comes back. Handlers and options are set through static calls and outlive a test's
 * local objects, so the fixture clears them after each test.
 */
#include <gtest/gtest.h>

#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"

namespace {

class KadroTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Without this a handler left by one test could answer an expression that another test
        // expects to be unknown.
        kadro::Property::clearHandlers();
        kadro::Option::unset("datarootdir");
    }
};

TEST_F(KadroTest, StringFormsAndAppend)
{
    kadro::String text("ab");
    text += kadro::String(std::int64_t{-42});
    EXPECT_STREQ(text.data(), "ab-42");
    // This number is 2^53 + 1, which a double cannot represent; a conversion by way of floating
    // point would end in 992 instead of 993.
    EXPECT_STREQ(kadro::String(std::int64_t{9007199254740993}).data(), "9007199254740993");
    EXPECT_STREQ(kadro::String(static_cast<const char*>(nullptr)).data(), "");
}

TEST_F(KadroTest, OptionIsEmptyUntilTheHostSetsIt)
{
    EXPECT_STREQ(kadro::Option("datarootdir").toString().data(), "");
    kadro::Option::set("datarootdir", "/srv/app");
    EXPECT_STREQ(kadro::Option("datarootdir").toString().data(), "/srv/app");
    kadro::Option::unset("datarootdir");
    EXPECT_STREQ(kadro::Option("datarootdir").toString().data(), "");
}

TEST_F(KadroTest, CursorCopyIsIndependentOfTheOriginal)
{
    kadro::Property bound = kadro::Property::bound("Root/Documents");
    bound.setInstance(42);
    bound.propertyContext().setParameter("a,1,", ",");

    kadro::Property copy = bound.cursorCopy();
    copy.setInstance(7);
    copy.setHierarchyPath("Root/Other");
    copy.propertyContext().setParameter("b,2,", ",");

    // The copy has changed its instance, path and parameters by now, so each of these reads would
    // show a value that leaked back into the original.
    EXPECT_EQ(bound.instanceLoid(), 42);
    EXPECT_STREQ(bound.hierarchyPath().data(), "Root/Documents");
    EXPECT_STREQ(bound.propertyContext().parameterText().data(), "a,1,");
    EXPECT_EQ(copy.instanceLoid(), 7);
    EXPECT_STREQ(copy.propertyContext().parameterText().data(), "b,2,");

    kadro::Property alias = bound;  // plain copies share the place
    // The change is made through the alias and checked on the original: both stand on one place,
    // so clearing either leaves both without an instance.
    alias.clearInstance();
    EXPECT_FALSE(bound.positioned());
}

TEST_F(KadroTest, PlainCopiesShareTheContextEvenWhenMadeBeforeItsFirstUse)
{
    kadro::Property bound = kadro::Property::bound("Root/Documents");
    kadro::Property constructed = bound;
    kadro::Property assigned;
    assigned = constructed;
    // Taken before any parameters exist, so it must still read empty after the shared context is
    // filled below.
    kadro::Property fresh = bound.cursorCopy();

    // The write goes through the last link of the chain bound, constructed, assigned. A context
    // created separately by each copy on first use would leave the other two empty.
    assigned.propertyContext().setParameter("a,1,", ",");
    EXPECT_STREQ(bound.propertyContext().parameterText().data(), "a,1,");
    EXPECT_STREQ(constructed.propertyContext().parameterText().data(), "a,1,");
    EXPECT_STREQ(fresh.propertyContext().parameterText().data(), "");

    // A cursor copy starts from the original's parameters, then goes its own way.
    kadro::Property later = bound.cursorCopy();
    EXPECT_STREQ(later.propertyContext().parameterText().data(), "a,1,");
    EXPECT_STREQ(later.propertyContext().parameterSeparator().data(), ",");
    kadro::Property laterAlias = later;
    // Aliases of a cursor copy share with that copy, so later sees "b,2," while bound, outside
    // this group, keeps "a,1,".
    laterAlias.propertyContext().setParameter("b,2,", "/");
    EXPECT_STREQ(later.propertyContext().parameterText().data(), "b,2,");
    EXPECT_STREQ(bound.propertyContext().parameterText().data(), "a,1,");
}

TEST_F(KadroTest, ExpressionsDispatchToExactThenControllerHandlers)
{
    kadro::Property::registerHandler(
        "Doc::listAction", [](kadro::Property& self, const kadro::String&) {
            return kadro::String(("list:" + self.propertyContext().parameterText().str()).c_str());
        });
    kadro::Property::registerHandler("Echo::*",
                                     [](kadro::Property&, const kadro::String& expression) {
                                         return kadro::String(("echo:" + expression.str()).c_str());
                                     });
    kadro::Property property = kadro::Property::bound("Root");
    property.propertyContext().setParameter("page,2,", ",");

    // The handler reads the parameters from the property it is called on, which turns "page,2,"
    // into "list:page,2,".
    EXPECT_STREQ(property.executeExpression("Doc::listAction").value().toString().data(),
                 "list:page,2,");
    // A controller handler receives the full expression, not just the part after the colons, and
    // can so tell the actions apart.
    EXPECT_STREQ(property.executeExpression("Echo::getAction").value().toString().data(),
                 "echo:Echo::getAction");
    try {
        // Only "Doc::listAction" is registered for this controller and there is no "Doc::*" to
        // fall back on, so the lookup ends in an exception.
        property.executeExpression("Doc::missingAction");
        FAIL() << "an unknown expression must throw";
    } catch (const kadro::Exception& e) {
        EXPECT_STREQ(e.what(), "kadro: unknown expression Doc::missingAction");
    }
}

TEST_F(KadroTest, ControllerHandlerMatchesOnlyItsWholeControllerName)
{
    const auto named = [](const char* name) {
        // The lambda copies the pointer, not the characters. That holds here because the names
        // passed in are string literals, which live as long as the program.
        return [name](kadro::Property&, const kadro::String&) { return kadro::String(name); };
    };
    kadro::Property::registerHandler("Document::*", named("document"));
    // Registered after the wildcard for the same controller; the table below expects it for
    // listAction only, with openAction still going to the wildcard.
    kadro::Property::registerHandler("Document::listAction", named("list"));
    kadro::Property::registerHandler("A::*", named("a"));
    // The unknown rows are near misses: "Documents::" begins with a registered name, "BA::" ends
    // with one, and "Document:listAction" has a single colon. Comparing only a prefix or suffix of
    // the controller name would let some of them through.
    const struct
    {
        const char* expression;
        const char* handler;  // nullptr: unknown
    } cases[] = {
        {"Document::listAction", "list"},   {"Document::openAction", "document"},
        {"Document::", "document"},         {"A::xAction", "a"},
        {"Documents::listAction", nullptr}, {"Doc::listAction", nullptr},
        {"BA::xAction", nullptr},           {"Document", nullptr},
        {"Document:listAction", nullptr},   {"", nullptr},
    };
    kadro::Property property = kadro::Property::bound("Root");
    for (const auto& c : cases) {
        if (c.handler)
            EXPECT_STREQ(property.executeExpression(c.expression).value().toString().data(),
                         c.handler)
                << c.expression;
        else
            EXPECT_THROW(property.executeExpression(c.expression), kadro::Exception)
                << c.expression;
    }
}

TEST_F(KadroTest, HandlerReplacingItselfWhileRunningFinishesItsCall)
{
    const std::string state(64, 's');  // long enough to live outside the handler object
    kadro::Property::registerHandler("Self::*", [state](kadro::Property&, const kadro::String&) {
        // Registering under the same name replaces the handler that is running at this moment. The
        // running call must keep its own hold on the callable, or the captured state would be
        // destroyed beneath it.
        kadro::Property::registerHandler("Self::*", [](kadro::Property&, const kadro::String&) {
            return kadro::String("second");
        });
        // Reads the capture after the replacement on purpose, as this is the access that needs the
        // old handler to be still alive.
        return kadro::String(state.c_str());
    });
    kadro::Property property = kadro::Property::bound("Root");
    // The first call still answers with the old handler's 64 characters; the replacement takes
    // effect from the next call on.
    EXPECT_EQ(property.executeExpression("Self::runAction").value().toString().str(), state);
    EXPECT_STREQ(property.executeExpression("Self::runAction").value().toString().data(), "second");
}

TEST_F(KadroTest, UnboundPropertyThrowsInsteadOfGuessing)
{
    kadro::Property empty;
    EXPECT_THROW(empty.hierarchyPath(), kadro::Exception);
    EXPECT_THROW(empty.executeExpression("Doc::listAction"), kadro::Exception);
    // Being bound is not enough for instanceLoid: this property has a path but no instance set,
    // and that has to throw as well.
    kadro::Property unpositioned = kadro::Property::bound("Root");
    EXPECT_THROW(unpositioned.instanceLoid(), kadro::Exception);
}

TEST_F(KadroTest, HandleDeliversMessagesAndBinding)
{
    UserControlHandle handle;
    EXPECT_EQ(handle.property(), nullptr);
    handle.message("dropped without a receiver");
    std::string received;
    handle.setMessageReceiver([&](const std::string& text) { received = text; });
    handle.message("select:id/5/");
    EXPECT_EQ(received, "select:id/5/");

    kadro::Property property = kadro::Property::bound("Root");
    handle.setProperty(&property);
    // Compares addresses, so the handle must return the very object it was given and not a copy.
    EXPECT_EQ(handle.property(), &property);

    UserControl control(&handle);
    EXPECT_EQ(control.handle(), &handle);
    EXPECT_EQ(control.widget(), nullptr);
}

}  // namespace
