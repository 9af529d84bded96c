// The local stand-in for the storage service: a WebDAV multistatus listing of a local folder and
// the removal of a folder tree.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

namespace framix::transfer {

// The folder's absolute path with every occurrence of the storage root's text taken out.
QString listingBasePath(const QString& folder, const QString& storageRoot);

// The href of one entry: the base path itself for ".", else base path, "/" (not after an empty
// base) and the name; folders end in "/". Nothing is escaped.
QString listingHref(const QString& basePath, const QString& name, bool folder);

// One response element with a fresh UUID in its namespace.
QByteArray responseElement(const QString& href, const QString& modified, bool folder, qint64 size,
                           bool exists);

QByteArray multistatusStart();
QByteArray multistatusEnd();

// The whole document for the folder's default listing (hidden and system entries left out, ".."
// skipped), in listing order.
QByteArray localListing(const QString& folder, const QString& storageRoot);

// Removes the folder and everything below it that the default listing shows. Links are removed
// themselves and never followed, the given folder included when it is a link. Failures are silent:
// whatever cannot go stays, with the folders that hold it.
void removeTree(const QDir& folder);

}  // namespace framix::transfer
