// Files a page may list, read and write, inside the folders the host grants.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextCodec>

#include "Framix.h"
#include "core/JsonText.h"
#include "core/StandardError.h"
#include "desktop/EnvironmentValues.h"
#include "desktop/StorageLocations.h"
#include "files/FileGrants.h"
#include "files/LocalFiles.h"
#include "files/PagePaths.h"
#include "files/PathCheck.h"
#include "kadrocore/kadro.h"

namespace files = framix::files;

namespace {

QString option(const char* name)
{
    return QString::fromUtf8(kadro::Option(kadro::String(name)).toString().data());
}

// The folders as storageLocation gives them, without its debug line for every check.
QString location(const char* name)
{
    // The environment overrides count here too: setting TAVESK_DOCUMENTS_LOCATION also moves the
    // folder that the grant "documents" stands for.
    const framix::desktop::LocationSources sources{
        framix::desktop::readEnvironmentValue, [](QStandardPaths::StandardLocation kind) {
            return QStandardPaths::writableLocation(kind);
        }};
    return framix::desktop::finishedLocation(
        framix::desktop::rawLocation(QLatin1String(name), sources));
}

// rawLocation has no override variable for this name, so the storage folder is the platform's own
// data folder.
QString storageRoot()
{
    return location("DataLocation");
}

// Gives a refused check the same reply format as a failed file operation, so the script handles
// both alike.
QString errorReply(const files::PathCheck& check)
{
    return files::errorReply(files::failure(check.error, check.message));
}

// A refusal goes to standard error as one line, naming the grant that was missing.
files::PathCheck logged(const char* member, const files::PathCheck& check)
{
    // An empty error means the check passed and nothing is written. The check is handed back
    // unchanged either way, so callers can wrap it around their result.
    if (!check.error.isEmpty()) {
        framix::core::writeStandardError(QByteArray("fmx::") + member +
                                         ": refused: " + check.message.toUtf8() + '\n');
    }
    return check;
}

// A name below the storage folder, as the copies to and from it take it.
files::PathCheck storagePath(const files::FileGrants& grants, const char* member,
                             const QString& name, files::Access access)
{
    // The name must first resolve to a place below the storage root. That alone is not enough: the
    // resolved path still needs the host's grant for this kind of access.
    const files::ResolvedPath below = files::resolveBelow(storageRoot(), name);
    if (!below.refusal.isEmpty())
        return logged(member, {QString(), QStringLiteral("bad path"), below.refusal});
    return logged(member, files::checkResolvedPath(grants, below.path, access));
}

// Builds a reply with one field, such as {"text":"..."}. Only the value is escaped, so the key
// must be a plain literal.
QString dataReply(const char* key, const QString& value)
{
    return QStringLiteral("{\"") + QLatin1String(key) + QStringLiteral("\":\"") +
           framix::core::jsonEscaped(value) + QStringLiteral("\"}");
}

}  // namespace

// Built anew for each check, so a folder the user has just picked counts from the next call on,
// provided the options name "picked".
files::FileGrants Framix::fileGrants()
{
    const files::GrantOptions options{option(files::readOption), option(files::writeOption),
                                      option(files::privateOption)};
    const files::NamedFolders folders{storageRoot(), location("DocumentsLocation"),
                                      location("PicturesLocation"),
                                      location("PublicationsLocation"), pickedFolders_};
    return files::fileGrants(options, folders);
}

// The check shared by the methods that take a path from the page. On refusal the returned path is
// empty, which callers test before touching the disk; otherwise they must use the returned path,
// not the text the page passed.
files::PathCheck Framix::checkedPath(const char* member, const QString& path, files::Access access,
                                     bool followLast)
{
    return logged(member, files::checkPagePath(fileGrants(), path, access, followLast));
}

bool Framix::grantsStorage(const QString& root, const QStringList& segments)
{
    // The pieces were checked by the transfer already; "%2e%2e" is a name of its own there.
    const files::ResolvedPath resolved =
        files::followLinks(root + QLatin1Char('/') + segments.join(QLatin1Char('/')));
    // A path that could not be resolved becomes a refusal of its own, so that it is logged like a
    // missing grant. The transfer needs the write grant.
    const files::PathCheck check =
        resolved.refusal.isEmpty()
            ? files::checkResolvedPath(fileGrants(), resolved.path, files::Access::Write)
            : files::PathCheck{QString(), QStringLiteral("bad path"), resolved.refusal};
    return logged("remoteSync", check).error.isEmpty();
}

QString Framix::listFolder(QString qsPath)
{
    const files::PathCheck check = checkedPath("listFolder", qsPath, files::Access::Read);
    if (check.path.isEmpty())
        return errorReply(check);
    // The folder listed is the checked path, not the page's text, so what was granted and what is
    // opened are the same.
    const files::FileOutcome listed = files::listLocalFolder(check.path);
    if (!listed.ok())
        return files::errorReply(listed);
    // The listing goes into the reply unquoted and unescaped, so it has to be a JSON value
    // already.
    return QStringLiteral("{\"entries\":") + QString::fromUtf8(listed.data) + QLatin1Char('}');
}

QString Framix::readTextFile(QString qsPath)
{
    const files::PathCheck check = checkedPath("readTextFile", qsPath, files::Access::Read);
    if (check.path.isEmpty())
        return errorReply(check);
    const files::FileOutcome read = files::readLocalFile(check.path);
    if (!read.ok())
        return files::errorReply(read);
    // Bytes that are not UTF-8 would come back as replacement characters and be lost on the
    // next write; the page reads such a file as bytes. A byte order mark stays in the text.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(read.data.constData(),
                                                                      read.data.size(), &state);
    // remainingChars covers a character cut off at the end of the file: a last byte C3 without its
    // second byte is not invalid yet, only incomplete. Either case refuses the whole file rather
    // than returning part of it.
    if (state.invalidChars > 0 || state.remainingChars > 0) {
        return files::errorReply(
            files::failure(QStringLiteral("not text"),
                           QStringLiteral("not UTF-8 text, read it as bytes: ") + check.path));
    }
    return dataReply("text", text);
}

QString Framix::readBinaryFile(QString qsPath)
{
    const files::PathCheck check = checkedPath("readBinaryFile", qsPath, files::Access::Read);
    if (check.path.isEmpty())
        return errorReply(check);
    const files::FileOutcome read = files::readLocalFile(check.path);
    if (!read.ok())
        return files::errorReply(read);
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    return dataReply("base64", QString::fromLatin1(read.data.toBase64()));
}

// The common end of both write methods, which differ only in how they get their bytes. The member
// name serves the log line of a refusal.
QString Framix::writeFile(const char* member, const QString& path, const QByteArray& data,
                          bool append)
{
    const files::PathCheck check = checkedPath(member, path, files::Access::Write);
    if (check.path.isEmpty())
        return errorReply(check);
    const files::FileOutcome written = files::writeLocalFile(check.path, data, append);
    return written.ok() ? QStringLiteral("{}") : files::errorReply(written);
}

QString Framix::writeTextFile(QString qsPath, QString qsText, bool bAppend)
{
    // A byte order mark that readTextFile left in the text is encoded again here, so reading and
    // writing back keeps it.
    return writeFile("writeTextFile", qsPath, qsText.toUtf8(), bAppend);
}

QString Framix::writeBinaryFile(QString qsPath, QString qsBase64, bool bAppend)
{
    // Four characters carry three bytes: a text this long cannot decode to less than the limit.
    if (qsBase64.size() / 4 * 3 > files::fileSizeLimit + 3) {
        // Refused before decoding, so no memory is spent on the bytes. The 3 spare bytes allow for
        // padding: a file of exactly 67108864 bytes is 89478488 characters long, which counts as
        // 67108866 here and still passes.
        return files::errorReply(
            files::failure(QStringLiteral("too large"),
                           QStringLiteral("file larger than the limit of 64 MB (67108864 bytes)")));
    }
    // Decoding stops at the first bad character instead of skipping it, which would write altered
    // data. Characters outside Latin-1 become "?", which is not Base64 either, so they are refused
    // too.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        qsBase64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return files::errorReply(
            files::failure(QStringLiteral("bad data"), QStringLiteral("not Base64 text")));
    }
    return writeFile("writeBinaryFile", qsPath, *decoded, bAppend);
}

QString Framix::makeFolder(QString qsPath)
{
    // The write grant is needed for the new folder's own path.
    const files::PathCheck check = checkedPath("makeFolder", qsPath, files::Access::Write);
    if (check.path.isEmpty())
        return errorReply(check);
    const files::FileOutcome made = files::makeLocalFolder(check.path);
    return made.ok() ? QStringLiteral("{}") : files::errorReply(made);
}

QString Framix::removeFile(QString qsPath)
{
    // A link is removed itself, so only where it stands needs the grant.
    const files::PathCheck check = checkedPath("removeFile", qsPath, files::Access::Write, false);
    if (check.path.isEmpty())
        return errorReply(check);
    const files::FileOutcome removed = files::removeLocalFile(check.path);
    return removed.ok() ? QStringLiteral("{}") : files::errorReply(removed);
}

// Expects both paths checked by the caller. When both were refused, the reply names the source;
// the destination is not written unless the source was read completely.
QString Framix::copyFile(const files::PathCheck& from, const files::PathCheck& to)
{
    if (from.path.isEmpty())
        return errorReply(from);
    if (to.path.isEmpty())
        return errorReply(to);
    const files::FileOutcome read = files::readLocalFile(from.path);
    if (!read.ok())
        return files::errorReply(read);
    const files::FileOutcome written = files::writeLocalFile(to.path, read.data, false);
    if (!written.ok())
        return files::errorReply(written);
    return QStringLiteral("{}");
}

QString Framix::copyToStorage(QString qsPath, QString qsStorageName)
{
    // Both paths are checked before anything is created, so a refused source leaves no new folder
    // in the storage.
    const files::PathCheck from = checkedPath("copyToStorage", qsPath, files::Access::Read);
    const files::PathCheck to =
        storagePath(fileGrants(), "copyToStorage", qsStorageName, files::Access::Write);
    // The storage transfers make their folders as they need them; so does this copy.
    if (!from.path.isEmpty() && !to.path.isEmpty())
        files::makeLocalFolder(QFileInfo(to.path).path());
    return copyFile(from, to);
}

QString Framix::copyFromStorage(QString qsStorageName, QString qsPath)
{
    // The storage name is checked for reading and the page's path for writing, the reverse of
    // copyToStorage. No folder is made here for the destination.
    const files::PathCheck from =
        storagePath(fileGrants(), "copyFromStorage", qsStorageName, files::Access::Read);
    return copyFile(from, checkedPath("copyFromStorage", qsPath, files::Access::Write));
}
