/*
 * Parses an HTTP/1 response piece by piece, however the bytes are cut, and appends the decoded
 * body to the caller's buffer. read() takes head lines until an empty one lets startBody() choose
 * the framing; from then on readBody() consumes by length, by chunks or until the connection
 * closes. The state, the unfinished line and the counters last between calls, so pieces must
 * arrive in order. endOfStream() has to follow when the connection closes, as nothing else
 * completes a body without a length. Done and Failed are final, and bytes after them are ignored.
 */
#include "transfer/HttpResponseReader.h"

#include <cstring>

namespace framix::transfer {

namespace {

// A chunk size or trailer line longer than this is not a server's.
constexpr int maximumBodyLine = 8 * 1024;

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        // strchr() also finds the NUL that ends its set, so NUL has to be ruled out before
        // isTokenCharacter() is asked.
        if (c == '\0' || !isTokenCharacter(c))
            return false;
    }
    return true;
}

bool isDecimal(const QByteArray& text)
{
    // Eighteen digits stay below the qint64 maximum of about 9.2e18, so toLongLong() cannot
    // overflow on an accepted text.
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

}  // namespace

// Repeated fields are joined in the order they came; an absent field and an empty one both give an
// empty result.
QByteArray HttpResponseHead::header(const QByteArray& name) const
{
    QByteArray value;
    bool found = false;
    for (const auto& field : headers) {
        if (qstricmp(field.first.constData(), name.constData()) != 0)
            continue;
        if (found)
            value += ", ";
        value += field.second;
        found = true;
    }
    return value;
}

void HttpResponseReader::read(const char* data, qint64 size, QByteArray& body)
{
    const char* end = data + size;
    while (data < end && state_ != State::Done && state_ != State::Failed) {
        if (state_ == State::Body) {
            readBody(data, end, body);
            continue;
        }
        QByteArray line;
        // False means that the input ran out in mid-line or that the reader failed; either way
        // this call has nothing left to do.
        if (!takeLine(data, end, line))
            return;
        readHeadLine(line);
    }
}

void HttpResponseReader::endOfStream()
{
    // Closing is the regular end only for this framing. With a length or chunks the state would
    // already be Done if the body were whole.
    if (state_ == State::Body && framing_ == Framing::UntilClose)
        state_ = State::Done;
    else if (state_ == State::Head || state_ == State::Body)
        fail(state_ == State::Head ? "connection closed before the response head ended"
                                   : "connection closed before the response body ended");
}

// Moves `data` past what it took. A line without its newline waits in pending_ for the next call;
// a finished one is returned without its line end, whether CR LF or a bare LF.
bool HttpResponseReader::takeLine(const char*& data, const char* end, QByteArray& line)
{
    const char* newline = static_cast<const char*>(std::memchr(data, '\n', end - data));
    const char* stop = newline ? newline : end;
    // All lines of a head draw on one budget, while each chunk size or trailer line has a limit of
    // its own.
    const int limit = state_ == State::Head ? maximumHeadSize - headSize_ : maximumBodyLine;
    if (pending_.size() + (stop - data) > limit) {
        fail(state_ == State::Head ? "response head too large" : "response body line too long");
        return false;
    }
    pending_.append(data, int(stop - data));
    if (state_ == State::Head)
        headSize_ += int(stop - data) + (newline ? 1 : 0);
    if (!newline) {
        data = end;
        return false;
    }
    data = newline + 1;
    line.swap(pending_);
    pending_.clear();
    if (line.endsWith('\r'))
        line.chop(1);
    return true;
}

void HttpResponseReader::readHeadLine(const QByteArray& line)
{
    // Status 0 marks that the status line is still to come. In "HTTP/1.1 200 OK" the space is at
    // 8, the code at 9 to 11 and the reason starts at 13; a line that ends right after the code
    // has an empty reason.
    if (head_.status == 0) {
        // HTTP/1.x 200 Reason
        if (!line.startsWith("HTTP/1.") || line.size() < 12 || line.at(8) != ' ' ||
            !isDecimal(line.mid(9, 3)) || (line.size() > 12 && line.at(12) != ' ')) {
            fail("not an HTTP/1 status line");
            return;
        }
        head_.status = line.mid(9, 3).toInt();
        head_.reason = line.mid(13);
        // Three digits may still be "000", which would leave the status at 0 and have the next
        // line read as a status line.
        if (head_.status < 100) {
            fail("not an HTTP/1 status line");
            return;
        }
        return;
    }
    if (line.isEmpty()) {
        startBody();
        return;
    }
    if (line.contains('\0')) {
        fail("NUL in a response header");
        return;
    }
    if (line.at(0) == ' ' || line.at(0) == '\t') {
        // A folded line continues the header before it.
        if (head_.headers.isEmpty()) {
            fail("response head starts with a folded line");
            return;
        }
        head_.headers.last().second += ' ' + line.trimmed();
        return;
    }
    const int colon = line.indexOf(':');
    const QByteArray name = line.left(colon);
    // Without a colon, left(-1) returns the whole line, which could pass as a token; hence the
    // test on the position as well. A space before the colon fails isToken().
    if (colon <= 0 || !isToken(name)) {
        fail("malformed response header");
        return;
    }
    head_.headers.append({name, line.mid(colon + 1).trimmed()});
}

void HttpResponseReader::startBody()
{
    const int status = head_.status;
    if (status == 101) {
        fail("the server switched protocols unasked");
        return;
    }
    // Clearing the head sets the status back to 0, so the next line must be a status line again,
    // with the full size budget. The state stays Head.
    if (status < 200) {
        // An interim answer; the real one follows.
        head_ = HttpResponseHead();
        headSize_ = 0;
        return;
    }
    // These answers have no body whatever their headers announce, so they are settled before any
    // framing header is looked at.
    if (status == 204 || status == 304) {
        state_ = State::Done;
        return;
    }
    state_ = State::Body;
    const QByteArray coding = head_.header("Transfer-Encoding");
    if (!coding.isEmpty()) {
        // A length next to a coding does not count; only chunks end before the connection does.
        const QByteArray last = coding.split(',').last().trimmed().toLower();
        // The last coding decides: "gzip, chunked" is read as chunks, "chunked, gzip" runs until
        // the connection closes.
        framing_ = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return;
    }
    bool hasLength = false;
    qint64 length = -1;
    for (const auto& field : head_.headers) {
        if (qstricmp(field.first.constData(), "Content-Length") != 0)
            continue;
        for (const QByteArray& piece : field.second.split(',')) {
            const QByteArray value = piece.trimmed();
            // Differing lengths leave no way to tell where the response ends.
            if (!isDecimal(value) || (hasLength && value.toLongLong() != length)) {
                fail("malformed Content-Length");
                return;
            }
            hasLength = true;
            length = value.toLongLong();
        }
    }
    if (!hasLength) {
        framing_ = Framing::UntilClose;
        return;
    }
    framing_ = Framing::Length;
    remaining_ = length;
    // read() does nothing without input, so an empty body has to be finished here, or
    // endOfStream() would report it as cut short.
    if (remaining_ == 0)
        state_ = State::Done;
}

void HttpResponseReader::readBody(const char*& data, const char* end, QByteArray& body)
{
    if (framing_ == Framing::Chunked) {
        readChunked(data, end, body);
        return;
    }
    qint64 take = end - data;
    if (framing_ == Framing::Length)
        take = qMin(take, remaining_);
    body.append(data, int(take));
    data += take;
    if (framing_ == Framing::Length) {
        remaining_ -= take;
        if (remaining_ == 0)
            state_ = State::Done;
    }
}

// Each call does one step. For "4", "Wiki", "", "0", "" as lines, Size sets remaining_ to 4, Data
// takes the four bytes, DataEnd takes the empty line, the size 0 leads to Trailer, and the last
// empty line ends the body.
void HttpResponseReader::readChunked(const char*& data, const char* end, QByteArray& body)
{
    if (chunkStep_ == ChunkStep::Data) {
        const qint64 take = qMin<qint64>(end - data, remaining_);
        body.append(data, int(take));
        data += take;
        remaining_ -= take;
        if (remaining_ == 0)
            chunkStep_ = ChunkStep::DataEnd;
        return;
    }
    QByteArray line;
    if (!takeLine(data, end, line))
        return;
    switch (chunkStep_) {
        case ChunkStep::Size: {
            int digits = 0;
            qint64 size = 0;
            for (char c : line) {
                const int value = c >= '0' && c <= '9'   ? c - '0'
                                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                         : -1;
                if (value < 0)
                    break;
                size = size * 16 + value;
                ++digits;
            }
            // An extension may follow the digits: "1a;x=1" gives 26. A line that ends after its
            // digits is treated as if ';' came next.
            const char after = digits < line.size() ? line.at(digits) : ';';
            if (digits == 0 || digits > 15 || (after != ';' && after != ' ' && after != '\t')) {
                fail("malformed chunk size");
                return;
            }
            remaining_ = size;
            chunkStep_ = size == 0 ? ChunkStep::Trailer : ChunkStep::Data;
            return;
        }
        case ChunkStep::DataEnd:
            if (!line.isEmpty()) {
                fail("chunk longer than its size");
                return;
            }
            chunkStep_ = ChunkStep::Size;
            return;
        case ChunkStep::Trailer:
            // Trailer fields are read and dropped; they never reach head_.
            if (line.isEmpty())
                state_ = State::Done;
            return;
        case ChunkStep::Data:
            return;
    }
}

void HttpResponseReader::fail(const char* why)
{
    state_ = State::Failed;
    failure_ = why;
}

}  // namespace framix::transfer
