// The local stand-in for the storage service: a WebDAV multistatus listing of a local folder, as a
// server would send it, and the removal of a folder tree.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QString>

namespace framix::transfer {

// The folder's absolute path with every occurrence of the storage root's text taken out.
QString listingBasePath(const QString& folder, const QString& storageRoot);

// The href of one entry: the base path itself for ".", else base path, "/" (not after an empty
// base) and the name; folders end in "/". Every segment is percent-encoded as servers do, so that
// decoding a segment gives the name back.
QString listingHref(const QString& basePath, const QString& name, bool folder);

// The time as an HTTP date: "Thu, 29 Feb 2024 12:34:56 GMT".
QString httpDate(const QDateTime& time);

struct ListingEntry
{
    QString href;
    QDateTime modified;
    bool folder = false;
    qint64 size = 0;
    bool exists = true;
};

// The whole document for the given entries, in their order, each response with a fresh UUID in
// the namespace of its date; names and texts escaped as XML requires, no line breaks.
QByteArray multistatus(const QList<ListingEntry>& entries);

// The document for the folder's default listing (hidden and system entries left out, ".."
// skipped), in listing order.
QByteArray localListing(const QString& folder, const QString& storageRoot);

// Removes the folder and everything below it that the default listing shows. Links are removed
// themselves and never followed, the given folder included when it is a link. Failures are silent:
// whatever cannot go stays, with the folders that hold it.
void removeTree(const QDir& folder);

}  // namespace framix::transfer
