// The file operations behind the page's file members, on paths already resolved and granted.
#pragma once

#include <QByteArray>
#include <QString>

namespace framix::files {

// The largest file a page may read or write, as for the replies of its HTTP requests.
inline constexpr qint64 fileSizeLimit = 64 * 1024 * 1024;

struct FileOutcome
{
    QString error;    // short kind of failure ("not found", "too large"...); empty on success
    QString message;  // what went wrong, for people
    QByteArray data;  // what was read or listed

    bool ok() const { return error.isEmpty(); }
};

FileOutcome failure(const QString& error, const QString& message);

// The whole content of a regular file of at most `limit` bytes. Links, folders, FIFOs, devices
// and sockets are refused before they are opened, and a FIFO or device put there in between is
// refused before anything is read from it.
FileOutcome readLocalFile(const QString& path, qint64 limit = fileSizeLimit);

// Writes `data` (after what the file holds when appending) to a temporary file beside the target
// and renames it over the target, so a failed write never leaves half a file. Only a regular
// file, or a name not taken yet, is written; the result is at most `limit` bytes.
FileOutcome writeLocalFile(const QString& path, const QByteArray& data, bool append,
                           qint64 limit = fileSizeLimit);

// The folder's entries as a JSON array of objects with "name", "kind" ("file", "folder", "link"
// or "other"), "size" and "modified" (UTC, ISO 8601), hidden entries included, sorted by name.
FileOutcome listLocalFolder(const QString& path);

// Makes the folder and every missing folder above it; an existing folder is no failure.
FileOutcome makeLocalFolder(const QString& path);

// Removes a file, or a link itself (never what it points to); folders and other kinds stay.
FileOutcome removeLocalFile(const QString& path);

// The JSON reply of a failed call: {"error": ..., "message": ...}.
QString errorReply(const FileOutcome& outcome);

}  // namespace framix::files
