// Checks on the names and texts callers hand in, so that nothing they give can write markup of
// its own into a dump.
#pragma once

#include <string_view>

namespace arborn {

// Each text must end in a NUL just past its last byte (as a std::string's or a C string's does):
// libxml2's checks read up to it.

// An XML qualified name (NCName, or NCName ":" NCName) in valid UTF-8 without NUL.
bool isQualifiedName(std::string_view name);
// The same for a C string, read once where a view would first need its length.
bool isQualifiedName(const char* name);

// A namespace prefix: an NCName in valid UTF-8 without NUL.
bool isPrefixName(std::string_view prefix);

// A processing instruction's target: an XML Name other than "xml" in any case.
bool isTargetName(std::string_view target);

// Data that a processing instruction can hold: no "?>", which would end it early, and no white
// space at its start, which the parser takes for the separator after the target.
bool isInstructionData(std::string_view data);

// Data that a comment can hold: no "--" and no "-" at its end.
bool isCommentData(std::string_view data);

// Data of a comment, processing instruction or CDATA section must not hold a carriage return:
// these cannot escape it, and the parser reads it as a line feed.
bool hasCarriageReturn(std::string_view data);

}  // namespace arborn
