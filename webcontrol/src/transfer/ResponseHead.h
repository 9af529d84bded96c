// The head of an HTTP answer, from the lines libcurl hands over one by one: interim answers are
// counted and passed over, the final one's status, reason and fields kept, trailers counted.
// Bounded, so that a server sending answers or trailers without end is refused early.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace framix::transfer {

class ResponseHead
{
public:
    static constexpr int maximumInterimAnswers = 20;
    static constexpr int maximumHeadSize = 256 * 1024;
    static constexpr int maximumTrailerSize = 64 * 1024;

    // False when the line breaks a limit; the transfer should then be stopped.
    bool take(const QByteArray& line);

    int status() const { return status_; }
    const QByteArray& reason() const { return reason_; }
    // True once the blank line after a final status has come.
    bool complete() const { return complete_; }
    // Fields in the order they came, names as sent; values trimmed.
    const QList<QPair<QByteArray, QByteArray>>& fields() const { return fields_; }
    // The value of every field of that name (case-insensitive), joined as the network library
    // joins them: cookies by line feeds, anything else by ", ". Empty when absent.
    QByteArray header(const QByteArray& name) const;
    // No length and no chunks: only the end of the connection ends the body.
    bool endsWithConnection(bool headRequest) const;
    const char* failure() const { return failure_; }

private:
    bool refuse(const char* why);

    int status_ = 0;
    QByteArray reason_;
    QList<QPair<QByteArray, QByteArray>> fields_;
    bool complete_ = false;
    bool interim_ = false;
    int interimAnswers_ = 0;
    int headSize_ = 0;
    int trailerSize_ = 0;
    const char* failure_ = nullptr;
};

}  // namespace framix::transfer
