/*
 * Runs writeDebugFile and privateWebStorageFolder against real files in a temporary folder that
 * the fixture sets up anew for every test. The tests put an old file, a link, a FIFO or nothing at
 * a path, make the call, then compare its result with the bytes and permission bits on disk. An
 * accepted file is expected to end with mode 0600 and the storage folder with 0700, while a
 * refusal must leave what stood there unchanged. The storage tests derive from the file fixture
 * and so share its helpers. Tests that give something to another user skip themselves unless they
 * run as root.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Printers.h"
#include "request/DebugOutput.h"

using framix::request::DebugFileMode;
using framix::request::writeDebugFile;

namespace {

class DebugFileTest : public testing::Test
{
protected:
    QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
    static QByteArray native(const QString& path) { return QFile::encodeName(path); }

    // The marker keeps a missing or unreadable file from passing as an empty one, which matters
    // where "" is the expected content.
    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    // Returns void because the ASSERT macros need it; a failed one leaves only this helper, not
    // the calling test.
    static void create(const QString& path, const QByteArray& bytes, mode_t mode)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        // chmod ignores the umask, so 0666 arrives as 0666. A mode given at creation would shrink
        // to 0644 under a umask of 022.
        ASSERT_EQ(::chmod(native(path).constData(), mode), 0);
    }

    // lstat reports on a link itself, not on its target. The mask drops the file type but keeps
    // the setuid, setgid and sticky bits, and a failed call gives 07777, a mode that no test here
    // expects.
    static mode_t permissions(const QString& path)
    {
        struct stat info
        {
        };
        return ::lstat(native(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 07777;
    }

    // Deleted with its contents when the fixture ends, so tests can reuse each other's file names.
    QTemporaryDir dir_;
};

TEST_F(DebugFileTest, CreatesOwnerOnlyFile)
{
    ASSERT_TRUE(dir_.isValid());
    // With the umask cleared, the mode seen later is the one the function asked for; a umask of
    // 077 would turn a careless 0666 into 0600 and hide it. The mask belongs to the whole process,
    // so it is restored before any check.
    const mode_t savedMask = ::umask(0);
    const bool written = writeDebugFile(path("result.xml"), "<a/>", DebugFileMode::Replace);
    ::umask(savedMask);
    EXPECT_TRUE(written);
    EXPECT_EQ(contents(path("result.xml")), "<a/>");
    EXPECT_EQ(permissions(path("result.xml")), 0600u);
}

TEST_F(DebugFileTest, ModesOnExistingFile)
{
    ASSERT_TRUE(dir_.isValid());
    // The file starts with "old content" in each case. Writing "new" without truncating would
    // leave "new content", which replaceShrinks would catch.
    const struct
    {
        const char* label;
        mode_t before;
        DebugFileMode mode;
        QByteArray written;
        QByteArray after;
    } cases[] = {
        {"replaceShrinks", 0644, DebugFileMode::Replace, "new", "new"},
        {"replaceWithNothing", 0600, DebugFileMode::Replace, "", ""},
        {"appendGrows", 0666, DebugFileMode::Append, "\ncurl 2", "old content\ncurl 2"},
        {"appendToGroupReadable", 0640, DebugFileMode::Append, "+", "old content+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = path(c.label);
        create(file, "old content", c.before);
        EXPECT_TRUE(writeDebugFile(file, c.written, c.mode));
        EXPECT_EQ(contents(file), c.after);
        // The wider modes 0644, 0666 and 0640 must be narrowed too, not just the mode of newly
        // created files.
        EXPECT_EQ(permissions(file), 0600u);
    }
}

TEST_F(DebugFileTest, AppendCreatesMissingFileAndKeepsEveryWrite)
{
    ASSERT_TRUE(dir_.isValid());
    const QString file = path("fmx_curl_request.sh");
    // Each call gets only the path, so the second one has to find the file the first one created
    // and add to its end.
    for (const QByteArray& line : {QByteArray("\ncurl 1"), QByteArray("\ncurl 2")})
        EXPECT_TRUE(writeDebugFile(file, line, DebugFileMode::Append));
    EXPECT_EQ(contents(file), "\ncurl 1\ncurl 2");
    EXPECT_EQ(permissions(file), 0600u);
}

TEST_F(DebugFileTest, BinaryAndLargeContent)
{
    ASSERT_TRUE(dir_.isValid());
    QByteArray bytes(3 * 1024 * 1024, '\0');
    // Since 7 is odd, i * 7 runs through all 256 byte values in every 256 steps. The first byte is
    // already zero, so treating the data as a C string would write nothing.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(writeDebugFile(path("big"), bytes, DebugFileMode::Replace));
    EXPECT_EQ(contents(path("big")), bytes);
}

TEST_F(DebugFileTest, RefusesPlantedLinksAndLeavesTargetsAlone)
{
    ASSERT_TRUE(dir_.isValid());
    for (const DebugFileMode mode : {DebugFileMode::Replace, DebugFileMode::Append}) {
        SCOPED_TRACE(mode == DebugFileMode::Replace ? "replace" : "append");
        const QString target = path("target");
        const QString link = path("link");
        create(target, "precious", 0644);
        ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
        EXPECT_FALSE(writeDebugFile(link, "payload", mode));
        EXPECT_EQ(contents(target), "precious");
        EXPECT_EQ(permissions(target), 0644u);

        // An open that creates files and follows links would make would-be-created here, so its
        // absence is checked as well as the result.
        const QString dangling = path("dangling");
        const QString missing = path("would-be-created");
        ASSERT_EQ(::symlink(native(missing).constData(), native(dangling).constData()), 0);
        EXPECT_FALSE(writeDebugFile(dangling, "payload", mode));
        EXPECT_FALSE(QFile::exists(missing));

        // A hard link looks like a regular file with the same owner; what gives it away is a link
        // count of 2.
        const QString hardLink = path("hardlink");
        ASSERT_EQ(::link(native(target).constData(), native(hardLink).constData()), 0);
        EXPECT_FALSE(writeDebugFile(hardLink, "payload", mode));
        EXPECT_EQ(contents(target), "precious");
        EXPECT_EQ(permissions(target), 0644u);

        // The second mode plants the same names again, and symlink and link fail if a name is
        // still taken.
        for (const QString& name : {target, link, dangling, hardLink})
            ::unlink(native(name).constData());
    }
}

// A file planted by another user (world-writable in a shared /tmp) must not receive our data.
TEST_F(DebugFileTest, RefusesFileOfAnotherOwner)
{
    ASSERT_TRUE(dir_.isValid());
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a file to another user needs root";
    const uid_t nobody = 65534;
    for (const DebugFileMode mode : {DebugFileMode::Replace, DebugFileMode::Append}) {
        // Nothing is removed between the passes, so each mode gets a file name of its own.
        const QString file =
            path(mode == DebugFileMode::Replace ? "theirs-replace" : "theirs-append");
        // Mode 0666 would let the open for writing succeed, so the refusal has to come from
        // looking at the owner.
        create(file, "theirs", 0666);
        ASSERT_EQ(::chown(native(file).constData(), nobody, nobody), 0);
        EXPECT_FALSE(writeDebugFile(file, "payload", mode));
        EXPECT_EQ(contents(file), "theirs");
        EXPECT_EQ(permissions(file), 0666u);
    }
}

TEST_F(DebugFileTest, RefusesWhatIsNotAPlainFile)
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(::mkdir(native(path("folder")).constData(), 0700), 0);
    // Nobody reads this FIFO: opening it for writing must not block (the alarm ends a hang).
    ASSERT_EQ(::mkfifo(native(path("fifo")).constData(), 0600), 0);
    ::alarm(20);
    // In order: a folder, a FIFO, a missing parent folder, an empty path and a path with a zero
    // character inside.
    const QString cases[] = {
        path("folder"),
        path("fifo"),
        path("no-such-folder/file"),
        QString(),
        path("zero") + QChar(0) + QStringLiteral("tail"),
    };
    for (const QString& file : cases) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(writeDebugFile(file, "payload", DebugFileMode::Replace));
    }
    ::alarm(0);
    // A C string ends at its first zero, so a write to the last path would have shown up under the
    // shortened name "zero".
    EXPECT_FALSE(QFile::exists(path("zero")));
}

// The page's web storage in debug mode: a folder of the user's own below the shared folder.
class WebStorageFolderTest : public DebugFileTest
{
protected:
    // Builds the expected name on its own, with the effective user id at the end, so that the
    // function's result is compared with something it did not supply.
    QString folder() const
    {
        return dir_.path() + QStringLiteral("/fmx-localstorage-") + QString::number(::geteuid());
    }
    QString storageFile() const { return folder() + QStringLiteral("/file__0.localstorage"); }
};

TEST_F(WebStorageFolderTest, CreatesOwnerOnlyFolderAndFile)
{
    ASSERT_TRUE(dir_.isValid());
    const mode_t savedMask = ::umask(0);
    const QString made = framix::request::privateWebStorageFolder(dir_.path());
    ::umask(savedMask);
    EXPECT_EQ(made, folder());
    EXPECT_EQ(permissions(folder()), 0700u);
    // Nothing in this test creates the file, so it must come from privateWebStorageFolder itself.
    EXPECT_EQ(permissions(storageFile()), 0600u);
    EXPECT_TRUE(QFileInfo(storageFile()).isFile());
}

TEST_F(WebStorageFolderTest, TakesItsOwnFolderAgainAndTightensIt)
{
    ASSERT_TRUE(dir_.isValid());
    ASSERT_EQ(::mkdir(native(folder()).constData(), 0755), 0);
    // mkdir's mode is reduced by the umask; chmod makes sure the folder really starts at 0777.
    ASSERT_EQ(::chmod(native(folder()).constData(), 0777), 0);
    create(storageFile(), "kept", 0644);
    EXPECT_EQ(framix::request::privateWebStorageFolder(dir_.path()), folder());
    EXPECT_EQ(permissions(folder()), 0700u);
    EXPECT_EQ(permissions(storageFile()), 0600u);
    EXPECT_EQ(contents(storageFile()), "kept");
}

TEST_F(WebStorageFolderTest, RefusesWhatSomeoneElseCouldHavePlanted)
{
    ASSERT_TRUE(dir_.isValid());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const struct
    {
        const char* label;
        // Planting is delayed until the loop reaches the case, because all four cases need the
        // same folder path.
        std::function<void()> plant;
    } cases[] = {
        {"link to another folder", [&] { ASSERT_TRUE(QFile::link(elsewhere.path(), folder())); }},
        {"plain file", [&] { create(folder(), "x", 0600); }},
        {"link at the storage file",
         [&] {
             ASSERT_EQ(::mkdir(native(folder()).constData(), 0700), 0);
             ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("stolen")), storageFile()));
         }},
        {"FIFO at the storage file",
         [&] {
             ASSERT_EQ(::mkdir(native(folder()).constData(), 0700), 0);
             ASSERT_EQ(::mkfifo(native(storageFile()).constData(), 0600), 0);
         }},
    };
    ::alarm(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        EXPECT_EQ(framix::request::privateWebStorageFolder(dir_.path()), QString());
        // Covers both links: neither a storage file made through the linked folder nor "stolen"
        // may appear here.
        EXPECT_TRUE(
            QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
        // The file goes first because rmdir needs an empty folder. The second remove handles a
        // link or plain file at the folder's path, rmdir a real folder; calls that do not fit the
        // case just fail, and the assertion below checks the outcome.
        QFile::remove(storageFile());
        QFile::remove(folder());
        QDir().rmdir(folder());
        ASSERT_FALSE(QFileInfo::exists(folder()));
    }
    ::alarm(0);
    EXPECT_EQ(framix::request::privateWebStorageFolder(QString()), QString());
}

TEST_F(WebStorageFolderTest, RefusesFolderOfAnotherOwner)
{
    ASSERT_TRUE(dir_.isValid());
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    ASSERT_EQ(::mkdir(native(folder()).constData(), 0777), 0);
    // Wide open on purpose, so the permission bits cannot be the reason for the refusal.
    ASSERT_EQ(::chmod(native(folder()).constData(), 0777), 0);
    ASSERT_EQ(::chown(native(folder()).constData(), 65534, 65534), 0);
    EXPECT_EQ(framix::request::privateWebStorageFolder(dir_.path()), QString());
    EXPECT_FALSE(QFileInfo::exists(storageFile()));
    // A refused folder must not be tightened either: its mode stays as it was.
    EXPECT_EQ(permissions(folder()), 0777u);
}

}  // namespace
