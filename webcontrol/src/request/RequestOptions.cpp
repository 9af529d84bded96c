#include "request/RequestOptions.h"

namespace framix::request {

namespace {

// A line break would end the header line and start another one of the page's choosing; a zero
// byte ends the text early in some stacks.
bool breaksTheHeaderLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) ||
           text.contains(QChar(0));
}

}  // namespace

bool splitHeaderOption(const QString& text, QString& name, QString& value)
{
    const int colon = text.indexOf(QStringLiteral(": "));
    if (colon <= 0 || breaksTheHeaderLine(text))
        return false;
    name = text.left(colon);
    value = text.mid(colon + 2);
    return true;
}

}  // namespace framix::request
