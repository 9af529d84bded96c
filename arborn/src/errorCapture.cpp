/*
 * Swaps libxml2's error channels for its own while a capture exists and records the first real
 * error. The destructor restores what the constructor saved, so nested captures must end in
 * reverse order.
 */
#include "errorCapture.h"

#include <libxml/globals.h>

namespace arborn {

ErrorCapture::ErrorCapture()
    : savedStructured_(xmlStructuredError),
      savedStructuredContext_(xmlStructuredErrorContext),
      savedGeneric_(xmlGenericError),
      savedGenericContext_(xmlGenericErrorContext)
{
    // libxml2 keeps this address as the context, so the object must stay where it is.
    xmlSetStructuredErrorFunc(this, structured);
    xmlSetGenericErrorFunc(this, generic);
}

ErrorCapture::~ErrorCapture()
{
    xmlSetStructuredErrorFunc(savedStructuredContext_, savedStructured_);
    xmlSetGenericErrorFunc(savedGenericContext_, savedGeneric_);
}

void ErrorCapture::structured(void* capture, xmlError* error)
{
    auto* self = static_cast<ErrorCapture*>(capture);
    // Warnings return before seen_ is set, so an error after them is still recorded.
    if (error == nullptr || error->level < XML_ERR_ERROR || self->seen_) {
        return;
    }
    self->seen_ = true;
    ParseError& first = self->first_;
    first.message = error->message != nullptr ? error->message : "";
    while (!first.message.empty() && first.message.back() == '\n') {
        first.message.pop_back();
    }
    // An empty message means no error to readers of first(), so a report without text gets a
    // placeholder.
    if (first.message.empty()) {
        first.message = "error";
    }
    first.line = error->line;
    // libxml2 gives the parser's column as its second number.
    first.column = error->int2;
}

// Reports that bypass the structured channel carry no position; they are dropped.
void ErrorCapture::generic(void*, const char*, ...) {}

}  // namespace arborn
