#include "desktop/SecretValues.h"

#include <QRegularExpression>

namespace framix::desktop {

bool isSecretName(const QString& name)
{
    static const char* const markers[] = {"tavesk.settings.proxy.password",
                                          "PASS",
                                          "SECRET",
                                          "TOKEN",
                                          "KEY",
                                          "AUTH",
                                          "CREDENTIAL",
                                          "COOKIE",
                                          "SESSION",
                                          "PRIVATE"};
    for (const char* marker : markers) {
        if (name.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString loggableValue(const QString& name, const QString& value)
{
    const QString mask = QStringLiteral("********");
    if (value.isEmpty())
        return value;
    if (isSecretName(name))
        return mask;
    // The user information of every URL in the value: scheme, "//", then up to the last "@"
    // before the path, so that a password holding "@" goes whole.
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s]*@"));
    QString loggable = value;
    loggable.replace(userInfo, QStringLiteral("\\1") + mask + QLatin1Char('@'));
    return loggable;
}

}  // namespace framix::desktop
