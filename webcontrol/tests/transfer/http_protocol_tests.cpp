// What the control's own uploads write on the wire and read back: the request head and the answer
// in every framing a server may choose.
#include <gtest/gtest.h>

#include "transfer/HttpRequestHead.h"
#include "transfer/HttpResponseReader.h"

namespace {

using namespace framix::transfer;
using State = HttpResponseReader::State;

struct ReadCase
{
    const char* label;
    QByteArray bytes;
    bool connectionEnds;  // the server closes after the bytes
    State state;
    int status;
    QByteArray body;
};

// Feeds the bytes in pieces of `step`, as a socket may deliver them.
HttpResponseReader readInPieces(const QByteArray& bytes, int step, bool connectionEnds,
                                QByteArray& body)
{
    HttpResponseReader reader;
    for (int at = 0; at < bytes.size(); at += step)
        reader.read(bytes.mid(at, step), body);
    if (connectionEnds)
        reader.endOfStream();
    return reader;
}

TEST(HttpResponseReaderTest, EveryFramingReadsTheSameWhateverThePieces)
{
    const ReadCase cases[] = {
        {"length", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nsaved", false, State::Done,
         201, "saved"},
        {"bytes after the end are not the body",
         "HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n", false,
         State::Done, 201, "ok"},
        {"chunks with an extension and a trailer",
         "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n"
         "5;ext=1\r\nsaved\r\n9\r\n 0123456 \r\n0\r\nX-Trailer: yes\r\n\r\n",
         false, State::Done, 201, "saved 0123456 "},
        {"a coding overrides a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nTransfer-Encoding: chunked\r\n\r\n"
         "2\r\nab\r\n0\r\n\r\n",
         false, State::Done, 200, "ab"},
        {"body up to the end of the connection",
         "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end", true, State::Done, 200,
         "until the end"},
        {"a coding other than chunks runs to the end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nraw", true, State::Done, 200, "raw"},
        {"interim answers are skipped",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\nX: y\r\n\r\n"
         "HTTP/1.1 204 No Content\r\n\r\n",
         false, State::Done, 204, ""},
        {"no body after 304", "HTTP/1.1 304 Not Modified\r\nContent-Length: 9\r\n\r\n", false,
         State::Done, 304, ""},
        {"bare line feeds", "HTTP/1.0 200 OK\nContent-Length: 2\n\nok", false, State::Done, 200,
         "ok"},
        {"empty reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", false, State::Done, 200, ""},
        {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nok", false,
         State::Done, 200, "ok"},
        {"NUL in the body is data",
         QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\na\0b", 41), false, State::Done,
         200, QByteArray("a\0b", 3)},
        // What the reader refuses.
        {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, State::Failed, 0, ""},
        {"differing lengths",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false,
         State::Failed, 200, ""},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, State::Failed,
         200, ""},
        {"header without a colon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false, State::Failed, 200,
         ""},
        {"space in a header name", "HTTP/1.1 200 OK\r\nX Y: 1\r\n\r\n", false, State::Failed, 200,
         ""},
        {"NUL in a header", QByteArray("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27), false,
         State::Failed, 200, ""},
        {"switching protocols unasked", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false,
         State::Failed, 101, ""},
        {"chunk size that is not hex",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, State::Failed, 200,
         ""},
        {"chunk longer than its size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, State::Failed,
         200, "ab"},
        {"chunk size past 60 bits",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000000000000000\r\n", false,
         State::Failed, 200, ""},
        {"connection ends inside the head", "HTTP/1.1 200 OK\r\nContent-Len", true, State::Failed,
         200, ""},
        {"connection ends inside a body with a length",
         "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", true, State::Failed, 200, "short"},
        {"connection ends inside chunks",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", true, State::Failed, 200,
         "ab"},
    };
    for (const ReadCase& c : cases) {
        for (int step : {1, 2, 7, 100000}) {
            SCOPED_TRACE(std::string(c.label) + ", pieces of " + std::to_string(step));
            QByteArray body;
            const HttpResponseReader reader = readInPieces(c.bytes, step, c.connectionEnds, body);
            EXPECT_EQ(reader.state(), c.state) << reader.failure().constData();
            EXPECT_EQ(reader.head().status, c.status);
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(reader.failure().isEmpty(), c.state != State::Failed);
        }
    }
}

TEST(HttpResponseReaderTest, HeadersKeepTheirOrderAndJoinByName)
{
    QByteArray body;
    const HttpResponseReader reader = readInPieces(
        "HTTP/1.1 207 Multi-Status\r\nDAV: 1\r\nX-A: one\r\n  folded\r\n"
        "dav: 2\r\nContent-Length: 0\r\n\r\n",
        3, false, body);
    ASSERT_EQ(reader.state(), State::Done);
    EXPECT_EQ(reader.head().reason, "Multi-Status");
    EXPECT_EQ(reader.head().header("Dav"), "1, 2");
    EXPECT_EQ(reader.head().header("x-a"), "one folded");
    EXPECT_EQ(reader.head().header("absent"), "");
    ASSERT_EQ(reader.head().headers.size(), 4);
    EXPECT_EQ(reader.head().headers.at(2).first, "dav");
}

TEST(HttpResponseReaderTest, AHugeHeadOrLineIsRefusedWithoutKeepingIt)
{
    const QByteArray line(HttpResponseReader::maximumHeadSize, 'a');
    const QByteArray bytes[] = {
        "HTTP/1.1 200 OK\r\nX: " + line + "\r\n\r\n",
        "HTTP/1.1 200 OK\r\n" + QByteArray(20000, 'a').replace(10, 1, ":") + "\r\n" +
            QByteArray(20000, 'b').replace(10, 1, ":") + "\r\n" +
            QByteArray(30000, 'c').replace(10, 1, ":") + "\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + line,
    };
    for (const QByteArray& b : bytes) {
        QByteArray body;
        const HttpResponseReader reader = readInPieces(b, 4096, false, body);
        EXPECT_EQ(reader.state(), State::Failed);
        EXPECT_TRUE(body.isEmpty());
    }
}

TEST(RequestHeadTest, TheTargetAndHostAreWrittenAsTheNetworkLibraryWritesThem)
{
    const struct
    {
        const char* url;
        const char* requestLine;
        const char* host;
    } cases[] = {
        {"http://127.0.0.1:8080/userdata/k1/a%20b%23c%3F.txt",
         "PUT /userdata/k1/a%20b%23c%3F.txt HTTP/1.1", "127.0.0.1:8080"},
        {"http://example.org", "PUT / HTTP/1.1", "example.org"},
        {"http://example.org:80/x?q=1#part", "PUT /x?q=1 HTTP/1.1", "example.org"},
        {"https://user:secret@example.org:443/x", "PUT /x HTTP/1.1", "example.org"},
        {"https://example.org:80/x", "PUT /x HTTP/1.1", "example.org:80"},
        {"http://[::1]:8080/x", "PUT /x HTTP/1.1", "[::1]:8080"},
        {"http://h/a/./b", "PUT /a/b HTTP/1.1", "h"},
        {"http://h/caf%C3%A9/%F0%9F%98%80", "PUT /caf%C3%A9/%F0%9F%98%80 HTTP/1.1", "h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const QByteArray head = requestHead("PUT", QUrl(QString::fromUtf8(c.url)), {}, 12);
        const QList<QByteArray> lines = head.split('\n');
        EXPECT_EQ(lines.value(0), QByteArray(c.requestLine) + '\r');
        EXPECT_TRUE(head.contains("\r\nHost: " + QByteArray(c.host) + "\r\n"));
        EXPECT_TRUE(head.endsWith("\r\nContent-Length: 12\r\nConnection: close\r\n\r\n"));
        EXPECT_FALSE(head.contains("secret"));
    }
}

TEST(RequestHeadTest, CallerHeadersGoOutButNeverFrameTheMessageOrBreakALine)
{
    const HeaderList headers = {
        {"X-Test", "a value; with \"quotes\""},
        {"content-length", "5"},
        {"Transfer-Encoding", "chunked"},
        {"CONNECTION", "keep-alive"},
        {"Host", "virtual.example"},
        {"X-Injected", "a\r\nCookie: stolen=1"},
        {"X-Line", "a\nb"},
        {QByteArray("X-Nul", 5), QByteArray("a\0b", 3)},
        {"Bad Name", "v"},
        {"Bad:Name", "v"},
        {"", "v"},
        {"X-Empty", ""},
    };
    const QByteArray head = requestHead("POST", QUrl(QStringLiteral("http://h:81/p")), headers, 7);
    EXPECT_EQ(head,
              "POST /p HTTP/1.1\r\n"
              "X-Test: a value; with \"quotes\"\r\n"
              "Host: virtual.example\r\n"
              "X-Empty: \r\n"
              "Content-Length: 7\r\n"
              "Connection: close\r\n\r\n");
}

}  // namespace
