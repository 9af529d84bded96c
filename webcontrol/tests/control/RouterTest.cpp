/*
 * Sends requests from page script through fmx.ajax and fmx.ajaxOption and checks what comes back,
 * what the host was asked to evaluate, which messages it received and which errors reached the
 * page's log. The handlers of the Router fixture echo the expression, the parameter text and the
 * separator, so that one string comparison covers a whole request. They also record each
 * expression, which shows when a request never got as far as the host. Recorded expressions, host
 * messages and the log pile up over a test, so loops over several requests clear what they
 * compare.
 */
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMap>
#include <QTimer>

#include "ControlFixture.h"

namespace {

class Router : public ControlFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first; the handlers are in place before createControl(), and
        // the page is loaded last, so tests start with a running page and an empty log.
        ControlFixture::SetUp();
        for (const char* controller :
             {"Document", "Echo", "ControlContext", "Clipboard", "ExportPDF"}) {
            // The pattern covers every action of one controller. The temporary string behind
            // c_str() lives until the call returns.
            kadro::Property::registerHandler(
                (std::string(controller) + "::*").c_str(),
                [this](kadro::Property& self, const kadro::String& expression) {
                    // Recorded before the reply is built. A test can thus tell a request that was
                    // evaluated from one answered without the host, even when the reply is empty.
                    evaluated.push_back(expression.str());
                    const kadro::PropertyContext& context = self.propertyContext();
                    kadro::String reply = expression;
                    // The reply has three parts split by '|'. For /app/Document/list/page/2 on
                    // instance 42 it reads "Document::listAction|page,2,,parent_loid,42|,", where
                    // the last comma is the separator itself.
                    reply += "|";
                    reply += context.parameterText();
                    reply += "|";
                    reply += context.parameterSeparator();
                    return reply;
                });
        }
        kadro::Property::registerHandler("Fail::*", [](kadro::Property&, const kadro::String&) {
            // The return after the throw is never reached, but it gives the lambda its return
            // type; without it the type would be deduced as void and would not fit a handler.
            throw kadro::Exception("host refused: no such document");
            return kadro::String();
        });
        createControl();
        ASSERT_TRUE(fillAndWait());
        // Events still pending from the load are handled before the log is emptied, so that they
        // cannot show up among the entries of a test.
        drain();
        js("log = []");
    }

    QString ajax(const QString& method, const QString& url, const QString& data = QString())
    {
        // The three-argument arg() fills all places in one pass. Chained calls would take escapes
        // such as %41 in an already inserted URL for further placeholders. toString() turns a
        // missing reply into an empty string, so the tests do not tell the two apart.
        return js(QStringLiteral("fmx.ajax(%1, %2, %3, 'json')")
                      .arg(jsString(method), jsString(url), jsString(data)))
            .toString();
    }

    // Expressions seen by the handlers of SetUp(), in order of evaluation. Handlers a test
    // registers itself, and the one for Fail, do not add to it.
    std::vector<std::string> evaluated;
};

// One request with everything it may cause. Empty lists are expectations too: the host evaluated
// nothing recorded here, or received no message.
struct ReplyCase
{
    const char* method;
    const char* url;
    const char* data;
    QString reply;
    std::vector<std::string> evaluated;
    std::vector<std::string> hostMessages;
};

TEST_F(Router, RepliesByMethodAndController)
{
    // The method and the controller together choose the way. GET /app/ControlContext/select/id/5
    // is evaluated as ControlContext::selectAction, while the same URL by POST becomes the message
    // "select:id/5/" and replies "{}". POST to Clipboard and ExportPDF also replies "{}" without
    // an evaluation. The method is case-sensitive: "get" gives an empty reply, as PUT does. A
    // missing /app/ prefix or a trailing slash changes nothing.
    const ReplyCase cases[] = {
        {"GET",
         "/app/Document/list/page/2",
         "",
         "Document::listAction|page,2,,parent_loid,42|,",
         {"Document::listAction"},
         {}},
        {"POST",
         "/app/Document/list/page/2",
         "",
         "Document::listAction|page,2,,parent_loid,42|,",
         {"Document::listAction"},
         {}},
        {"GET",
         "Document/list/page/2/",
         "",
         "Document::listAction|page,2,,parent_loid,42|,",
         {"Document::listAction"},
         {}},
        {"POST", "/app/ControlContext/select/id/5", "", "{}", {}, {"select:id/5/"}},
        {"GET",
         "/app/ControlContext/select/id/5",
         "",
         "ControlContext::selectAction|id,5,,parent_loid,42|,",
         {"ControlContext::selectAction"},
         {}},
        {"POST", "/app/Clipboard/copy", "", "{}", {}, {}},
        {"POST", "/app/ExportPDF/run", "", "{}", {}, {}},
        {"GET",
         "/app/Clipboard/copy",
         "",
         "Clipboard::copyAction|,parent_loid,42|,",
         {"Clipboard::copyAction"},
         {}},
        {"PUT", "/app/Document/list", "", "", {}, {}},
        {"get", "/app/Document/list", "", "", {}, {}},
        {"GET", "http://127.0.0.1:9/app/Document/list", "", "", {}, {}},
        {"GET", "https://127.0.0.1:9/x", "", "", {}, {}},
        {"GET", "/sync", "service_host=localhost", "", {}, {}},
        {"PROPFIND", "/synchronize/Document/list", "", "", {}, {}},
        {"GET", "/app/Fail/open/id/1", "", "{\"error\":\"KADRO exception\"}", {}, {}},
        {"GET", "/app/Unknown/list", "", "{\"error\":\"KADRO exception\"}", {}, {}},
    };
    // ExportPDF opens the save dialog; cancel it so that the request can return.
    QTimer cancelSaveDialog;
    QObject::connect(&cancelSaveDialog, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
    });
    // The timer repeats because the dialog exists only while ajax() is blocked, and the dialog's
    // own event loop is what delivers the timeout. Ticks that find no file dialog do nothing.
    cancelSaveDialog.start(20);
    for (const ReplyCase& c : cases) {
        evaluated.clear();
        hostMessages.clear();
        EXPECT_EQ(ajax(c.method, c.url, c.data), c.reply) << c.method << ' ' << c.url;
        EXPECT_EQ(evaluated, c.evaluated) << c.method << ' ' << c.url;
        EXPECT_EQ(hostMessages, c.hostMessages) << c.method << ' ' << c.url;
    }
}

TEST_F(Router, HostExceptionsAreRepliedAtOnceAndExplainedAfterTheCall)
{
    // Both entries are pushed by one script run. An error signalled during the call would stand
    // before the reply; here it comes after "returned", so the page gets the short reply first and
    // the host's text later.
    js("log.push('reply:' + fmx.ajax('GET', '/app/Fail/open', '', '')); log.push('returned')");
    drain();
    js("log.push('reply:' + fmx.ajax('GET', '/app/Nothing/here', '', ''))");
    EXPECT_EQ(log(), QStringList({"reply:{\"error\":\"KADRO exception\"}", "returned",
                                  "error:host refused: no such document",
                                  "reply:{\"error\":\"KADRO exception\"}",
                                  "error:kadro: unknown expression Nothing::hereAction"}));
}

// The action is empty, so the expression becomes "Document::Action" and still reaches the host.
// The same error text comes with an empty reply and no evaluation when the request holds a zero
// byte.
TEST_F(Router, UrlWithoutActionIsReportedAndStillEvaluated)
{
    js("log.push('reply:' + fmx.ajax('GET', '/app/Document', '', ''))");
    EXPECT_EQ(log(), QStringList({"reply:Document::Action|,parent_loid,42|,",
                                  "error:Framix::parseUrl: invalid request"}));
}

TEST_F(Router, ZeroByteInUrlOrDataMakesTheRequestInvalid)
{
    // A C string ends at its first zero byte, so the two halves are passed separately and joined
    // around a QChar(0).
    const auto withZero = [](const char* before, const char* after) {
        return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
    };
    // The zero byte is tried in the controller, after the action, in a parameter name and value,
    // in the form line, in the data tail and in requests that would not be evaluated at all. The
    // result is the same each time: an empty reply, one error, no evaluation and no message.
    const struct
    {
        const char* method;
        QString url;
        QString data;
    } cases[] = {
        {"GET", withZero("/app/Echo::anything", "/get"), ""},
        {"GET", withZero("/app/Echo/get", ""), ""},
        {"GET", withZero("/app/Echo/get/na", "me/1"), ""},
        {"GET", withZero("/app/Echo/get/id/1", "2"), ""},
        {"GET", "/app/Echo/get/id/1", withZero("a=", "1")},
        {"GET", "/app/Echo/get/id/1", withZero("a=1\nrest", ",parent_loid,7")},
        {"POST", "/app/ControlContext/select/id/5", withZero("x=1\n", "")},
        {"GET", withZero("http://127.0.0.1:9/x", ""), ""},
        {"GET", "/sync", withZero("service_host=localhost", "")},
        {"GET", "/sync", withZero("remote_filename=n", "ul.txt")},
    };
    for (const auto& c : cases) {
        const std::string label = (c.url + QStringLiteral(" / ") + c.data).toStdString();
        js("log = []");
        evaluated.clear();
        hostMessages.clear();
        EXPECT_EQ(ajax(c.method, c.url, c.data), QString()) << label;
        EXPECT_TRUE(evaluated.empty()) << label;
        EXPECT_TRUE(hostMessages.empty()) << label;
        EXPECT_EQ(log(), QStringList({"error:Framix::parseUrl: invalid request"})) << label;
    }
    // An escaped zero byte ends its value, as before; it is no reason to refuse the request.
    EXPECT_EQ(ajax("GET", "/app/Echo/get/v/a%00b"), "Echo::getAction|v,a,,parent_loid,42|,");
}

TEST_F(Router, UrlCannotWriteItsOwnHostExpression)
{
    // Characters that would extend the expression beyond one controller and one action, such as
    // ';', '(', a space or a dot, make the request invalid, and so does an escaped semicolon in
    // the action.
    for (const char* url : {"/app/Echo::anything;Document/list", "/app/Echo/get(1)+Document::list",
                            "/app/Echo/get Action", "/app/Document/list%3B", "/app/Echo./get"}) {
        js("log = []");
        evaluated.clear();
        EXPECT_EQ(ajax("GET", url), QString()) << url;
        EXPECT_TRUE(evaluated.empty()) << url;
        EXPECT_EQ(log(), QStringList({"error:Framix::parseUrl: invalid request"})) << url;
    }
    // Digits and underscores are allowed in an action, so the check must not be narrowed to
    // letters.
    EXPECT_EQ(ajax("GET", "/app/Echo/get_2"), "Echo::get_2Action|,parent_loid,42|,");
}

// The text lists name and value pairs in name order, then the data tail if there is one, then
// parent_loid. Without a tail an empty element stands before parent_loid.
TEST_F(Router, ParameterTextForTheHost)
{
    struct Case
    {
        const char* url;
        const char* data;
        const char* parameters;
    };
    // Form fields override URL parameters: page/2 with page=3 gives page,3. Values are decoded,
    // then commas are escaped, so a%2Cb arrives as a&#44;b. A field is split at its first '=',
    // which makes a=1=2 the value "1=2", and a field without '=' is dropped. A plus sign stays a
    // plus sign. In mode/app/x/1 the app segment is skipped, giving mode,x, and the 1 left without
    // a partner is dropped.
    const Case cases[] = {
        {"/app/Echo/get", "", ",parent_loid,42"},
        {"/app/Echo/get/title/a%2Cb/path/x%2Fy", "", "path,x/y,title,a&#44;b,,parent_loid,42"},
        {"/app/Echo/get/page/2", "page=3&b=x%20y", "b,x y,page,3,,parent_loid,42"},
        {"/app/Echo/get/mode/app/x/1", "", "mode,x,,parent_loid,42"},
        {"/app/Echo/get", "a=1=2&&c", "a,1=2,,parent_loid,42"},
        {"/app/Echo/get/v/%41%2B+", "", "v,A++,,parent_loid,42"},
        // What follows the form line travels as the data tail.
        {"/app/Echo/get/id/7", "a=1\r\n<doc>x,y</doc>",
         "a,1,id,7,data,\r\n<doc>x&#44;y</doc>,parent_loid,42"},
        {"/app/Echo/get", "\nbody only", "data,\nbody only,parent_loid,42"},
        {"/app/Echo/get/name/caf%C3%A9", "t=%E2%82%AC",
         "name,caf\xc3\xa9,t,\xe2\x82\xac,,parent_loid,42"},
    };
    for (const Case& c : cases) {
        const QString reply = ajax("GET", c.url, QString::fromUtf8(c.data));
        EXPECT_EQ(reply, QStringLiteral("Echo::getAction|") + QString::fromUtf8(c.parameters) +
                             QStringLiteral("|,"))
            << c.url << " / " << c.data;
    }
}

// The parameters as the host reads its parameter text: name and value pairs, a later pair
// replacing an earlier one of the same name; an empty element where a name would stand (the two
// commas before parent_loid) separates nothing.
QMap<QString, QString> hostReading(const QString& echo)
{
    // Takes the middle part of the echoed reply, so it relies on no '|' occurring in the
    // parameters.
    const QStringList fields = echo.section('|', 1, 1).split(',');
    QMap<QString, QString> parameters;
    // The bound keeps fields[i + 1] valid and ignores a last name without a value. For
    // "id,1,,parent_loid,42" the loop reads id at 0, steps over the empty element at 2 and reads
    // parent_loid at 3. Stepping by two there would pair the fields wrongly.
    for (int i = 0; i + 1 < fields.size();) {
        if (fields[i].isEmpty()) {
            ++i;
            continue;
        }
        parameters.insert(fields[i], fields[i + 1]);
        i += 2;
    }
    return parameters;
}

TEST_F(Router, PageTextCannotForgeHostParameters)
{
    const struct
    {
        const char* url;
        const char* data;
    } attacks[] = {
        {"/app/Echo/get/id/1/a,parent_loid,7/x", ""},
        {"/app/Echo/get/id/1", "x,parent_loid,7,y=1"},
        // The data tail, what follows the form line, is one value whatever it holds.
        {"/app/Echo/get/id/1", "x=1\n,parent_loid,7,z"},
        {"/app/Echo/get/id/1", "\n,id,2"},
        {"/app/Echo/get/id/1", "\r\n,id,2,parent_loid,7"},
    };
    for (const auto& attack : attacks) {
        const QString reply = ajax("GET", attack.url, QString::fromUtf8(attack.data));
        const QStringList fields = reply.section('|', 1, 1).split(',');
        // The raw count finds a forged name that the real pair, coming later, would hide in the
        // map. The reading below finds the opposite case, where extra commas shift names and
        // values against each other.
        EXPECT_EQ(fields.count("parent_loid"), 1) << reply.toStdString();
        const QMap<QString, QString> read = hostReading(reply);
        EXPECT_EQ(read.value("parent_loid"), "42") << reply.toStdString();
        EXPECT_EQ(read.value("id"), "1") << reply.toStdString();
    }

    // Names are not decoded: an escaped slash stays escaped, a real one is replaced.
    ajax("POST", "/app/ControlContext/select/a%2Fb/1", "c/d=2");
    ajax("POST", "/app/ControlContext/select/id/5", "x=1\nrest");
    // A message has the form action:name/value/, so a slash inside a name must become &#47; or it
    // would start a new field. The data tail goes last, under the name data and without a closing
    // slash.
    EXPECT_EQ(hostMessages, std::vector<std::string>(
                                {"select:a%2Fb/1/c&#47;d/2/", "select:id/5/x/1/data/\nrest"}));
}

TEST_F(Router, RequestRecordDoesNotReachTheNextRequest)
{
    // The first request leaves a URL parameter, a form field and a data tail behind; the second
    // has none of them and must show only the instance id.
    ajax("GET", "/app/Echo/get/page/2", "a=1\nrest");
    EXPECT_EQ(ajax("GET", "/app/Echo/get"), "Echo::getAction|,parent_loid,42|,");
}

TEST_F(Router, InstanceIdFollowsTheBindingOfEachRequest)
{
    // Without an instance there is no parent_loid at all, and the text ends after the separator
    // that follows the last pair.
    property.clearInstance();
    EXPECT_EQ(ajax("GET", "/app/Echo/get/page/2"), "Echo::getAction|page,2,|,");
    // A negative id beyond 32 bits shows that the number is neither cut nor stripped of its sign
    // on its way into the text.
    property.setInstance(-9000000000LL);
    EXPECT_EQ(ajax("GET", "/app/Echo/get"), "Echo::getAction|,parent_loid,-9000000000|,");
    // Each change shows, also to an id that the previous one starts or ends with.
    for (const qint64 loid : {90LL, 9LL, 19LL, 19LL, 90LL}) {
        property.setInstance(loid);
        EXPECT_EQ(ajax("GET", "/app/Echo/get"),
                  "Echo::getAction|,parent_loid," + QString::number(loid) + "|,");
    }
}

TEST_F(Router, HostRequestsRunOnACopyOfTheBinding)
{
    // The handler rebinds the property it is given. The bound property must keep its instance and
    // path, and its parameter text stays empty because the request's parameters are set on the
    // copy as well.
    kadro::Property::registerHandler("Move::*", [](kadro::Property& self, const kadro::String&) {
        self.setInstance(7);
        self.setHierarchyPath("Elsewhere");
        return kadro::String("moved");
    });
    EXPECT_EQ(ajax("GET", "/app/Move/it"), "moved");
    EXPECT_EQ(property.instanceLoid(), 42);
    EXPECT_EQ(property.hierarchyPath().str(), "Library/Documents(3)");
    EXPECT_EQ(property.propertyContext().parameterText().str(), "");
}

TEST_F(Router, WaitCursorOnlyForTheFirstHostRequestOfABurst)
{
    std::vector<int> shapes;
    kadro::Property::registerHandler("Cursor::*", [&](kadro::Property&, const kadro::String&) {
        const QCursor* cursor = QApplication::overrideCursor();
        // Minus one stands for no override cursor; the cursor shapes of Qt start at zero.
        shapes.push_back(cursor ? cursor->shape() : -1);
        return kadro::String("{}");
    });
    // The fixture's page load made no request, so the first one here starts a burst.
    ajax("GET", "/app/Cursor/first");
    ajax("GET", "/app/Cursor/second");
    EXPECT_EQ(shapes, std::vector<int>({Qt::WaitCursor, -1}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

using FreshRouter = ControlFixture;

TEST_F(FreshRouter, ControlContextMessagesNeverShowTheWaitCursor)
{
    // The message starts the burst, so the host request right after it shows nothing either.
    std::vector<int> shapes;
    const auto recordCursor = [&shapes] {
        const QCursor* cursor = QApplication::overrideCursor();
        shapes.push_back(cursor ? cursor->shape() : -1);
    };
    handle.setMessageReceiver([&](const std::string&) { recordCursor(); });
    // The message receiver and this handler append to the same list, so the expected two entries
    // are the message first and the host request second.
    kadro::Property::registerHandler("Cursor::*", [&](kadro::Property&, const kadro::String&) {
        recordCursor();
        return kadro::String("{}");
    });
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.ajax('POST', '/app/ControlContext/select/id/5', '', '')");
    js("fmx.ajax('GET', '/app/Cursor/get', '', '')");
    EXPECT_EQ(shapes, std::vector<int>({-1, -1}));
}

// With no property bound the reply is empty instead of the exception text, and both errors reach
// the log only after the reply.
TEST_F(Router, NoBoundPropertyGivesAnEmptyReplyAndTwoErrors)
{
    handle.setProperty(nullptr);
    js("log.push('reply:' + fmx.ajax('GET', '/app/Document/list', '', ''))");
    EXPECT_EQ(log(),
              QStringList({"reply:",
                           "error:{\"error\":\"Framix::syncControlHandle: unable to sync control "
                           "handle\"}",
                           "error:[dev] Framix::route: no control handle available"}));
    EXPECT_TRUE(evaluated.empty());
}

TEST_F(Router, HostExceptionDuringTheBindingCheckIsRepliedLikeAnyOther)
{
    kadro::Property unusable;  // bound to nothing: every host call on it throws
    handle.setProperty(&unusable);
    js("log.push('reply:' + fmx.ajax('GET', '/app/Document/list', '', ''))");
    // The exception comes from the check made before the evaluation, so no handler runs, yet the
    // page gets the same reply as for a failing action. The override cursor must be gone on this
    // path too.
    EXPECT_EQ(log(), QStringList({"reply:{\"error\":\"KADRO exception\"}",
                                  "error:kadro::Property::positioned: property is not bound"}));
    EXPECT_TRUE(evaluated.empty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Router, BindingCheckLogsOnlyARealChangeAndNeverFailsTheRequest)
{
    struct Case
    {
        const char* path;
        bool outOfSync;
    };
    // The initial path is the one taken at fillData() and stays the same over all cases: a
    // mismatch is logged, not adopted. Only the selector at the very end may be missing without
    // counting as a change.
    const Case cases[] = {
        {"Library/Documents(3)", false},
        {"Library/Documents", false},  // lost its last selector: the same binding
        {"Library/Other", true},
        {"", true},
    };
    for (const Case& c : cases) {
        property.setHierarchyPath(c.path);
        // A new capture for each case keeps the messages of the previous one out of the
        // comparison.
        MessageCapture capture;
        EXPECT_EQ(ajax("GET", "/app/Echo/get"), "Echo::getAction|,parent_loid,42|,") << c.path;
        const QStringList expected =
            c.outOfSync
                ? QStringList(
                      {"control handle out of sync, missed filldata?",
                       QStringLiteral("current: %1\ninitial: Library/Documents(3)").arg(c.path)})
                : QStringList();
        EXPECT_EQ(capture.messages(), expected) << c.path;
    }
}

TEST_F(Router, FirstRequestWithoutFillDataAdoptsTheBinding)
{
    delete control;
    // The fixture's pointer is cleared together with the delete, so that it never refers to a
    // destroyed control.
    control = nullptr;
    createControl();
    ASSERT_TRUE(waitForLoad([this] { fmx->load(); }));
    // The control was loaded without fillData(), so it has no initial path yet. The first request
    // takes the current one silently; the second is measured against it and logs the move.
    property.setHierarchyPath("Library/Adopted");
    MessageCapture capture;
    ajax("GET", "/app/Echo/get");
    EXPECT_TRUE(capture.messages().isEmpty());
    property.setHierarchyPath("Library/Moved");
    ajax("GET", "/app/Echo/get");
    EXPECT_TRUE(capture.contains("current: Library/Moved\ninitial: Library/Adopted"));
}

TEST_F(Router, OptionsAcceptKnownNamesAndRefuseBadHeaders)
{
    const QString refused = "{\"error\":\"bad header format, use name: value\"}";
    struct Case
    {
        const char* name;
        const char* value;
        QString reply;
    };
    // A header needs a name, a colon and a space: "X-Mode:fast" lacks the space and ": fast" the
    // name, while further colons belong to the value. Other names are not checked, so "Binary" and
    // "anything" also reply "{}", and that reply alone does not show that an option had an effect.
    const Case cases[] = {
        {"header", "X-Mode:fast", refused},
        {"header", ": fast", refused},
        {"header", "", refused},
        {"header", "X-A: one: two", "{}"},
        {"binary", "", "{}"},
        {"no-certificate-check", "yes", "{}"},
        {"clear", "", "{}"},
        {"Binary", "", "{}"},
        {"anything", "x", "{}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            js(QStringLiteral("fmx.ajaxOption(%1, %2)").arg(jsString(c.name), jsString(c.value)))
                .toString(),
            c.reply)
            << c.name << ' ' << c.value;
    }
}

}  // namespace
