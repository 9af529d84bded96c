#include "desktop/SecretValues.h"

namespace framix::desktop {

bool isSecretName(const QString& name)
{
    static const char* const markers[] = {"tavesk.settings.proxy.password", "PASSWORD", "PASSWD",
                                          "SECRET", "TOKEN"};
    for (const char* marker : markers) {
        if (name.contains(QLatin1String(marker), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString loggableValue(const QString& name, const QString& value)
{
    if (value.isEmpty() || !isSecretName(name))
        return value;
    return QStringLiteral("********");
}

}  // namespace framix::desktop
