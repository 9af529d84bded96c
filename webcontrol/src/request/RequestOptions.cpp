#include "request/RequestOptions.h"

namespace framix::request {

bool splitHeaderOption(const QString& text, QString& name, QString& value)
{
    const int colon = text.indexOf(QStringLiteral(": "));
    if (colon <= 0)
        return false;
    name = text.left(colon);
    value = text.mid(colon + 2);
    return true;
}

}  // namespace framix::request
