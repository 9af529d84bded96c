/*
 * Reads, writes, lists, makes and removes files and folders, and reports each result as a
 * FileOutcome whose empty error means success. Each operation first asks kindAt what stands at the
 * path and goes on only with the kinds it accepts; the rest become failures. Appending reads the
 * old content through readLocalFile and then replaces the whole file, so both ways of writing end
 * in the same commit. No state is kept between calls.
 */
#include "files/LocalFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "core/JsonText.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#endif

namespace framix::files {

namespace {

FileOutcome tooLarge()
{
    return failure(QStringLiteral("too large"),
                   QStringLiteral("file larger than the limit of 64 MB (67108864 bytes)"));
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + core::jsonEscaped(text) + QLatin1Char('"');
}

// What stands at a path, without following a link there.
enum class Kind { Missing, File, Folder, Link, Other };

Kind kindAt(const QString& path)
{
    const QFileInfo info(path);
    // The link test must come first: exists() and isDir() look through a link, so a link to a
    // folder would pass as a folder and a dangling one as missing.
    if (info.isSymLink())
        return Kind::Link;
    if (!info.exists())
        return Kind::Missing;
    if (info.isDir())
        return Kind::Folder;
#if defined(_WIN32)
    return info.isFile() ? Kind::File : Kind::Other;
#else
    struct stat status
    {
    };
    // lstat tells a regular file from a FIFO, a device or a socket. If it fails, as when the file
    // vanished since the checks above, the path counts as missing.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Kind::Missing;
    return S_ISREG(status.st_mode) ? Kind::File : Kind::Other;
#endif
}

FileOutcome refusedKind(Kind kind, const QString& path)
{
    switch (kind) {
        case Kind::Missing:
            return failure(QStringLiteral("not found"), QStringLiteral("no such file: ") + path);
        case Kind::Folder:
            return failure(QStringLiteral("not a file"), QStringLiteral("a folder: ") + path);
        case Kind::Link:
            return failure(QStringLiteral("not a file"), QStringLiteral("a link: ") + path);
        default:
            return failure(QStringLiteral("not a file"),
                           QStringLiteral("not a regular file: ") + path);
    }
}

}  // namespace

FileOutcome failure(const QString& error, const QString& message)
{
    return {error, message, QByteArray()};
}

FileOutcome readLocalFile(const QString& path, qint64 limit)
{
    const Kind kind = kindAt(path);
    if (kind != Kind::File)
        return refusedKind(kind, path);
#if defined(_WIN32)
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("failed"), file.errorString() + QStringLiteral(": ") + path);
    if (file.size() > limit)
        return tooLarge();
    FileOutcome outcome;
    outcome.data = file.read(limit + 1);
#else
    // Whatever was swapped in since the look above: no link is followed, a FIFO does not block
    // the open, and the kind is asked again of what was really opened.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return failure(QStringLiteral("failed"),
                       QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + path);
    }
    QFile file;
    struct stat status
    {
    };
    // Until the descriptor is handed to the QFile, each refusal has to close it itself.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refusedKind(Kind::Other, path);
    }
    if (status.st_size > limit) {
        ::close(fd);
        return tooLarge();
    }
    // AutoCloseHandle passes the descriptor to the QFile, whose destructor closes it on every
    // return below.
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    FileOutcome outcome;
    // One byte more than the limit is asked for, so that growth shows: with a limit of 10, a file
    // grown to 15 bytes yields 11 and is refused, where reading 10 would pass a cut file off as
    // whole.
    outcome.data = file.read(limit + 1);
#endif
    // A file that grew since its size was asked is cut at the limit, not read without end.
    if (outcome.data.size() > limit)
        return tooLarge();
    // A read that breaks off returns just the bytes it got, so the error is asked separately;
    // otherwise partial content would look complete.
    if (file.error() != QFileDevice::NoError)
        return failure(QStringLiteral("failed"), file.errorString() + QStringLiteral(": ") + path);
    return outcome;
}

FileOutcome writeLocalFile(const QString& path, const QByteArray& data, bool append, qint64 limit)
{
    // Checking the new data alone first also keeps the remaining limit for the append below from
    // going negative.
    if (data.size() > limit)
        return tooLarge();
    const Kind kind = kindAt(path);
    if (kind != Kind::File && kind != Kind::Missing)
        return refusedKind(kind, path);
    QByteArray content;
    if (append && kind == Kind::File) {
        // The old content may fill only what the new data leaves: with a limit of 100 and 30 new
        // bytes, a file of 70 bytes passes and one of 71 is too large. Appending to a missing file
        // skips this and is a plain write.
        FileOutcome existing = readLocalFile(path, limit - data.size());
        if (!existing.ok())
            return existing;
        content = std::move(existing.data);
    }
    content += data;

    QSaveFile file(path);
    // The chain stops at the first failure, so a short write is never committed; without the
    // commit, QSaveFile discards its temporary file and the target stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        return failure(QStringLiteral("failed"), file.errorString() + QStringLiteral(": ") + path);
    }
    return {};
}

FileOutcome listLocalFolder(const QString& path)
{
    const Kind kind = kindAt(path);
    // A link to a folder is refused here too, since kindAt reports the link itself.
    if (kind != Kind::Folder) {
        return kind == Kind::Missing ? refusedKind(kind, path)
                                     : failure(QStringLiteral("not a folder"),
                                               QStringLiteral("not a folder: ") + path);
    }
    const QDir folder(path);
    QString list = QStringLiteral("[");
    // Without the System filter, Qt would leave out FIFOs, sockets and devices.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                             QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Asked without following links, so a link is listed as one, with size 0 like all but
        // regular files. An entry that vanished since the listing becomes "other".
        const Kind entryKind = kindAt(entry.filePath());
        const char* kindName = entryKind == Kind::File     ? "file"
                               : entryKind == Kind::Folder ? "folder"
                               : entryKind == Kind::Link   ? "link"
                                                           : "other";
        // The opening bracket alone has size 1, so a comma goes before every entry but the first;
        // an empty folder gives "[]".
        if (list.size() > 1)
            list += QLatin1Char(',');
        list +=
            QStringLiteral("{\"name\":") + quoted(entry.fileName()) +
            QStringLiteral(",\"kind\":\"") + QLatin1String(kindName) +
            QStringLiteral("\",\"size\":") +
            QString::number(entryKind == Kind::File ? entry.size() : 0) +
            QStringLiteral(",\"modified\":\"") +
            entry.fileTime(QFileDevice::FileModificationTime).toUTC().toString(Qt::ISODateWithMs) +
            QStringLiteral("\"}");
    }
    list += QLatin1Char(']');
    FileOutcome outcome;
    outcome.data = list.toUtf8();
    return outcome;
}

FileOutcome makeLocalFolder(const QString& path)
{
    const Kind kind = kindAt(path);
    if (kind == Kind::Folder)
        return {};
    if (kind != Kind::Missing) {
        return failure(QStringLiteral("not a folder"),
                       QStringLiteral("something else stands there: ") + path);
    }
    // mkpath also succeeds when the folder has come into being since the check above.
    if (!QDir().mkpath(path))
        return failure(QStringLiteral("failed"), QStringLiteral("cannot make the folder: ") + path);
    return {};
}

FileOutcome removeLocalFile(const QString& path)
{
    const Kind kind = kindAt(path);
    if (kind != Kind::File && kind != Kind::Link)
        return refusedKind(kind, path);
    // QFile::remove on a link deletes the link and leaves its target in place.
    if (!QFile::remove(path))
        return failure(QStringLiteral("failed"), QStringLiteral("cannot remove: ") + path);
    return {};
}

QString errorReply(const FileOutcome& outcome)
{
    return QStringLiteral("{\"error\":") + quoted(outcome.error) + QStringLiteral(",\"message\":") +
           quoted(outcome.message) + QLatin1Char('}');
}

}  // namespace framix::files
