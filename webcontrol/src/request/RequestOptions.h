// The per-control request options that the script sets.
#pragma once

#include <QString>

namespace framix::request {

// Splits a header option "Name: value" at its first ": ". False when there is none, the name
// before it is empty, or the text holds a carriage return, a line feed or a zero character.
bool splitHeaderOption(const QString& text, QString& name, QString& value);

}  // namespace framix::request
