/*
 * Checks path resolution, folder grants and local file access against a real folder tree built
 * afresh for each test. The same fixture serves three suites under different names: the path tests
 * turn page-given text into a resolved path or a refusal, the grant tests ask whether such a path
 * may be read or written, and the file tests then read, write, list and remove. Expected paths are
 * built from the canonical root, so they can be compared literally with resolved ones. Most cases
 * sit in tables, and the row's path is printed when a check fails.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "files/FileGrants.h"
#include "files/LocalFiles.h"
#include "files/PagePaths.h"
#include "files/PathCheck.h"

using namespace framix::files;

// GoogleTest finds this overload through the namespace of its argument, which for QString is the
// global one. Inside the unnamed namespace below it would not be found, and failures would print
// the string in a less readable form. The quotes make empty text and outer blanks visible.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Joins with a bare comma, so in a failure message an entry that itself holds a comma looks like
// two.
void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << texts.join(QLatin1Char(',')).toStdString();
}

namespace {

// A granted folder, one beside it that is not granted, and the host's own database beside both.
class FilesFolders : public ::testing::Test
{
protected:
    // Builds granted/a.txt, granted/sub, outside/secret.txt and documents.sqlite below one root.
    // Several tests rely on the exact contents, such as the three bytes of a.txt.
    void SetUp() override
    {
        ASSERT_TRUE(temporary.isValid());
        // The temporary location may itself be reached through a link. Without the canonical form,
        // resolved paths would differ from the ones at() builds, and the comparisons would fail
        // for that reason alone.
        root = QDir(temporary.path()).canonicalPath();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("granted/sub")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("outside")));
        write(root + QStringLiteral("/documents.sqlite"), "host data");
        write(root + QStringLiteral("/outside/secret.txt"), "secret");
        write(root + QStringLiteral("/granted/a.txt"), "abc");
    }

    // Returns void because the ASSERT macros need that. A failed ASSERT leaves only this helper;
    // the calling test runs on, marked as failed.
    static void write(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }

    // A file that cannot be opened gives a marker text, so it can be told from an existing file of
    // zero bytes.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Joins as plain text and cleans nothing, so pieces such as "..", "%2e" or a doubled slash
    // reach the code under test unchanged.
    QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    // The three strings correspond in order to pagereaddirs, pagewritedirs and pageprivatepaths,
    // the names that refusals report. Only granted is writable here, and the database is private.
    FileGrants narrowGrants() const
    {
        return fileGrants(
            {QString(), at(QStringLiteral("granted")), at(QStringLiteral("documents.sqlite"))}, {});
    }

    // Deletes the whole tree when the fixture is destroyed, which happens after each test, so
    // links and files made by one test do not reach the next.
    QTemporaryDir temporary;
    QString root;
};

using PagePathTest = FilesFolders;

// A refusal has to come with an empty path, so that a caller that looks only at the path has
// nothing to open.
TEST_F(PagePathTest, RefusesWhatCouldLeadElsewhere)
{
    // A link may be created before its target exists, which gives a link that leads nowhere.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("nowhere")), at(QStringLiteral("granted/dangling"))));
    // Percent escapes and backslashes are judged by what they could become: "%2E." reads as "..",
    // and "granted\..\documents.sqlite" splits like slashes. A single "." piece shares the refusal
    // text of "..". The dangling link is refused both as the last piece and as a folder on the
    // way.
    const struct
    {
        QString path;
        const char* refusal;
    } cases[] = {
        {QString(), "empty"},
        {QStringLiteral("granted/a.txt"), "not absolute"},
        {at(QStringLiteral("granted/../documents.sqlite")), "\"..\" piece"},
        {at(QStringLiteral("granted/%2e%2e/documents.sqlite")), "\"..\" piece"},
        {at(QStringLiteral("granted/%2E./documents.sqlite")), "\"..\" piece"},
        {at(QStringLiteral("granted\\..\\documents.sqlite")), "\"..\" piece"},
        {at(QStringLiteral("granted/./a.txt")), "\"..\" piece"},
        {at(QStringLiteral("granted/a.txt")) + QChar(0) + QStringLiteral(".pdf"), "zero byte"},
        {at(QStringLiteral("granted/a\r\n.txt")), "line break"},
        {at(QStringLiteral("granted/a\n.txt")), "line break"},
        {at(QStringLiteral("granted/dangling")), "leads nowhere"},
        {at(QStringLiteral("granted/dangling/x.txt")), "leads nowhere"},
    };
    for (const auto& c : cases) {
        const ResolvedPath resolved = resolvePagePath(c.path);
        EXPECT_TRUE(resolved.path.isEmpty()) << c.path.toStdString();
        // Only a part of the refusal text is compared, so its wording around that part may change.
        EXPECT_TRUE(resolved.refusal.contains(QLatin1String(c.refusal)))
            << c.path.toStdString() << ": " << resolved.refusal.toStdString();
    }
}

// Covers chains of links, links in the middle of a path, and pieces that do not exist yet.
TEST_F(PagePathTest, FollowsEveryLinkLevelByLevel)
{
    ASSERT_TRUE(QFile::link(at(QStringLiteral("outside")), at(QStringLiteral("granted/out"))));
    // A link to a link: granted/hop leads to granted/out, which leads to outside, so one round of
    // following would stop too early.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("granted/out")), at(QStringLiteral("granted/hop"))));
    ASSERT_TRUE(
        QFile::link(at(QStringLiteral("documents.sqlite")), at(QStringLiteral("granted/db"))));
    const struct
    {
        QString given;
        // Decides about the last piece only. With true, granted/db becomes documents.sqlite; with
        // false the link itself remains the result, as an operation on the link needs.
        bool followLast;
        QString resolved;
    } cases[] = {
        {at(QStringLiteral("granted/a.txt")), true, at(QStringLiteral("granted/a.txt"))},
        {at(QStringLiteral("granted//sub/")), true, at(QStringLiteral("granted/sub"))},
        {at(QStringLiteral("granted/out/secret.txt")), true,
         at(QStringLiteral("outside/secret.txt"))},
        {at(QStringLiteral("granted/hop/secret.txt")), true,
         at(QStringLiteral("outside/secret.txt"))},
        {at(QStringLiteral("granted/db")), true, at(QStringLiteral("documents.sqlite"))},
        {at(QStringLiteral("granted/db")), false, at(QStringLiteral("granted/db"))},
        {at(QStringLiteral("granted/out/new/deeper.txt")), true,
         at(QStringLiteral("outside/new/deeper.txt"))},
        {at(QStringLiteral("granted/nöt yet/\"q\" 'x'.txt")), true,
         at(QStringLiteral("granted/nöt yet/\"q\" 'x'.txt"))},
        {at(QStringLiteral("granted/%41.txt")), true, at(QStringLiteral("granted/%41.txt"))},
    };
    // Missing pieces are kept after the resolved part, so granted/out/new/deeper.txt becomes
    // outside/new/deeper.txt. An escape is kept literally in the result: "%41.txt" does not turn
    // into "A.txt".
    for (const auto& c : cases) {
        const ResolvedPath resolved = resolvePagePath(c.given, c.followLast);
        EXPECT_EQ(resolved.refusal, QString()) << c.given.toStdString();
        EXPECT_EQ(resolved.path, c.resolved) << c.given.toStdString();
    }
}

// A relative name joined to a folder must end up below that folder once links are followed, even
// if the name looks harmless as text.
TEST_F(PagePathTest, NamesBelowAFolderStayBelowIt)
{
    ASSERT_TRUE(QFile::link(at(QStringLiteral("outside")), at(QStringLiteral("granted/out"))));
    // The folder k does not exist, which is no reason to refuse.
    EXPECT_EQ(resolveBelow(at(QStringLiteral("granted")), QStringLiteral("k/x.txt")).path,
              at(QStringLiteral("granted/k/x.txt")));
    // The first and third names climb by ".." pieces, plain or escaped; the second has none and
    // leaves the folder only through the link out.
    for (const QString& name :
         {QStringLiteral("../documents.sqlite"), QStringLiteral("out/secret.txt"),
          QStringLiteral("k/%2e%2e/%2e%2e/x")}) {
        const ResolvedPath below = resolveBelow(at(QStringLiteral("granted")), name);
        EXPECT_TRUE(below.path.isEmpty()) << name.toStdString();
        EXPECT_FALSE(below.refusal.isEmpty()) << name.toStdString();
    }
}

using GrantTest = FilesFolders;

// Runs one table against three sets of grants, so that each row differs from a neighbour in the
// path, the access or the set.
TEST_F(GrantTest, EachPathAgainstEachKindOfGrant)
{
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("readable")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("docs")));
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("picked")));
    // A hard link gives the private database a second name inside the granted folder. Following
    // links cannot reveal this, since both names are equal entries for one file, yet the table
    // expects it to be refused as private.
    ASSERT_EQ(::link(QFile::encodeName(at(QStringLiteral("documents.sqlite"))).constData(),
                     QFile::encodeName(at(QStringLiteral("granted/hard"))).constData()),
              0);
    // The words storage, documents and picked in a grant stand for the first folder, the second
    // folder and the list at the end. The storage folder is not created, and paths below it are
    // granted all the same.
    const NamedFolders folders{at(QStringLiteral("storage")),
                               at(QStringLiteral("docs")),
                               QString(),
                               QString(),
                               {at(QStringLiteral("picked"))}};
    // The read list has blanks around its entry, an entry of blanks only and a relative one; just
    // the readable folder may remain. The write list mixes the named words with a plain path.
    const FileGrants narrow = fileGrants(
        {QStringLiteral(" ") + at(QStringLiteral("readable")) + QStringLiteral(" ; ; relative/x"),
         QStringLiteral("documents;picked;storage;") + at(QStringLiteral("granted")),
         at(QStringLiteral("documents.sqlite"))},
        folders);
    // With both folder lists left null, writing to outside is granted, while the private entry
    // still refuses the database under either of its names.
    const FileGrants wide =
        fileGrants({QString(), QString(), at(QStringLiteral("documents.sqlite"))}, folders);
    // The word none closes a list, unlike a null string, which leaves it open.
    const FileGrants nothing =
        fileGrants({QStringLiteral("none"), QStringLiteral("none"), QString()}, folders);

    const struct
    {
        // A reference, so the three sets above have to outlive the table.
        const FileGrants& grants;
        const char* path;
        Access access;
        // The setting that would have to change, or an empty string when access is granted.
        const char* missing;
    } cases[] = {
        {narrow, "granted/a.txt", Access::Read, ""},
        {narrow, "granted/a.txt", Access::Write, ""},
        {narrow, "granted", Access::Write, ""},
        {narrow, "readable/x", Access::Read, ""},
        {narrow, "readable/x", Access::Write, "pagewritedirs"},
        {narrow, "docs/new/x.txt", Access::Write, ""},
        {narrow, "picked/x.txt", Access::Write, ""},
        {narrow, "storage/k/x.txt", Access::Write, ""},
        {narrow, "outside/secret.txt", Access::Read, "pagereaddirs"},
        {narrow, "outside/secret.txt", Access::Write, "pagewritedirs"},
        {narrow, "grantedness/x", Access::Write, "pagewritedirs"},
        {narrow, "documents.sqlite", Access::Read, "pageprivatepaths"},
        {narrow, "granted/hard", Access::Read, "pageprivatepaths"},
        {wide, "outside/secret.txt", Access::Write, ""},
        {wide, "documents.sqlite", Access::Write, "pageprivatepaths"},
        {wide, "granted/hard", Access::Write, "pageprivatepaths"},
        {nothing, "granted/a.txt", Access::Read, "pagereaddirs"},
        {nothing, "granted/a.txt", Access::Write, "pagewritedirs"},
    };
    // A write grant also allows reading, as granted/a.txt shows, but readable/x may not be
    // written. The name grantedness begins with the letters of granted and is still outside, so
    // folders are compared by whole pieces. Private paths win over a granted folder around them.
    for (const auto& c : cases) {
        EXPECT_EQ(missingGrant(c.grants, at(QLatin1String(c.path)), c.access),
                  QLatin1String(c.missing))
            << c.path;
    }
    // Grants naming links hold what the links lead to; a relative entry grants nothing.
    EXPECT_EQ(narrow.read, QStringList({at(QStringLiteral("readable"))}));
}

// A refusal carries a short error for code to compare and a message that names the path and the
// setting.
TEST_F(GrantTest, RefusalNamesTheMissingGrant)
{
    const PathCheck check =
        checkPagePath(narrowGrants(), at(QStringLiteral("outside/x.txt")), Access::Write);
    EXPECT_EQ(check.path, QString());
    EXPECT_EQ(check.error, QStringLiteral("not granted"));
    EXPECT_EQ(check.message, at(QStringLiteral("outside/x.txt")) +
                                 QStringLiteral(": outside the folders granted for writing "
                                                "(pagewritedirs)"));
    EXPECT_EQ(
        checkPagePath(narrowGrants(), at(QStringLiteral("documents.sqlite")), Access::Read).message,
        at(QStringLiteral("documents.sqlite")) +
            QStringLiteral(": private to the host (pageprivatepaths)"));
    // A relative path fails while being resolved, so it is reported as a bad path and not as a
    // missing grant.
    EXPECT_EQ(checkPagePath(narrowGrants(), QStringLiteral("x"), Access::Read).error,
              QStringLiteral("bad path"));
}

using LocalFileTest = FilesFolders;

// The last argument of writeLocalFile chooses between replacing (false) and appending (true).
TEST_F(LocalFileTest, ReadsAndWritesEveryByteValue)
{
    QByteArray every;
    // All 256 values include zero, carriage return and line feed, which text handling or a C
    // string would alter or cut off.
    for (int i = 0; i < 256; ++i)
        every += char(i);
    const QString name = at(QStringLiteral("granted/ünï \"q\" 'x'.bin"));
    ASSERT_TRUE(writeLocalFile(name, every, false).ok());
    EXPECT_EQ(readLocalFile(name).data, every);
    // Appending the same 256 bytes must give 512.
    ASSERT_TRUE(writeLocalFile(name, every, true).ok());
    EXPECT_EQ(readLocalFile(name).data, every + every);
    // Replacing with no data has to leave an existing empty file, which the marker from contents()
    // tells from a missing one.
    ASSERT_TRUE(writeLocalFile(name, QByteArray(), false).ok());
    EXPECT_EQ(contents(name), QByteArray());
    ASSERT_TRUE(writeLocalFile(name, "new", true).ok());
    EXPECT_EQ(contents(name), QByteArray("new"));
}

// The kind of a file has to be known before opening: opening a FIFO that has no partner would
// block the test, and /dev/zero has no end to read to.
TEST_F(LocalFileTest, RefusesWhatIsNoRegularFileBeforeOpeningIt)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(at(QStringLiteral("granted/fifo"))).constData(), 0600), 0);
    ASSERT_TRUE(
        QFile::link(at(QStringLiteral("outside/secret.txt")), at(QStringLiteral("granted/link"))));
    const struct
    {
        QString path;
        const char* error;
    } cases[] = {
        {at(QStringLiteral("granted/fifo")), "not a file"},
        {QStringLiteral("/dev/zero"), "not a file"},
        {at(QStringLiteral("granted/sub")), "not a file"},
        {at(QStringLiteral("granted/link")), "not a file"},
        {at(QStringLiteral("granted/missing")), "not found"},
    };
    // The read comes first in each round because the write that follows creates granted/missing;
    // in the other order "not found" could not be seen.
    for (const auto& c : cases) {
        EXPECT_EQ(readLocalFile(c.path).error, QLatin1String(c.error)) << c.path.toStdString();
        // The device is only tried for reading, so that the test does not write to it.
        if (c.path.startsWith(QLatin1String("/dev")))
            continue;
        const FileOutcome written = writeLocalFile(c.path, "x", false);
        EXPECT_EQ(written.error,
                  QLatin1String(c.path.endsWith(QLatin1String("missing")) ? "" : "not a file"))
            << c.path.toStdString();
    }
    // The write to granted/link was refused and also did not reach the link's target.
    EXPECT_EQ(contents(at(QStringLiteral("outside/secret.txt"))), QByteArray("secret"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("granted/sub"))).isDir());
    // The FIFO must not have been replaced by a regular file under its name.
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("granted/fifo"))).isFile());
}

TEST_F(LocalFileTest, SizesAreBoundedAndAFailedWriteLeavesTheFileAsItWas)
{
    const QString big = at(QStringLiteral("granted/big"));
    // The temporary object creates an empty file and closes it at once, because resizing by name
    // needs a file that exists.
    ASSERT_TRUE(QFile(big).open(QIODevice::WriteOnly));
    // Grows the file to 67108865 bytes, one over the limit, without writing the data.
    ASSERT_TRUE(QFile(big).resize(fileSizeLimit + 1));
    const FileOutcome read = readLocalFile(big);
    EXPECT_EQ(read.error, QStringLiteral("too large"));
    EXPECT_EQ(read.message, QStringLiteral("file larger than the limit of 64 MB (67108864 bytes)"));
    EXPECT_TRUE(read.data.isEmpty());

    const QString small = at(QStringLiteral("granted/a.txt"));
    EXPECT_EQ(writeLocalFile(small, QByteArray(fileSizeLimit + 1, 'x'), false).error,
              QStringLiteral("too large"));
    // The limit applies to the resulting size: the 3 bytes present plus the limit less 2 make one
    // byte too many. With the limit less 3, further down, the sum is exact.
    EXPECT_EQ(writeLocalFile(small, QByteArray(fileSizeLimit - 2, 'x'), true).error,
              QStringLiteral("too large"));
    EXPECT_EQ(contents(small), QByteArray("abc"));
    // Exactly at the limit is allowed.
    EXPECT_TRUE(writeLocalFile(small, QByteArray(fileSizeLimit - 3, 'x'), true).ok());
    EXPECT_EQ(QFileInfo(small).size(), fileSizeLimit);

    // A write into a folder that cannot take it fails whole and leaves no temporary file behind.
    ASSERT_TRUE(QFile::setPermissions(at(QStringLiteral("granted/sub")),
                                      QFile::ReadOwner | QFile::ExeOwner));
    // Root is not held back by permission bits, so the write would succeed there.
    if (::geteuid() != 0) {
        EXPECT_EQ(writeLocalFile(at(QStringLiteral("granted/sub/x")), "x", false).error,
                  QStringLiteral("failed"));
    }
    // A missing parent folder is not created by a write.
    EXPECT_EQ(writeLocalFile(at(QStringLiteral("granted/none/x")), "x", false).error,
              QStringLiteral("failed"));
    EXPECT_EQ(QDir(at(QStringLiteral("granted"))).entryList(QDir::Files),
              QStringList({QStringLiteral("a.txt"), QStringLiteral("big")}));
}

TEST_F(LocalFileTest, ListsMakesAndRemoves)
{
    ASSERT_TRUE(QFile::link(at(QStringLiteral("outside")), at(QStringLiteral("granted/out"))));
    // The name holds quotes and a backslash, which must be escaped in the JSON listing, and a
    // leading dot, which must not hide it.
    write(at(QStringLiteral("granted/.hidden \"q\"\\")), "12345");
    const FileOutcome listed = listLocalFolder(at(QStringLiteral("granted")));
    ASSERT_TRUE(listed.ok());
    const QString text = QString::fromUtf8(listed.data);
    // The dot sorts before the letters, so this entry opens the list. The text is compared only up
    // to the comma after the size.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("[{\"name\":\".hidden \\\"q\\\"\\\\\",\"kind\":\"file\",\"size\":5,")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("{\"name\":\"a.txt\",\"kind\":\"file\",\"size\":3,")));
    // The link is listed as a link and not as the folder it leads to.
    EXPECT_TRUE(text.contains(QStringLiteral("{\"name\":\"out\",\"kind\":\"link\",\"size\":0,")));
    EXPECT_TRUE(text.contains(QStringLiteral("{\"name\":\"sub\",\"kind\":\"folder\",\"size\":0,")));
    EXPECT_EQ(listLocalFolder(at(QStringLiteral("granted/a.txt"))).error,
              QStringLiteral("not a folder"));

    EXPECT_TRUE(makeLocalFolder(at(QStringLiteral("granted/x/y"))).ok());
    // A folder that already exists counts as success, whereas a file of that name is an error.
    EXPECT_TRUE(makeLocalFolder(at(QStringLiteral("granted/x/y"))).ok());
    EXPECT_EQ(makeLocalFolder(at(QStringLiteral("granted/a.txt"))).error,
              QStringLiteral("not a folder"));

    // A link goes itself; what it leads to stays.
    EXPECT_TRUE(removeLocalFile(at(QStringLiteral("granted/out"))).ok());
    // Asks about the link itself; a check for existence would follow it to its target.
    EXPECT_FALSE(QFileInfo(at(QStringLiteral("granted/out"))).isSymLink());
    EXPECT_EQ(contents(at(QStringLiteral("outside/secret.txt"))), QByteArray("secret"));
    // Folders are not removed by this call, so nothing below x is lost.
    EXPECT_EQ(removeLocalFile(at(QStringLiteral("granted/x"))).error, QStringLiteral("not a file"));
    EXPECT_TRUE(QFileInfo(at(QStringLiteral("granted/x/y"))).isDir());
    EXPECT_TRUE(removeLocalFile(at(QStringLiteral("granted/a.txt"))).ok());
    EXPECT_EQ(removeLocalFile(at(QStringLiteral("granted/a.txt"))).error,
              QStringLiteral("not found"));
}

// Needs no folders. The message holds a quote, a backslash and a tab, each of which must be
// escaped for the reply to parse as JSON.
TEST(FileReplies, ErrorsAreJsonWhateverTheyHold)
{
    EXPECT_EQ(
        errorReply(
            failure(QStringLiteral("not found"), QStringLiteral("no such file: /a\"b\\c\td"))),
        QStringLiteral("{\"error\":\"not found\",\"message\":\"no such file: /a\\\"b\\\\c\\td\"}"));
}

}  // namespace
