// A small INI reader: sections, repeatable keys, comments. Keys keep their order so that a key
// given twice can be a list (host messages) or a later value can win (options).
#pragma once

#include <QList>
#include <QString>

namespace refhost {

struct IniEntry
{
    QString section;
    QString key;
    QString value;
};

// Lines are "[section]", "key=value", blank, or comments starting with ";" or "#". Keys and values
// are trimmed; keys before any section header belong to the empty section. Lines of any other
// shape are reported in badLines (1-based numbers) and otherwise ignored.
QList<IniEntry> parseIni(const QString& text, QList<int>* badLines = nullptr);

}  // namespace refhost
