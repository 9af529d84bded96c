// The demo application on the client, in a real control with the reference host's object model:
// its Sync panel against a real WebDAV server, and its find box under real key presses.
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QWebView>

#include "ClientPages.h"
#include "DocumentStore.h"
#include "ObjectModel.h"
#include "TransferFixture.h"

namespace {

class DemoPage : public TransferFixture
{
protected:
    void SetUp() override
    {
        TransferFixture::SetUp();
        store = std::make_unique<refhost::DocumentStore>(work.filePath("documents.sqlite"));
        refhost::registerObjectModel(*store);
        ASSERT_TRUE(installDemo(pageFolder()));
        // The fixture's control shows its own page; the demo gets a control of its own.
        delete control;
        control = nullptr;
        createControl("demo/index.html");
        ASSERT_TRUE(fillAndWait());
        ASSERT_TRUE(waitFor([this] { return hostSaid("ready:documents/4/"); }))
            << text("status").toStdString();
    }

    void TearDown() override
    {
        TransferFixture::TearDown();
        store.reset();
    }

    bool hostSaid(const std::string& message) const
    {
        return std::find(hostMessages.begin(), hostMessages.end(), message) != hostMessages.end();
    }

    static bool waitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return condition();
    }

    QString text(const QString& id)
    {
        return js(QStringLiteral("document.getElementById(%1).textContent").arg(jsString(id)))
            .toString();
    }

    void setValue(const QString& id, const QString& value)
    {
        js(QStringLiteral("document.getElementById(%1).value = %2")
               .arg(jsString(id), jsString(value)));
    }

    void click(const QString& id)
    {
        js(QStringLiteral("document.getElementById(%1).click()").arg(jsString(id)));
    }

    // Clicks the Download button of a file in the panel's listing.
    bool clickDownload(const QString& name)
    {
        return js(QStringLiteral("(function (name) {"
                                 "  var items = document.querySelectorAll('#sync-files li');"
                                 "  for (var i = 0; i < items.length; ++i) {"
                                 "    if (items[i].firstChild.firstChild.nodeValue === name) {"
                                 "      items[i].querySelector('button').click(); return true; }"
                                 "  }"
                                 "  return false; }(%1))")
                      .arg(jsString(name)))
            .toBool();
    }

    // Waits until the panel's status line begins with one of the texts and gives it.
    QString waitForSyncStatus(const QStringList& beginnings)
    {
        waitFor([&] {
            const QString now = text(QStringLiteral("sync-status"));
            for (const QString& beginning : beginnings) {
                if (now.startsWith(beginning))
                    return true;
            }
            return false;
        });
        return text(QStringLiteral("sync-status"));
    }

    QString localStore() { return storageRoot() + QStringLiteral("/demo/"); }

    std::unique_ptr<refhost::DocumentStore> store;
};

TEST_F(DemoPage, SyncPanelUploadsListsDownloadsAndCancels)
{
    auto dav = startWebdav();
    auto slow = startServer({QStringLiteral("http")});
    ASSERT_TRUE(dav && slow);
    const QString remote = webdavRoot() + QStringLiteral("/userdata/demo/");
    ASSERT_TRUE(QDir().mkpath(remote));
    // The local store is the default server: the panel lists it with nothing else running.
    EXPECT_EQ(js(QStringLiteral("document.getElementById('sync-host').value")).toString(),
              QStringLiteral("localhost"));
    EXPECT_EQ(text(QStringLiteral("sync-status")), QStringLiteral("0 files on localhost."));

    // Into the local store, the open document is written as a PDF file and listed there.
    const QString name =
        js(QStringLiteral("document.getElementById('title').value")).toString() + ".pdf";
    click(QStringLiteral("sync-upload"));
    EXPECT_EQ(waitForSyncStatus({"1 file", "The "}), QStringLiteral("1 file on localhost."));
    EXPECT_TRUE(fileContents(localStore() + name).startsWith("%PDF"));

    // Upload: the same file goes to the server, and the server's listing shows it.
    const QString server = QStringLiteral("http://127.0.0.1:%1").arg(dav->port());
    setValue(QStringLiteral("sync-host"), server);
    click(QStringLiteral("sync-upload"));
    EXPECT_EQ(waitForSyncStatus({"1 file", "The ", "Not "}),
              QStringLiteral("1 file on ") + server + '.');
    const QByteArray uploaded = fileContents(remote + name);
    EXPECT_TRUE(uploaded.startsWith("%PDF")) << uploaded.left(40).toStdString();
    EXPECT_EQ(uploaded, fileContents(localStore() + name));
    EXPECT_TRUE(text(QStringLiteral("sync-files")).startsWith(name));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('sync-progress').value")).toInt(), 100);

    // Download: a newer remote file replaces the local one, byte for byte.
    QByteArray newer(3 * 1024 * 1024, '\0');
    for (int i = 0; i < newer.size(); ++i)
        newer[i] = static_cast<char>(i % 253);
    ASSERT_TRUE(writeFile(remote + name, newer));
    js(QStringLiteral("document.getElementById('sync-progress').value = 0"));
    ASSERT_TRUE(clickDownload(name));
    EXPECT_EQ(waitForSyncStatus({"Downloaded", "The ", "Not "}),
              QStringLiteral("Downloaded ") + name + QStringLiteral(" into the local store."));
    EXPECT_EQ(fileContents(localStore() + name), newer);
    EXPECT_EQ(js(QStringLiteral("document.getElementById('sync-progress').value")).toInt(), 100);

    // Two more files on the list, fetched from a server of our own that answers "missing" with
    // 404 and takes its time over "slow".
    ASSERT_TRUE(writeFile(remote + QStringLiteral("missing"), "remote"));
    ASSERT_TRUE(writeFile(remote + QStringLiteral("slow"), "remote"));
    ASSERT_TRUE(writeFile(localStore() + QStringLiteral("missing"), "old missing"));
    ASSERT_TRUE(writeFile(localStore() + QStringLiteral("slow"), "old local bytes"));
    click(QStringLiteral("sync-list"));
    ASSERT_TRUE(waitFor([this] { return text(QStringLiteral("sync-files")).contains("slow"); }));
    setValue(QStringLiteral("sync-host"), QStringLiteral("http://127.0.0.1:%1").arg(slow->port()));

    // A missing remote file is a readable error, and the local file stays.
    ASSERT_TRUE(clickDownload(QStringLiteral("missing")));
    const QString missing = waitForSyncStatus({"The "});
    EXPECT_TRUE(missing.startsWith(QStringLiteral("The server refused (HTTP 404): ")))
        << missing.toStdString();
    EXPECT_EQ(fileContents(localStore() + QStringLiteral("missing")), QByteArray("old missing"));

    // Cancel: a download that takes its time is stopped, and the old local file is left as it
    // was.
    ASSERT_TRUE(clickDownload(QStringLiteral("slow")));
    ASSERT_TRUE(waitFor([&] { return slow->lines().contains("request GET /userdata/demo/slow"); }));
    EXPECT_FALSE(js(QStringLiteral("document.getElementById('sync-cancel').disabled")).toBool());
    click(QStringLiteral("sync-cancel"));
    EXPECT_EQ(waitForSyncStatus({"Cancelled", "Downloaded", "The "}), QStringLiteral("Cancelled."));
    EXPECT_EQ(fileContents(localStore() + QStringLiteral("slow")), QByteArray("old local bytes"));
    EXPECT_FALSE(QFile::exists(localStore() + QStringLiteral("slow.partial")));
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('sync-cancel').disabled")).toBool());

    // A server that is not there is a readable error too.
    setValue(QStringLiteral("sync-host"), QStringLiteral("http://127.0.0.1:1"));
    click(QStringLiteral("sync-list"));
    EXPECT_TRUE(waitForSyncStatus({"The server cannot be reached"})
                    .startsWith(QStringLiteral("The server cannot be reached: ")));
}

// Real key presses from the X server (xdotool), on the display the test run provides.
// The Text files panel under the reference host's narrow grant: the open document exported into
// the documents folder and opened back, the host's database refused.
TEST_F(DemoPage, TextFilesPanelExportsAndOpensInTheDocumentsFolderOnly)
{
    const QString documents = work.filePath(QStringLiteral("my documents"));
    const QString database = storageRoot() + QStringLiteral("/documents.sqlite");
    ASSERT_TRUE(QDir().mkpath(storageRoot()));
    {
        QFile file(database);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("host data");
    }
    qputenv("TAVESK_DOCUMENTS_LOCATION", documents.toUtf8());
    kadro::Option::set("pagereaddirs", "documents");
    kadro::Option::set("pagewritedirs", "documents;storage");
    kadro::Option::set("pageprivatepaths", database.toUtf8().constData());

    const QString body = QStringLiteral("Kingfisher \"blue\"\nłódź ✓");
    setValue(QStringLiteral("title"), QStringLiteral("Field notes"));
    setValue(QStringLiteral("body"), body);
    click(QStringLiteral("files-export"));
    EXPECT_TRUE(waitFor([&] {
        return text(QStringLiteral("files-status")).startsWith("Exported");
    })) << text(QStringLiteral("files-status")).toStdString();
    QFile exported(documents + QStringLiteral("/Field notes.txt"));
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(exported.readAll()), QStringLiteral("Field notes\n\n") + body);

    setValue(QStringLiteral("title"), QString());
    setValue(QStringLiteral("body"), QString());
    ASSERT_TRUE(
        waitFor([&] { return text(QStringLiteral("files-list")).contains("Field notes.txt"); }));
    js(QStringLiteral("document.querySelector('#files-list button').click()"));
    EXPECT_TRUE(waitFor([&] {
        return js(QStringLiteral("document.getElementById('title').value")).toString() ==
               QStringLiteral("Field notes");
    }));
    EXPECT_EQ(js(QStringLiteral("document.getElementById('body').value")).toString(), body);

    click(QStringLiteral("files-probe"));
    EXPECT_TRUE(waitFor([&] {
        return text(QStringLiteral("files-status"))
            .startsWith("Refused as it should be: not granted");
    })) << text(QStringLiteral("files-status")).toStdString();
    QFile kept(database);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("host data"));

    for (const char* name : {"pagereaddirs", "pagewritedirs", "pageprivatepaths"})
        kadro::Option::unset(name);
    qunsetenv("TAVESK_DOCUMENTS_LOCATION");
}

class DemoFindBox : public DemoPage
{
protected:
    void SetUp() override
    {
        DemoPage::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        qobject_cast<QWebView*>(fmx->widget())->setFocus();
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", QString::number(form->winId())}));
        ASSERT_TRUE(waitFor([this] { return QApplication::activeWindow() == form.get(); }));
    }

    static bool xdotool(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        const bool ran = process.waitForFinished(20000) && process.exitCode() == 0;
        // Let the keys reach the page.
        QTest::qWait(300);
        return ran;
    }

    QString activeId() { return js(QStringLiteral("document.activeElement.id")).toString(); }
    QString findValue()
    {
        return js(QStringLiteral("document.getElementById('find').value")).toString();
    }

    // Pixels painted in a text-match highlight colour.
    int highlightedPixels()
    {
        const QImage image = fmx->widget()->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 230 && c.green() > 130 && c.blue() < 80)
                    ++count;
            }
        }
        return count;
    }
};

TEST_F(DemoFindBox, TypingStaysInTheBoxAndEnterStepsThroughTheMatches)
{
    const int before = highlightedPixels();
    ASSERT_TRUE(xdotool({"key", "--delay", "80", "ctrl+f"}));
    EXPECT_EQ(activeId(), QStringLiteral("find"));

    ASSERT_TRUE(xdotool({"type", "--delay", "80", "Welcome"}));
    EXPECT_EQ(findValue(), QStringLiteral("Welcome"));
    EXPECT_EQ(activeId(), QStringLiteral("find"));
    EXPECT_GT(highlightedPixels(), before + 100);

    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(text(QStringLiteral("find-count")), QStringLiteral("match 1"));
    EXPECT_EQ(activeId(), QStringLiteral("find"));

    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(text(QStringLiteral("find-count")), QStringLiteral("match 2"));
    ASSERT_TRUE(xdotool({"key", "F3"}));
    EXPECT_EQ(text(QStringLiteral("find-count")), QStringLiteral("match 3"));
    ASSERT_TRUE(xdotool({"key", "shift+F3"}));
    EXPECT_EQ(text(QStringLiteral("find-count")), QStringLiteral("match 2"));
    EXPECT_EQ(findValue(), QStringLiteral("Welcome"));
    EXPECT_EQ(activeId(), QStringLiteral("find"));

    // More typing still lands in the box.
    ASSERT_TRUE(xdotool({"type", "--delay", "80", " to"}));
    EXPECT_EQ(findValue(), QStringLiteral("Welcome to"));
    EXPECT_EQ(text(QStringLiteral("find-count")), QString());
}

}  // namespace
