/*
 * Turns the named parameters of a storage transfer into the paths and URLs it works with. The
 * texts are read from the map, then checked; the layout joins them without checking again, so it
 * should be built only when the checks returned no failure. Local and remote names come from the
 * same texts, but only the remote ones are split into segments.
 */
#include "transfer/SyncParameters.h"

#include <QDir>
#include <QRegularExpression>

#include "transfer/RemoteStorage.h"

namespace framix::transfer {

namespace {

QString parameter(const QMap<QByteArray, QByteArray>& parameters, const char* name)
{
    return QString::fromUtf8(parameters.value(QByteArray(name)));
}

// An empty child adds no slash, so without a resource name the file's path is the folder's own.
QString below(const QString& parent, const QString& child)
{
    return child.isEmpty() ? parent : parent + QLatin1Char('/') + child;
}

// ".." anywhere, or a "." segment: either would make the local and the remote name point
// somewhere else than the text says (a "." name would even address its folder). Backslashes count
// as separators too, as they do in local paths on Windows.
bool leavesItsFolder(const QString& text)
{
    // Wider than a segment check: a name like "a..b" is refused too.
    if (text.contains(QStringLiteral("..")))
        return true;
    static const QRegularExpression separator(QStringLiteral("[/\\\\]"));
    return text.split(separator).contains(QStringLiteral("."));
}

}  // namespace

SyncParameters syncParameters(const QMap<QByteArray, QByteArray>& parameters)
{
    return {parameter(parameters, "service_host"), parameter(parameters, "service_key"),
            parameter(parameters, "resource_path"), parameter(parameters, "resource_name")};
}

QList<SyncCheckFailure> checkSyncParameters(const SyncParameters& parameters)
{
    QList<SyncCheckFailure> failures;
    if (parameters.serviceHost.isEmpty())
        failures.append(
            SyncCheckFailure{"\nservice_host not set", "{\"error\":\"service_host bad format\"}"});
    // The leading slash gives the cleaned path a root, so a key that adds no name of its own comes
    // out as "/".
    if (parameters.serviceKey.isEmpty() || leavesItsFolder(parameters.serviceKey) ||
        QDir::cleanPath(QLatin1Char('/') + parameters.serviceKey) == QLatin1String("/"))
        failures.append(
            SyncCheckFailure{"\nservice_key bad format", "{\"error\":\"service_key bad format\"}"});
    // An empty path or name passes here; the layout then stays at the level above.
    if (leavesItsFolder(parameters.resourcePath))
        failures.append(SyncCheckFailure{"\nresource_path bad format",
                                         "{\"error\":\"resource_path bad format\"}"});
    if (leavesItsFolder(parameters.resourceName))
        failures.append(SyncCheckFailure{"\nresource_name bad format",
                                         "{\"error\":\"resource_name bad format\"}"});
    return failures;
}

StorageLayout storageLayout(const SyncParameters& parameters, const QString& localRoot)
{
    StorageLayout layout;
    // With root "/data", key "k1", path "docs" and name "a.txt", the file becomes
    // "/data/k1/docs/a.txt" and the partial file "/data/k1/docs/a.txt.partial".
    layout.keyFolder = localRoot + QLatin1Char('/') + parameters.serviceKey;
    layout.folder = below(layout.keyFolder, parameters.resourcePath);
    layout.file = below(layout.folder, parameters.resourceName);
    layout.partialFile = layout.file + QStringLiteral(".partial");
    const QStringList folderSegments =
        pathSegments(parameters.serviceKey) + pathSegments(parameters.resourcePath);
    layout.remoteUrl =
        remoteUrl(parameters.serviceHost, folderSegments + pathSegments(parameters.resourceName));
    // The resource name is left out here, so that it is not made as a folder.
    layout.remoteFolders = remoteFolders(parameters.serviceHost, folderSegments);
    return layout;
}

}  // namespace framix::transfer
