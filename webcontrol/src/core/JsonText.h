// Texts the control puts between the quotes of the JSON replies it assembles.
#pragma once

#include <QString>

namespace framix::core {

// The text escaped for a JSON string: quote and backslash, every control character U+0000-U+001F
// (line feed, carriage return and tab in their short forms, the others as \u00XX), and the line
// and paragraph separators U+2028/U+2029, which end a line in script source.
QString jsonEscaped(const QString& text);

}  // namespace framix::core
