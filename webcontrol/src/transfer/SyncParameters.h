// The parameters of a storage transfer, their checks and the local and remote names they lead to.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

namespace framix::transfer {

struct SyncParameters
{
    QString serviceHost;
    QString serviceKey;
    QString resourcePath;
    QString resourceName;
};

// From the request record's parameter map (decoded UTF-8 values; a missing key is empty).
SyncParameters syncParameters(const QMap<QByteArray, QByteArray>& parameters);

struct SyncCheckFailure
{
    QByteArray diagnostic;  // the line for the standard error stream
    QByteArray replyText;   // the error object for the script
};

// Every check runs, in the order host, key, path, name; the failures come back in that order.
// A key made of "." and "/" alone is refused as well: its folder would be the storage root, and
// removing it would take every other key's files along.
QList<SyncCheckFailure> checkSyncParameters(const SyncParameters& parameters);

struct StorageLayout
{
    QString keyFolder;
    QString folder;
    QString file;
    QString partialFile;
    QUrl remoteUrl;
};

// Local names below localRoot and the remote URL below service_host + "/userdata/"; the texts are
// joined as they are, the remote one parsed tolerantly.
StorageLayout storageLayout(const SyncParameters& parameters, const QString& localRoot);

}  // namespace framix::transfer
