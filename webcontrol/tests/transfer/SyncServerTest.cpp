// Storage transfers against WebDAV servers nobody on this project wrote, straight and through
// proxies: names that are hard to carry in a URL, folders the server does not have yet, and
// listings that the page reads alike from a server and from the local stand-in.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SyncServerFixture.h"

namespace {

// Tests compare log entries as whole text: the outcome, a colon and the reply, so a changed space
// or quote in a reply makes them fail.
const QString transferComplete = QStringLiteral("success:{\"success\":\"transfer complete\"}");
const QString removalComplete = QStringLiteral("success:{\"success\":\"removal complete\"}");

using SyncServer = SyncServerFixture;

// Takes each name through upload, listing, download and removal. The characters chosen mean
// something in a URL: a bare # would start the fragment, a bare ? the query, and an unescaped
// x%41y.bin would arrive as xAy.bin.
TEST_P(SyncServer, NamesTravelUnchangedBothWays)
{
    ASSERT_TRUE(QDir().mkpath(remote(QStringLiteral("docs"))));
    const QStringList names = {
        QStringLiteral("a b.txt"),       QStringLiteral("notes#draft.txt"),
        QStringLiteral("why?.bin"),      QStringLiteral("100%.txt"),
        QStringLiteral("x%41y.bin"),     QStringLiteral("R&D.txt"),
        QStringLiteral("a+b.txt"),       QStringLiteral("a;b.txt"),
        QStringLiteral("caf\u00e9.txt"), QStringLiteral("\U0001F600 smile.txt"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // The content repeats the name, so a file stored or served under another one of these
        // names shows up as wrong content.
        const QByteArray content = "content of " + name.toUtf8();
        ASSERT_TRUE(writeFile(local(QStringLiteral("docs/") + name), content));

        EXPECT_EQ(run(QStringLiteral("PUT"), QStringLiteral("docs"), name),
                  QStringList{transferComplete});
        EXPECT_EQ(fileContents(remote(QStringLiteral("docs/") + name)), content);

        const QStringList listed =
            run(QStringLiteral("PROPFIND"), QStringLiteral("docs"), QString());
        ASSERT_EQ(listed.size(), 1);
        // The entry stops after the size because the upload time is not known here. For "a b.txt"
        // the content has 11 + 7 bytes, which gives "a b.txt|18|"; sizes count UTF-8 bytes, so the
        // accented name counts one more than its characters.
        const QString entry =
            name + QLatin1Char('|') + QString::number(content.size()) + QLatin1Char('|');
        const QStringList lines = pageListing(listed[0]).split(QLatin1Char('\n'));
        // Exactly one line must match: none means the name was changed on the way, two that the
        // file is listed twice.
        int found = 0;
        for (const QString& line : lines)
            found += line.startsWith(entry) ? 1 : 0;
        EXPECT_EQ(found, 1) << lines.join(QLatin1Char('\n')).toStdString();

        // With the local copy gone, the content compared below can only come from the download.
        ASSERT_TRUE(QFile::remove(local(QStringLiteral("docs/") + name)));
        EXPECT_EQ(run(QStringLiteral("GET"), QStringLiteral("docs"), name),
                  QStringList{transferComplete});
        EXPECT_EQ(fileContents(local(QStringLiteral("docs/") + name)), content);

        EXPECT_EQ(run(QStringLiteral("DELETE"), QStringLiteral("docs"), name),
                  QStringList{removalComplete});
        EXPECT_FALSE(QFileInfo::exists(remote(QStringLiteral("docs/") + name)));
        EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("docs/") + name)));
    }
    // Each round removed its own file, so something left here was stored under another spelling.
    EXPECT_EQ(
        QDir(remote(QStringLiteral("docs"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
        QStringList());
}

// The test makes new/deeper on the local side only, so the upload has to create two levels on the
// server before the file can go there.
TEST_P(SyncServer, UploadMakesTheFoldersTheServerLacks)
{
    ASSERT_TRUE(writeFile(local(QStringLiteral("new/deeper/x.txt")), "deep"));
    EXPECT_EQ(run(QStringLiteral("PUT"), QStringLiteral("new/deeper"), QStringLiteral("x.txt")),
              QStringList{transferComplete});
    EXPECT_EQ(fileContents(remote(QStringLiteral("new/deeper/x.txt"))), "deep");

    // Once they exist, a second upload beside it goes at once.
    ASSERT_TRUE(writeFile(local(QStringLiteral("new/deeper/y.txt")), "beside"));
    EXPECT_EQ(run(QStringLiteral("PUT"), QStringLiteral("new/deeper"), QStringLiteral("y.txt")),
              QStringList{transferComplete});
    EXPECT_EQ(fileContents(remote(QStringLiteral("new/deeper/y.txt"))), "beside");

    // A file where a folder should be: the folder cannot be made, and the failure is reported.
    ASSERT_TRUE(writeFile(remote(QStringLiteral("blocked")), "a file"));
    // The local file has to exist, or the upload would be refused before a request is sent and the
    // server's refusal would go untested.
    ASSERT_TRUE(writeFile(local(QStringLiteral("blocked/z.txt")), "z"));
    const QStringList entries = run(QStringLiteral("PUT"), QStringLiteral("blocked"),
                                    QStringLiteral("z.txt"), QString(), 2);
    ASSERT_EQ(entries.size(), 2);
    // The error number is left open, so servers and routes may differ in it.
    EXPECT_TRUE(entries[0].startsWith(QStringLiteral("error:{\"error\": \"network error ")))
        << entries[0].toStdString();
    EXPECT_EQ(entries[1], QStringLiteral("success:"));
    EXPECT_EQ(fileContents(remote(QStringLiteral("blocked"))), "a file");
}

TEST_P(SyncServer, PageReadsLocalAndRemoteListingsAlike)
{
    // HTTP dates carry whole seconds in GMT, so a time without fractions in UTC can survive the
    // trip; the expected text therefore ends in .000Z.
    const QDateTime modified(QDate(2024, 2, 29), QTime(12, 34, 56), Qt::UTC);
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("a.txt"), "12345"},
        {QStringLiteral("R&D.txt"), "research"},
        {QStringLiteral("a<b>.txt"), ""},
        {QStringLiteral("sp ace#?%.txt"), "x"},
        {QStringLiteral("caf\u00e9 \U0001F600.txt"), "\xc3\xa9"},
    };
    for (const QString& side : {local(QStringLiteral("docs/")), remote(QStringLiteral("docs/"))}) {
        ASSERT_TRUE(QDir().mkpath(side + QStringLiteral("img")));
        for (const auto& entry : files) {
            ASSERT_TRUE(writeFile(side + entry.first, entry.second));
            QFile file(side + entry.first);
            // ReadWrite opens the file without truncating it, and setFileTime needs an open file.
            // The time is set after the content, as writing would change it again.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
    }
    const QStringList remoteListing =
        run(QStringLiteral("PROPFIND"), QStringLiteral("docs"), QString());
    const QStringList localListing = run(QStringLiteral("PROPFIND"), QStringLiteral("docs"),
                                         QString(), QStringLiteral("localhost"));
    ASSERT_EQ(remoteListing.size(), 1);
    ASSERT_EQ(localListing.size(), 1);
    // Folders, the listed one included, show as a name with a slash and have neither size nor
    // date.
    QStringList expected{QStringLiteral("docs/"), QStringLiteral("img/")};
    for (const auto& entry : files)
        expected << entry.first + QLatin1Char('|') + QString::number(entry.second.size()) +
                        QStringLiteral("|2024-02-29T12:34:56.000Z");
    // pageListing sorts its lines, so the expected ones are sorted the same way and the order in
    // which a server lists its files does not matter.
    expected.sort();
    EXPECT_EQ(pageListing(localListing[0]), expected.join(QLatin1Char('\n')));
    EXPECT_EQ(pageListing(remoteListing[0]), expected.join(QLatin1Char('\n')))
        << remoteListing[0].toStdString();
}

// Range stops before its end, so each server index from 0 to webdavCount - 1 is paired with each
// route index.
INSTANTIATE_TEST_SUITE_P(Servers, SyncServer,
                         ::testing::Combine(::testing::Range(0, webdavCount),
                                            ::testing::Range(0, routeCount)),
                         SyncServerFixture::caseName);

}  // namespace
