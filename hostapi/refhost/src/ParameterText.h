// The parameters a request hands the host: names and values alternating, separated by commas,
// with commas inside values written as "&#44;".
#pragma once

#include <QMap>
#include <QString>

namespace refhost {

// Empty texts where a name is expected are skipped: the control writes the bound instance's part
// as ",parent_loid,ID" right after the list's closing comma. A name without a value is dropped.
QMap<QString, QString> parseParameterText(const QString& text);

}  // namespace refhost
