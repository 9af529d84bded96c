/*
 * Builds up an HTTP answer's head line by line: a status line starts a fresh head, field lines add
 * to it, and a blank line completes it unless the answer was interim. Lines after that count as
 * trailers until another status line comes. The first failure is remembered, and later lines are
 * then refused.
 */
#include "transfer/ResponseHead.h"

namespace framix::transfer {

namespace {

QByteArray withoutLineEnd(const QByteArray& line)
{
    int end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    return line.left(end);
}

}  // namespace

bool ResponseHead::refuse(const char* why)
{
    failure_ = why;
    return false;
}

bool ResponseHead::take(const QByteArray& line)
{
    if (failure_)
        return false;
    const QByteArray text = withoutLineEnd(line);
    if (complete_ && !text.startsWith("HTTP/")) {
        trailerSize_ += line.size();
        return trailerSize_ <= maximumTrailerSize || refuse("trailer fields too large");
    }
    if (text.startsWith("HTTP/")) {
        // A new answer: an interim one, one after an authentication round, or the final one.
        const int space = text.indexOf(' ');
        const QByteArray rest = space < 0 ? QByteArray() : text.mid(space + 1);
        bool number = false;
        const int status = rest.left(3).toInt(&number);
        if (!number || status < 100 || status > 999)
            return refuse("malformed status line");
        status_ = status;
        // With "200" alone the reason is empty, since position 4 lies past the end.
        reason_ = rest.mid(4).trimmed();
        fields_.clear();
        complete_ = false;
        interim_ = status < 200;
        headSize_ = line.size();
        trailerSize_ = 0;
        // This counter is not reset with the head, so it runs over all answers of the transfer:
        // the twenty-first interim one is refused.
        if (interim_ && ++interimAnswers_ > maximumInterimAnswers)
            return refuse("too many interim answers");
        return true;
    }
    headSize_ += line.size();
    if (headSize_ > maximumHeadSize)
        return refuse("answer head too large");
    if (text.isEmpty()) {
        complete_ = !interim_ && status_ != 0;
        return true;
    }
    const int colon = text.indexOf(':');
    // A line without a name before a colon is passed over, though it has counted towards the
    // head's size.
    if (colon <= 0)
        return true;
    // A blank before the colon is a sender's slip; the name is what comes before it.
    fields_.append({text.left(colon).trimmed(), text.mid(colon + 1).trimmed()});
    return true;
}

QByteArray ResponseHead::header(const QByteArray& name) const
{
    // A cookie's Expires date holds a comma itself, so ", " could not separate cookies again.
    const bool cookie = name.compare("Set-Cookie", Qt::CaseInsensitive) == 0;
    QByteArray value;
    for (const auto& field : fields_) {
        if (field.first.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (!value.isEmpty())
            value += cookie ? "\n" : ", ";
        value += field.second;
    }
    return value;
}

bool ResponseHead::endsWithConnection(bool headRequest) const
{
    // HTTP gives these answers no body, whatever their fields say.
    if (headRequest || status_ == 204 || status_ == 304 || (status_ >= 100 && status_ < 200))
        return false;
    return header("Content-Length").isEmpty() &&
           !header("Transfer-Encoding").toLower().contains("chunked");
}

}  // namespace framix::transfer
