#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QPointer>
#include <QSignalSpy>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include "ControlFixture.h"
#include "LoopbackServer.h"

namespace {

using Publishing = ControlFixture;

const QByteArray remotePage =
    "<html><head><script>var sawFmx = typeof window.fmx;</script></head><body>remote</body></html>";

TEST_F(Publishing, LocalPageFindsFmxBeforeItsScriptsRun)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    EXPECT_EQ(js("typeof fmx").toString(), QStringLiteral("object"));
    // The page's own script connected to the signals while it loaded.
    js("fmx.syncronizeData(true)");
    EXPECT_EQ(log(), QStringList({"reset", "reset"}));  // fillData's and the script's
}

TEST_F(Publishing, PageSeesTheControlsOwnMembersOnly)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    QStringList own;
    const QMetaObject& meta = Framix::staticMetaObject;
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index)
        own << QString::fromLatin1(meta.method(index).methodSignature());
    ASSERT_EQ(own.size(), 58);
    QStringList seen =
        js("var names = []; for (var name in fmx) names.push(name); names").toStringList();
    own.sort();
    seen.sort();
    EXPECT_EQ(seen, own);

    // A page cannot replace a member by accident: plain code leaves it, strict code is refused.
    for (const char* member :
         {"ajax", "ajaxOption", "print", "ajaxSuccess", "ajax(QString,QString,QString,QString)"}) {
        const QString name = jsString(QString::fromLatin1(member));
        js(QStringLiteral("fmx[%1] = null").arg(name));
        EXPECT_EQ(js(QStringLiteral("typeof fmx[%1]").arg(name)).toString(),
                  QStringLiteral("function"))
            << member;
        EXPECT_EQ(js(QStringLiteral("(function () { 'use strict'; try { fmx[%1] = null; "
                                    "return 'assigned'; } catch (e) { return 'refused'; } })()")
                         .arg(name))
                      .toString(),
                  QStringLiteral("refused"))
            << member;
    }
}

TEST_F(Publishing, PageCannotReachWhatQObjectAdds)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    const QPointer<Framix> alive(fmx);
    fmx->setObjectName(QStringLiteral("control"));

    // Every member QObject adds, by name and by signature, and its property.
    QStringList inherited = {QStringLiteral("objectName")};
    const QMetaObject& base = QObject::staticMetaObject;
    for (int index = 0; index < base.methodCount(); ++index) {
        inherited << QString::fromLatin1(base.method(index).name())
                  << QString::fromLatin1(base.method(index).methodSignature());
    }
    // fmx itself, and the engine's wrappers it keeps out of sight of names, which a page can
    // still reach through the object's symbols.
    js("var held = []; Object.getOwnPropertySymbols(fmx).forEach(function (key) {"
       " held = held.concat(fmx[key]); })");
    ASSERT_EQ(js("held.length").toInt(), 2);
    for (const QString& holder :
         {QStringLiteral("fmx"), QStringLiteral("held[0]"), QStringLiteral("held[1]")}) {
        for (const QString& name : inherited) {
            const QString member = QStringLiteral("%1[%2]").arg(holder, jsString(name));
            EXPECT_EQ(js(QStringLiteral("typeof ") + member).toString(),
                      QStringLiteral("undefined"))
                << member.toStdString();
            // Calling it fails in the page; nothing reaches the control.
            EXPECT_EQ(
                js(QStringLiteral("try { %1(); 'called' } catch (e) { 'refused' }").arg(member))
                    .toString(),
                QStringLiteral("refused"))
                << member.toStdString();
        }
    }
    // The page's own signal connections (the page connected four) are no members either.
    EXPECT_EQ(js("typeof fmx['']").toString(), QStringLiteral("undefined"));
    js("fmx.objectName = 'renamed'");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(fmx->objectName(), QStringLiteral("control"));
    // The control's own members still work, signals included.
    EXPECT_EQ(js("typeof fmx.ajax").toString(), QStringLiteral("function"));
    js("log = []; fmx.syncronizeData(true)");
    EXPECT_EQ(log(), QStringList({"reset"}));
    // The host destroys the control once, in TearDown, with the page's connections in place.
}

TEST_F(Publishing, MembersKeepWorkingAfterTheEngineCollectsGarbage)
{
    kadro::Property::registerHandler(
        "Echo::*", [](kadro::Property&, const kadro::String& expression) { return expression; });
    createControl();
    ASSERT_TRUE(fillAndWait());
    // The engine frees a wrapper no script value refers to, and with it the methods taken from
    // it: only fmx holds them once the page has started.
    js("var junk; for (var i = 0; i < 400000; i++) junk = { n: [i, i + 1], s: 'x' + i }");

    const struct
    {
        const char* call;
        const char* result;
    } calls[] = {
        {"fmx.ajax('GET', '/app/Echo/get', '', '')", "Echo::getAction"},
        {"fmx['ajax(QString,QString,QString,QString)']('GET', '/app/Echo/open', '', '')",
         "Echo::openAction"},
        {"fmx.ajaxOption('clear', '')", "{}"},
        {"fmx['ajaxOption(QString,QString)']('header', 'no colon')",
         "{\"error\":\"bad header format, use name: value\"}"},
        {"typeof fmx.currentLanguage()", "string"},
        {"fmx.isVisible() === true || fmx.isVisible() === false", "true"},
    };
    for (const auto& c : calls)
        EXPECT_EQ(js(QString::fromLatin1(c.call)).toString(), QString::fromLatin1(c.result))
            << c.call;
    // The page's signal connections, made while it loaded, still deliver.
    js("log = []; fmx.syncronizeData(true)");
    EXPECT_EQ(log(), QStringList({"reset"}));
}

TEST_F(Publishing, EveryNewDocumentOfTheMainFrameGetsFmxAgain)
{
    writePage("second.html", recordingPage("<p>second</p>"));
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("window.marker = 1");
    ASSERT_TRUE(waitForLoad([this] { js("location.href = 'second.html'"); }));
    EXPECT_EQ(js("typeof window.marker").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(js("typeof fmx.ajax").toString(), QStringLiteral("function"));
    ASSERT_TRUE(waitForLoad([this] { js("location.reload()"); }));
    EXPECT_EQ(js("typeof fmx.ajax").toString(), QStringLiteral("function"));
    js("fmx.syncronizeData(false)");
    EXPECT_EQ(log(), QStringList({"reset"}));
}

TEST_F(Publishing, ChildFrameHasNoFmxOfItsOwn)
{
    writePage("child.html",
              "<html><body><script>var childSaw = typeof window.fmx;</script>"
              "</body></html>");
    writePage("page.html", recordingPage("<iframe src=\"child.html\"></iframe>"));
    createControl();
    ASSERT_TRUE(fillAndWait());
    const QList<QWebFrame*> children = mainFrame()->childFrames();
    ASSERT_EQ(children.size(), 1);
    EXPECT_EQ(children[0]->evaluateJavaScript("childSaw").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(children[0]->evaluateJavaScript("typeof window.fmx").toString(),
              QStringLiteral("undefined"));
    EXPECT_EQ(js("typeof fmx").toString(), QStringLiteral("object"));
}

TEST_F(Publishing, RemoteDocumentReachedByScriptNavigationGetsNoFmx)
{
    LoopbackServer server(remotePage);
    ASSERT_TRUE(server.start());
    createControl();
    ASSERT_TRUE(fillAndWait());
    ASSERT_EQ(js("typeof fmx").toString(), QStringLiteral("object"));

    ASSERT_TRUE(waitForLoad(
        [&] { js(QStringLiteral("location.href = '%1'").arg(server.url().toString())); }));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(mainFrame()->url(), server.url());
    EXPECT_EQ(js("sawFmx").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(js("typeof window.fmx").toString(), QStringLiteral("undefined"));

    // Back on a local page the bridge is there again.
    ASSERT_TRUE(waitForLoad([this] { fmx->load(); }));
    EXPECT_EQ(js("typeof fmx").toString(), QStringLiteral("object"));
}

TEST_F(Publishing, RemoteDocumentLoadedIntoTheViewGetsNoFmx)
{
    LoopbackServer server(remotePage);
    ASSERT_TRUE(server.start());
    createControl();
    auto* view = qobject_cast<QWebView*>(fmx->widget());
    ASSERT_TRUE(waitForLoad([&] { view->load(server.url("/app.html")); }));
    EXPECT_EQ(js("sawFmx").toString(), QStringLiteral("undefined"));
    // Asking for publishing by hand does not hand it out either.
    fmx->setup();
    EXPECT_EQ(js("typeof window.fmx").toString(), QStringLiteral("undefined"));
}

}  // namespace
