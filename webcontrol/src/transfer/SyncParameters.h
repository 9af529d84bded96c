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
// A value holding ".." or a "." segment is refused. So is a key made of "/" alone: its folder
// would be the storage root, and removing it would take every other key's files along.
QList<SyncCheckFailure> checkSyncParameters(const SyncParameters& parameters);

struct StorageLayout
{
    QString keyFolder;
    QString folder;
    QString file;
    QString partialFile;
    QUrl remoteUrl;
    QList<QUrl> remoteFolders;  // from the remote root down to the folder, to be made in order
};

// Local names below localRoot, joined as they are; the remote URL below the service's remote root
// from the same names, segment by segment, each percent-encoded.
StorageLayout storageLayout(const SyncParameters& parameters, const QString& localRoot);

}  // namespace framix::transfer
