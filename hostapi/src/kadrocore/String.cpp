/*
 * Implements the text, exception and context types, with a null C string read as empty text.
 */
#include "kadrocore/kadro.h"

namespace kadro {

String::String(const char* value) : text(value ? value : "") {}

String::String(std::int64_t number) : text(std::to_string(number)) {}

String& String::operator=(const char* value)
{
    // A std::string must not be assigned from a null pointer, so null is turned into empty text
    // first.
    text = value ? value : "";
    return *this;
}

String& String::operator+=(const String& other)
{
    text += other.text;
    return *this;
}

Exception::Exception(String message) : text(std::move(message)) {}

const char* Exception::what() const noexcept
{
    return text.data();
}

BaseContext::~BaseContext() = default;

void PropertyContext::setParameter(String text, String separatorText)
{
    parameters = std::move(text);
    separator = std::move(separatorText);
}

}  // namespace kadro
