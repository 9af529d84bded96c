/*
 * Reads the pieces between commas in pairs, name then value, into a map where a repeated name
 * keeps its last value.
 */
#include "ParameterText.h"

#include <QStringList>

namespace refhost {

QMap<QString, QString> parseParameterText(const QString& text)
{
    QMap<QString, QString> parameters;
    const QStringList pieces = text.split(QLatin1Char(','));
    int i = 0;
    while (i < pieces.size()) {
        const QString& name = pieces.at(i);
        if (name.isEmpty()) {
            ++i;
            continue;
        }
        if (i + 1 >= pieces.size())
            break;
        QString value = pieces.at(i + 1);
        // Decoding after the split keeps the restored comma inside the value: "title,a&#44;b"
        // gives "a,b".
        value.replace(QLatin1String("&#44;"), QLatin1String(","));
        parameters.insert(name, value);
        i += 2;
    }
    return parameters;
}

}  // namespace refhost
