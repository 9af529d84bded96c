/*
 * Describes a folder on disk the way a WebDAV server would, and deletes folder trees. localListing
 * turns the directory entries into ListingEntry values, with hrefs built by listingBasePath and
 * listingHref, and multistatus writes them out one by one through writeResponse. removeTree works
 * on the disk alone, depth first. Nothing is kept between calls.
 */
#include "transfer/LocalStorage.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QUuid>
#include <QXmlStreamWriter>

namespace framix::transfer {

namespace {

const QString dav = QStringLiteral("DAV:");

QString encodedPath(const QString& path)
{
    QStringList segments = path.split(QLatin1Char('/'));
    // Encoding runs after the split, so the separators survive while special characters inside a
    // name do not: "/a b/c#d" becomes "/a%20b/c%23d".
    for (QString& segment : segments)
        segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
    return segments.join(QLatin1Char('/'));
}

// An element with an empty start and end tag: the writer would otherwise close it as "<x/>".
void writeEmptyPair(QXmlStreamWriter& writer, const QString& name)
{
    writer.writeStartElement(dav, name);
    // Even an empty text makes the writer finish the open start tag, so the end tag is then
    // written separately.
    writer.writeCharacters(QString());
    writer.writeEndElement();
}

void writeResponse(QXmlStreamWriter& writer, const ListingEntry& entry)
{
    writer.writeStartElement(dav, QStringLiteral("response"));
    writer.writeTextElement(dav, QStringLiteral("href"), entry.href);
    writer.writeStartElement(dav, QStringLiteral("propstat"));
    writer.writeStartElement(dav, QStringLiteral("prop"));
    const QString uuid = QStringLiteral("urn:uuid:") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/');
    writer.writeStartElement(dav, QStringLiteral("getlastmodified"));
    writer.writeNamespace(uuid, QStringLiteral("b"));
    writer.writeAttribute(uuid, QStringLiteral("dt"), QStringLiteral("dateTime.rfc1123"));
    writer.writeCharacters(httpDate(entry.modified));
    writer.writeEndElement();
    if (entry.folder) {
        writer.writeStartElement(dav, QStringLiteral("resourcetype"));
        writer.writeEmptyElement(dav, QStringLiteral("collection"));
        writer.writeEndElement();
    } else {
        writer.writeTextElement(dav, QStringLiteral("getcontentlength"),
                                QString::number(entry.size));
        writeEmptyPair(writer, QStringLiteral("resourcetype"));
        writeEmptyPair(writer, QStringLiteral("getcontenttype"));
    }
    writer.writeEndElement();
    writer.writeTextElement(dav, QStringLiteral("status"),
                            entry.exists ? QStringLiteral("HTTP/1.1 200 Ok")
                                         : QStringLiteral("HTTP/1.1 404 Not Found"));
    writer.writeEndElement();
    writer.writeEndElement();
}

}  // namespace

QString listingBasePath(const QString& folder, const QString& storageRoot)
{
    // With storage root /srv/store, the folder /srv/store/a gives "/a" and the root itself gives
    // an empty base, whose "." entry then gets the href "/".
    QString base = QDir(folder).absolutePath();
    if (!storageRoot.isEmpty())
        base.remove(storageRoot, Qt::CaseSensitive);
    return base;
}

QString listingHref(const QString& basePath, const QString& name, bool folder)
{
    QString href = basePath;
    // With base "/a", "." as a folder gives "/a/" and the folder "b c" gives "/a/b%20c/".
    if (name != QLatin1String(".")) {
        if (!basePath.isEmpty())
            href += QLatin1Char('/');
        href += name;
    }
    href = encodedPath(href);
    if (folder)
        href += QLatin1Char('/');
    return href;
}

QString httpDate(const QDateTime& time)
{
    // The C locale keeps day and month names English whatever the user's language is. The format
    // only prints the letters GMT, so the time has to be converted to UTC first.
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
}

QByteArray multistatus(const QList<ListingEntry>& entries)
{
    QByteArray document;
    QXmlStreamWriter writer(&document);
    // Namespaces declared before the first element are written on that element, so both prefixes
    // are in scope for every response below it.
    writer.writeNamespace(dav, QStringLiteral("d"));
    writer.writeNamespace(QStringLiteral("urn:tavesk:storage"), QStringLiteral("a"));
    writer.writeStartElement(dav, QStringLiteral("multistatus"));
    for (const ListingEntry& entry : entries)
        writeResponse(writer, entry);
    writer.writeEndElement();
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + document;
}

QByteArray localListing(const QString& folder, const QString& storageRoot)
{
    QList<ListingEntry> entries;
    const QString base = listingBasePath(folder, storageRoot);
    for (const QFileInfo& entry : QDir(folder).entryInfoList()) {
        const QString name = entry.fileName();
        // The default listing contains "." as well, which stays in as the entry for the folder
        // itself.
        if (name == QLatin1String(".."))
            continue;
        // Existence is asked again here, so an entry that vanished after the listing was read is
        // reported with the 404 status.
        entries.append({listingHref(base, name, entry.isDir()), entry.lastModified(), entry.isDir(),
                        entry.size(), QFileInfo::exists(entry.absoluteFilePath())});
    }
    return multistatus(entries);
}

void removeTree(const QDir& folder)
{
    const QFileInfo self(folder.absolutePath());
    // This test must come before the listing: reading a linked folder would list the target's
    // entries, and they would be deleted in its place.
    if (self.isSymLink()) {
        QFile::remove(self.absoluteFilePath());
        return;
    }
    for (const QFileInfo& entry : folder.entryInfoList()) {
        const QString name = entry.fileName();
        // Descending into "." would never end, and ".." would carry the removal into the parent
        // folder.
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        // Links are tested first because isDir() follows them: a link to a folder would otherwise
        // be descended into.
        if (entry.isSymLink())
            QFile::remove(entry.absoluteFilePath());
        else if (entry.isDir())
            removeTree(QDir(entry.absoluteFilePath()));
        else
            QFile::remove(entry.absoluteFilePath());
    }
    // The folder goes last, since rmdir only removes an empty one. A hidden file left out of the
    // listing therefore keeps its folder. The canonical path is empty when the folder does not
    // exist.
    const QString canonical = folder.canonicalPath();
    if (!canonical.isEmpty())
        QDir().rmdir(canonical);
}

}  // namespace framix::transfer
