/*
 * Follows a control from its first page load to its destruction, using one fixture under several
 * suite names. The usual order is createControl, fillAndWait, then fmx.loadFinished() from the
 * script, which marks the page as ready. Before that call fillData loads the page and host
 * messages are held; after it fillData only emits a reset and messages pass through. Deliveries to
 * the script are queued, so many tests drain the event loop before emptying the script's log, or
 * push a marker to show what came first.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>

#include "ControlFixture.h"
#include "WebKitView.h"

namespace {

using PageLoading = ControlFixture;

// With datarootdir unset the page is looked up in js below the current folder; a set root adds
// tavesk/js, and a relative root such as "data" is resolved against the current folder.
TEST_F(PageLoading, PagePathFollowsTheDataRootOption)
{
    QTemporaryDir current;
    ASSERT_TRUE(current.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    // Read back from QDir instead of reusing current.path(), because the system may report the
    // folder under another spelling when links are involved.
    const QString cwd = QDir::currentPath();
    struct Case
    {
        const char* option;
        QString expected;
    };
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // Held in a variable of its own because the case table keeps only a pointer into its bytes.
    const QByteArray absoluteRoot = elsewhere.path().toUtf8();
    const Case cases[] = {
        {"", cwd + "/js/editor.html"},
        {"data", cwd + "/data/tavesk/js/editor.html"},
        {absoluteRoot.constData(), elsewhere.path() + "/tavesk/js/editor.html"},
    };
    // The pages exist: a missing one is shown as a message instead.
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.expected).path()));
        QFile page(c.expected);
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    createControl("editor.html");
    // The same control serves all cases, which shows that the path is worked out anew at each
    // load.
    for (const Case& c : cases) {
        if (*c.option)
            kadro::Option::set("datarootdir", c.option);
        else
            kadro::Option::unset("datarootdir");
        fmx->load();
        // The requested URL is known as soon as load() returns, so there is no wait for the page.
        EXPECT_EQ(mainFrame()->requestedUrl(), QUrl::fromLocalFile(c.expected)) << c.option;
    }
    // Later tests in the process would otherwise start in a folder that is deleted when this test
    // ends.
    QDir::setCurrent(previous);
}

TEST_F(PageLoading, FillDataWithoutBoundPropertyDoesNothing)
{
    handle.setProperty(nullptr);
    createControl();
    QSignalSpy started(fmx->widget(), SIGNAL(loadStarted()));
    control->fillData();
    // Gives a load that was merely queued the chance to show up before the count is checked.
    drain();
    EXPECT_EQ(started.count(), 0);
    EXPECT_TRUE(mainFrame()->requestedUrl().isEmpty());
}

// Each load creates a new document with an empty log, so after two loads only one reset is
// visible. Once the page is ready, two more fillData calls add two resets, making three, while the
// load count stays at 2.
TEST_F(PageLoading, FillDataReloadsUntilThePageIsReadyThenOnlyAsksForData)
{
    createControl();
    QSignalSpy started(fmx->widget(), SIGNAL(loadStarted()));
    ASSERT_TRUE(fillAndWait());
    ASSERT_TRUE(fillAndWait());  // not ready yet: loads again
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(log(), QStringList({"reset"}));  // the second document saw one reset

    js("fmx.loadFinished()");
    control->fillData();
    control->fillData();
    EXPECT_EQ(log(), QStringList({"reset", "reset", "reset"}));
    EXPECT_EQ(started.count(), 2);
}

TEST_F(PageLoading, SyncronizeDataAsksOnceForEachCall)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    // Delivers the reset from loading first; otherwise it could land in the log that the next line
    // empties.
    drain();
    // The marker comes first in the log because both resets wait until the script has returned.
    // The argument makes no difference: true and false each ask once.
    js("log = []; fmx.syncronizeData(true); fmx.syncronizeData(false); log.push('returned')");
    EXPECT_EQ(log(), QStringList({"returned", "reset", "reset"}));
}

using HostMessages = ControlFixture;

// Five messages are sent but three arrive: a text that is already held is dropped, and the rest
// keep the order of their first sending. The marker shows that release happens after
// loadFinished() has returned.
TEST_F(HostMessages, HeldUntilReadyWithoutDuplicatesAndInOrder)
{
    createControl();
    control->message("first");
    control->message("second");
    control->message("first");
    ASSERT_TRUE(fillAndWait());
    control->message("second");
    control->message("third");
    EXPECT_EQ(log(), QStringList({"reset"}));

    js("fmx.loadFinished(); log.push('returned')");
    EXPECT_EQ(log(), QStringList({"reset", "returned", "message:first", "message:second",
                                  "message:third"}));
}

// Dropping duplicates applies only to held messages, so the same text sent twice now arrives
// twice. A null message arrives as an empty text.
TEST_F(HostMessages, AfterReadyEveryMessageGoesThroughAtOnceEvenTwice)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished(); log = []");
    control->message("same");
    control->message("same");
    control->message("caf\xc3\xa9");
    control->message(nullptr);
    EXPECT_EQ(log(), QStringList({"message:same", "message:same",
                                  QStringLiteral("message:caf\u00e9"), "message:"}));
}

// Readiness belongs to the control, not to the document: the reloaded page never calls
// loadFinished() and still receives the message. There is no reset in the log because load() was
// called directly instead of fillData.
TEST_F(HostMessages, ReadinessOutlivesReloads)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished()");
    ASSERT_TRUE(waitForLoad([this] { fmx->load(); }));
    control->message("after reload");
    EXPECT_EQ(log(), QStringList({"message:after reload"}));
}

using DeferredDelivery = ControlFixture;

TEST_F(DeferredDelivery, KindsArriveInTheOrderTheyWereScheduledAfterTheCallReturns)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished()");
    drain();
    // One host request produces, in this order: a parse error, a host message and the host's
    // exception.
    kadro::Property::registerHandler("Mixed::*", [this](kadro::Property&, const kadro::String&) {
        control->message("from host");
        throw kadro::Exception("host failed");
        // Never reached, but it gives the lambda its kadro::String return type.
        return kadro::String();
    });
    js("log = []; fmx.syncronizeData(true);"
       "log.push('reply:' + fmx.ajax('GET', '/app/Mixed', '', ''));");
    EXPECT_EQ(log(), QStringList({"reply:{\"error\":\"KADRO exception\"}", "reset",
                                  "error:Framix::parseUrl: invalid request", "message:from host",
                                  "error:host failed"}));
}

TEST_F(DeferredDelivery, DeferrersWithNothingPendingEmitNothing)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    drain();
    js("log = []; fmx.ajaxSuccessDeferrer(); fmx.ajaxErrorDeferrer(); "
       "fmx.controlMessageDeferrer();");
    EXPECT_EQ(log(), QStringList());
}

// Calling the deferrer directly delivers the oldest text at once, before "called" is logged. The
// second text follows through its scheduled delivery, and the first does not come again.
TEST_F(DeferredDelivery, ATextTakenEarlyByTheScriptIsNotDeliveredTwice)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished()");
    drain();
    js("log = []");
    control->message("one");
    control->message("two");
    js("fmx.controlMessageDeferrer(); log.push('called')");
    EXPECT_EQ(log(), QStringList({"message:one", "called", "message:two"}));
}

using Visibility = ControlFixture;

// The control sits in a stack page inside a tab page inside the form. Each level is hidden in turn
// and shown again before the next, so each false result has a single cause.
TEST_F(Visibility, SeenOnlyWhenEveryContainerShowsItsBranch)
{
    auto* layout = new QVBoxLayout(form.get());
    auto* tabs = new QTabWidget;
    auto* stack = new QStackedWidget;
    layout->addWidget(tabs);
    auto* tabPage = new QWidget;
    auto* otherTab = new QWidget;
    tabs->addTab(tabPage, "control");
    tabs->addTab(otherTab, "other");
    auto* pageLayout = new QVBoxLayout(tabPage);
    pageLayout->addWidget(stack);
    auto* stackPage = new QWidget;
    auto* otherStackPage = new QWidget;
    stack->addWidget(stackPage);
    stack->addWidget(otherStackPage);

    // The global factory is called directly because the control needs the stack page as its
    // parent, so both fixture pointers have to be set by hand.
    control = ::createControl(&handle, stackPage, "page.html");
    fmx = dynamic_cast<Framix*>(control);
    (new QVBoxLayout(stackPage))->addWidget(control->widget());
    form->show();
    ASSERT_TRUE(fillAndWait());

    EXPECT_TRUE(fmx->isVisible());
    EXPECT_TRUE(js("fmx.isVisible()").toBool());

    stack->setCurrentWidget(otherStackPage);
    EXPECT_FALSE(fmx->isVisible());
    stack->setCurrentWidget(stackPage);
    EXPECT_TRUE(fmx->isVisible());

    tabs->setCurrentWidget(otherTab);
    EXPECT_FALSE(fmx->isVisible());
    tabs->setCurrentWidget(tabPage);
    EXPECT_TRUE(fmx->isVisible());

    control->widget()->hide();
    EXPECT_FALSE(fmx->isVisible());
    // Shown again first, so that the last check depends on the hidden form alone.
    control->widget()->show();
    form->hide();
    EXPECT_FALSE(fmx->isVisible());
}

using WindowActions = ControlFixture;

// The second window has no connection to the control's form, so closing only the form would not be
// enough.
TEST_F(WindowActions, QuitClosesEveryTopLevelWindowAndSaysSo)
{
    createControl();
    QMainWindow other;
    form->show();
    other.show();
    MessageCapture capture;
    fmx->quitApplication();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(capture.contains("quitApplication"));
}

using Destruction = ControlFixture;

// The view is a child of the form, not of the control, so it must survive the control and stay
// usable without it. The guarded pointers turn null when their objects are deleted, which makes
// each lifetime visible.
TEST_F(Destruction, HostDeletesTheControlTheViewStaysWithTheForm)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    QPointer<WebKitView> view = qobject_cast<WebKitView*>(control->widget());
    view->inspect();
    QPointer<QMainWindow> inspectorWindow = view->findChild<QMainWindow*>();
    ASSERT_TRUE(inspectorWindow);
    EXPECT_TRUE(inspectorWindow->isVisible());
    js("fmx.syncronizeData(true)");  // a delivery still pending when the control goes

    delete control;
    control = nullptr;
    drain();
    // Processing events does not by itself carry out deleteLater requests made outside a running
    // event loop, so they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->parentWidget(), form.get());
    EXPECT_FALSE(inspectorWindow);  // closed, and closing deleted it

    // The view outlives the control; its refresh must not reach the deleted control.
    QSignalSpy started(view.data(), SIGNAL(loadStarted()));
    view->refresh();
    drain();
    EXPECT_EQ(started.count(), 0);

    // The page may still hold the old bridge; using it fails in the script, not in the process.
    EXPECT_EQ(view->page()
                  ->mainFrame()
                  ->evaluateJavaScript("try { fmx.ajax('GET', '/app/Document/list', '', '');"
                                       " 'called' } catch (e) { 'refused' }")
                  .toString(),
              QStringLiteral("refused"));
}

// The control is a child of the form and is deleted with it, so the fixture's pointer is cleared
// without a delete.
TEST_F(Destruction, DestroyingTheFormDestroysTheControl)
{
    createControl();
    QPointer<Framix> alive = fmx;
    form.reset();
    control = nullptr;
    EXPECT_FALSE(alive);
}

}  // namespace
