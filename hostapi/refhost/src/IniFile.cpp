/*
 * Goes through the text line by line and carries the current section along, so each entry records
 * the section it stood under.
 */
#include "IniFile.h"

#include <QStringList>

namespace refhost {

QList<IniEntry> parseIni(const QString& text, QList<int>* badLines)
{
    QList<IniEntry> entries;
    QString section;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Trimming also removes the carriage return of a CRLF line end.
        const QString line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) ||
            line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        // Refuses a line without '=' or with nothing before it. Only the first '=' splits: "page =
        // a=b" gives "page" and "a=b".
        if (equals <= 0) {
            if (badLines)
                badLines->append(i + 1);
            continue;
        }
        entries.append({section, line.left(equals).trimmed(), line.mid(equals + 1).trimmed()});
    }
    return entries;
}

}  // namespace refhost
