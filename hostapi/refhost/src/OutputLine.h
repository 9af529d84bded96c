// Lines the host writes to standard output for whoever drives it (people, tests, scripts).
#pragma once

#include <QString>

namespace refhost {

// "message: " and the text on one line: backslashes, carriage returns and line feeds in the text
// are written as \\, \r and \n.
QString messageLine(const QString& text);

}  // namespace refhost
