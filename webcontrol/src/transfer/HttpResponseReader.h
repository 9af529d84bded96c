// Reads an HTTP/1.1 response as it comes off a socket: the head, then the body in whichever framing
// the server chose (a length, chunks, or up to the end of the connection).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace framix::transfer {

struct HttpResponseHead
{
    int status = 0;
    QByteArray reason;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order they came, names as sent

    // The value of a header, several of the same name joined with ", "; matched without case.
    QByteArray header(const QByteArray& name) const;
};

class HttpResponseReader
{
public:
    enum class State { Head, Body, Done, Failed };

    // A head larger than this is taken for an attack, not for a server's answer.
    static constexpr int maximumHeadSize = 64 * 1024;

    // Takes the next bytes from the connection and appends what they hold of the body to `body`.
    // Interim answers (1xx) are read and dropped. Bytes after the end of the response are ignored.
    void read(const char* data, qint64 size, QByteArray& body);
    void read(const QByteArray& data, QByteArray& body)
    {
        read(data.constData(), data.size(), body);
    }

    // The connection has ended: a body that runs to the end is complete now, any other unfinished
    // response has failed.
    void endOfStream();

    State state() const { return state_; }
    bool headComplete() const { return state_ == State::Body || state_ == State::Done; }
    const HttpResponseHead& head() const { return head_; }
    // Why the response could not be read.
    const QByteArray& failure() const { return failure_; }

private:
    enum class Framing { Length, Chunked, UntilClose };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };

    bool takeLine(const char*& data, const char* end, QByteArray& line);
    void readHeadLine(const QByteArray& line);
    void startBody();
    void readBody(const char*& data, const char* end, QByteArray& body);
    void readChunked(const char*& data, const char* end, QByteArray& body);
    void fail(const char* why);

    State state_ = State::Head;
    HttpResponseHead head_;
    QByteArray pending_;  // an unfinished line
    int headSize_ = 0;
    Framing framing_ = Framing::UntilClose;
    ChunkStep chunkStep_ = ChunkStep::Size;
    qint64 remaining_ = 0;  // of the body with a length, or of the current chunk
    QByteArray failure_;
};

}  // namespace framix::transfer
