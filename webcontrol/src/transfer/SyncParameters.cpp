#include "transfer/SyncParameters.h"

#include <QDir>

namespace framix::transfer {

namespace {

QString parameter(const QMap<QByteArray, QByteArray>& parameters, const char* name)
{
    return QString::fromUtf8(parameters.value(QByteArray(name)));
}

QString below(const QString& parent, const QString& child)
{
    return child.isEmpty() ? parent : parent + QLatin1Char('/') + child;
}

}  // namespace

SyncParameters syncParameters(const QMap<QByteArray, QByteArray>& parameters)
{
    return {parameter(parameters, "service_host"), parameter(parameters, "service_key"),
            parameter(parameters, "resource_path"), parameter(parameters, "resource_name")};
}

QList<SyncCheckFailure> checkSyncParameters(const SyncParameters& parameters)
{
    const QString parent = QStringLiteral("..");
    QList<SyncCheckFailure> failures;
    if (parameters.serviceHost.isEmpty())
        failures.append(
            SyncCheckFailure{"\nservice_host not set", "{\"error\":\"service_host bad format\"}"});
    if (parameters.serviceKey.isEmpty() || parameters.serviceKey.contains(parent) ||
        QDir::cleanPath(QLatin1Char('/') + parameters.serviceKey) == QLatin1String("/"))
        failures.append(
            SyncCheckFailure{"\nservice_key bad format", "{\"error\":\"service_key bad format\"}"});
    if (parameters.resourcePath.contains(parent))
        failures.append(SyncCheckFailure{"\nresource_path bad format",
                                         "{\"error\":\"resource_path bad format\"}"});
    if (parameters.resourceName.contains(parent))
        failures.append(SyncCheckFailure{"\nresource_name bad format",
                                         "{\"error\":\"resource_name bad format\"}"});
    return failures;
}

StorageLayout storageLayout(const SyncParameters& parameters, const QString& localRoot)
{
    StorageLayout layout;
    layout.keyFolder = localRoot + QLatin1Char('/') + parameters.serviceKey;
    layout.folder = below(layout.keyFolder, parameters.resourcePath);
    layout.file = below(layout.folder, parameters.resourceName);
    layout.partialFile = layout.file + QStringLiteral(".partial");
    const QString remoteKeyFolder =
        parameters.serviceHost + QStringLiteral("/userdata/") + parameters.serviceKey;
    const QString remoteFile =
        below(below(remoteKeyFolder, parameters.resourcePath), parameters.resourceName);
    layout.remoteUrl = QUrl(remoteFile, QUrl::TolerantMode);
    return layout;
}

}  // namespace framix::transfer
