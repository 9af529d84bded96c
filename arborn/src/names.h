// Checks on the names and texts callers hand in, so that nothing they give can write markup of
// its own into a dump.
#pragma once

#include <string>

namespace arborn {

// An XML qualified name (NCName, or NCName ":" NCName) in valid UTF-8 without NUL.
bool isQualifiedName(const std::string& name);

// A namespace prefix: an NCName in valid UTF-8 without NUL.
bool isPrefixName(const std::string& prefix);

// A processing instruction's target: an XML Name other than "xml" in any case.
bool isTargetName(const std::string& target);

// Data that a processing instruction can hold: no "?>", which would end it early, and no white
// space at its start, which the parser takes for the separator after the target.
bool isInstructionData(const std::string& data);

// Data that a comment can hold: no "--" and no "-" at its end.
bool isCommentData(const std::string& data);

// Data of a comment, processing instruction or CDATA section must not hold a carriage return:
// these cannot escape it, and the parser reads it as a line feed.
bool hasCarriageReturn(const std::string& data);

}  // namespace arborn
