// Keeping libxml2's error reports away from the process's stderr.
#pragma once

#include <arborn/arborn.h>
#include <libxml/xmlerror.h>

namespace arborn {

// While it exists, libxml2's reports on this thread go to it instead of their usual channels
// (stderr by default); it keeps the first error and puts the caller's channels back at its end.
// libxml2 keeps these channels per thread, so other threads are not affected.
class ErrorCapture
{
public:
    ErrorCapture();
    ~ErrorCapture();
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // The first report of level error or worse; an empty message when there was none.
    const ParseError& first() const { return first_; }

private:
    static void structured(void* capture, xmlError* error);
    static void generic(void* capture, const char* format, ...);

    ParseError first_;
    bool seen_ = false;
    xmlStructuredErrorFunc savedStructured_;
    void* savedStructuredContext_;
    xmlGenericErrorFunc savedGeneric_;
    void* savedGenericContext_;
};

}  // namespace arborn
