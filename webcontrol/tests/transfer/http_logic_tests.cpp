/*
 * Checks, without a server, the logic that turns what libcurl reports into Qt's terms. Answer
 * lines go one by one into a ResponseHead, which yields status, reason and joined fields, or
 * refuses a line and keeps a failure. A CurlResult goes through curlFailure to an error code and a
 * text, a verification result through certificateErrors to a list of SSL errors, and options
 * through transferTimeouts onto a request and back. The larger tests are tables run by one loop,
 * so a new case there is a new row.
 */
#include <gtest/gtest.h>

#include "transfer/NetworkErrors.h"
#include "transfer/ResponseHead.h"
#include "transfer/TransferTimeouts.h"

using namespace framix::transfer;

namespace {

// Feeds the lines in order and ignores what take() returns, so tests about refusal call take()
// themselves. Each line keeps its line end, and a blank line ends a head.
ResponseHead headOf(const QList<QByteArray>& lines)
{
    ResponseHead head;
    for (const QByteArray& line : lines)
        head.take(line);
    return head;
}

}  // namespace

TEST(ResponseHeadTest, FinalAnswerAfterInterimOnes)
{
    // The 100 and 102 answers each end with their own blank line, yet the head must describe only
    // the 201 that follows them.
    const ResponseHead head =
        headOf({"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 102 Processing\r\n", "\r\n",
                "HTTP/1.1 201 Created here\r\n", "Content-Length: 0\r\n", "\r\n"});
    EXPECT_TRUE(head.complete());
    EXPECT_EQ(head.status(), 201);
    // The reason is everything after the code, spaces included, without the line end.
    EXPECT_EQ(head.reason(), "Created here");
    // Names are found whatever their case: sent as Content-Length, asked for as content-length.
    EXPECT_EQ(head.header("content-length"), "0");
}

TEST(ResponseHeadTest, FieldsAsTheNetworkLibraryJoinsThem)
{
    const ResponseHead head =
        headOf({"HTTP/1.1 200 OK\r\n", "Set-Cookie: a=1\r\n", "Vary: x\r\n", "set-cookie: b=2\r\n",
                "Vary:  y \r\n", "Content-Length : 5\r\n", "no colon here\r\n", "\r\n"});
    // Cookies are joined with a line break because a cookie may itself contain a comma, as in its
    // expiry date; other repeated fields are joined with a comma.
    EXPECT_EQ(head.header("Set-Cookie"), "a=1\nb=2");
    // The blanks around a value go before joining: "x" and " y " give "x, y".
    EXPECT_EQ(head.header("Vary"), "x, y");
    // A blank before the colon is tolerated: the field still counts.
    EXPECT_EQ(head.header("Content-Length"), "5");
    EXPECT_EQ(head.header("Missing"), "");
}

TEST(ResponseHeadTest, NewAnswerReplacesTheOneBefore)
{
    // An authentication round: the proxy's refusal, then the real answer on the same transfer.
    const ResponseHead head = headOf({"HTTP/1.1 407 Proxy Authentication Required\r\n",
                                      "X-Old: 1\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "\r\n"});
    EXPECT_EQ(head.status(), 200);
    // Fields of the earlier answer must go with it, or the proxy's X-Old would be read as the
    // server's.
    EXPECT_EQ(head.header("X-Old"), "");
}

TEST(ResponseHeadTest, BodyEndsWithTheConnectionOnlyWithoutLengthOrChunks)
{
    // A length or chunking tells where the body ends; "gzip, Chunked" counts although the word
    // comes second and with a capital. Answers 204 and 304 have no body, so they do not wait for
    // the connection to close either. A content type alone says nothing about the end.
    const struct
    {
        QList<QByteArray> lines;
        // True when the request was HEAD: its answer has no body, so the same lines that give true
        // for another request give false here.
        bool head;
        bool byConnection;
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "\r\n"}, false, true},
        {{"HTTP/1.0 200 OK\r\n", "Content-Type: text/plain\r\n", "\r\n"}, false, true},
        {{"HTTP/1.1 200 OK\r\n", "Content-Length: 3\r\n", "\r\n"}, false, false},
        {{"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: gzip, Chunked\r\n", "\r\n"}, false, false},
        {{"HTTP/1.1 200 OK\r\n", "\r\n"}, true, false},
        {{"HTTP/1.1 204 No Content\r\n", "\r\n"}, false, false},
        {{"HTTP/1.1 304 Not Modified\r\n", "\r\n"}, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(headOf(c.lines).endsWithConnection(c.head), c.byConnection) << c.lines[1].data();
}

TEST(ResponseHeadTest, BoundsRefuseEndlessServers)
{
    const struct
    {
        const char* what;
        // One or more whole lines, sent again on each round; the loop below splits them.
        QByteArray line;
        // The most rounds tried; the loop stops at the first refusal. A head field line is 7 +
        // 1000 + 2 = 1009 bytes, 1009000 in all, so a head limit raised above that would make this
        // row fail.
        int repeat;
        // True when the head is closed with a blank line first, so that the repeated lines arrive
        // as trailers.
        bool afterHead;
    } cases[] = {
        {"interim answers", "HTTP/1.1 102 Processing\r\n\r\n", 1000, false},
        {"head fields", "X-Pad: " + QByteArray(1000, 'a') + "\r\n", 1000, false},
        {"trailers", "X-Trailer: " + QByteArray(1000, 'b') + "\r\n", 1000, true},
    };
    for (const auto& c : cases) {
        ResponseHead head;
        if (c.afterHead)
            head.take("HTTP/1.1 200 OK\r\n"), head.take("\r\n");
        else
            head.take("HTTP/1.1 200 OK\r\n");
        bool refused = false;
        for (int i = 0; i < c.repeat && !refused; ++i) {
            // Splitting drops the '\n', which is put back for take(). The interim row gives
            // "HTTP/1.1 102 Processing\r", "\r" and an empty rest that is skipped, so two lines
            // are fed per round.
            for (const QByteArray& line : c.line.split('\n')) {
                if (!line.isEmpty() && !head.take(line + '\n'))
                    refused = true;
            }
        }
        EXPECT_TRUE(refused) << c.what;
        // A refusal has to come with a reason, which the fuzz harness demands as well.
        EXPECT_NE(head.failure(), nullptr) << c.what;
    }
    // Within the bounds, a normal answer with interim ones passes.
    ResponseHead normal;
    // The limit itself is still allowed: after exactly that many interim answers the final status
    // line must be accepted.
    for (int i = 0; i < ResponseHead::maximumInterimAnswers; ++i)
        EXPECT_TRUE(normal.take("HTTP/1.1 100 Continue\r\n") && normal.take("\r\n"));
    EXPECT_TRUE(normal.take("HTTP/1.1 200 OK\r\n"));
}

TEST(ResponseHeadTest, MalformedStatusLineIsRefused)
{
    // In turn: a code that is no number, one below 100, and none at all.
    for (const QByteArray& line : {QByteArray("HTTP/1.1 abc\r\n"),
                                   QByteArray("HTTP/1.1 99 Low\r\n"), QByteArray("HTTP/1.1\r\n")}) {
        // A new head for each line, because one that has failed refuses whatever comes next and
        // the later lines would prove nothing.
        ResponseHead head;
        EXPECT_FALSE(head.take(line)) << line.data();
    }
}

TEST(CurlFailureTest, EveryResultHasTheNetworkLibrarysCode)
{
    // The proxy's answer outranks curl's own code: CURLE_RECV_ERROR alone means a closed
    // connection, but with a proxy status of 407 it means that the proxy wants credentials.
    const struct
    {
        CURLcode code;
        // Empty when there is no proxy. It decides whose failure it is: the same refused
        // connection is ConnectionRefusedError without a proxy and ProxyConnectionRefusedError
        // with one.
        const char* proxy;
        // The errno of the failed call as Linux numbers it: 111 refused, 110 timed out, 104 reset,
        // 32 broken pipe; 0 when there is none.
        long osError;
        // The HTTP proxy's status for CONNECT, or 0. A 404 is taken as the target host not being
        // found, a 403 as the proxy refusing.
        long connectStatus;
        // A CURLPX_ code from the SOCKS handshake, or 0. A refusal that the proxy reports about
        // the target is an ordinary ConnectionRefusedError, not a proxy error.
        long proxyError;
        QNetworkReply::NetworkError expected;
        // Host and proxy names are filled in, so "Proxy proxy not found" names the proxy called
        // "proxy".
        const char* text;
    } cases[] = {
        {CURLE_COULDNT_CONNECT, "", 111, 0, 0, QNetworkReply::ConnectionRefusedError,
         "Connection refused"},
        {CURLE_COULDNT_CONNECT, "", 110, 0, 0, QNetworkReply::TimeoutError, "Connection timed out"},
        {CURLE_COULDNT_CONNECT, "proxy", 111, 0, 0, QNetworkReply::ProxyConnectionRefusedError,
         "Proxy connection refused"},
        {CURLE_COULDNT_CONNECT, "proxy", 110, 0, 0, QNetworkReply::ProxyTimeoutError,
         "Connection timed out"},
        {CURLE_COULDNT_RESOLVE_HOST, "", 0, 0, 0, QNetworkReply::HostNotFoundError,
         "Host server.test not found"},
        {CURLE_COULDNT_RESOLVE_PROXY, "proxy", 0, 0, 0, QNetworkReply::ProxyNotFoundError,
         "Proxy proxy not found"},
        {CURLE_RECV_ERROR, "", 104, 0, 0, QNetworkReply::RemoteHostClosedError,
         "Connection closed"},
        {CURLE_SEND_ERROR, "", 32, 0, 0, QNetworkReply::RemoteHostClosedError, "Connection closed"},
        {CURLE_PARTIAL_FILE, "", 0, 0, 0, QNetworkReply::RemoteHostClosedError,
         "Connection closed"},
        {CURLE_GOT_NOTHING, "", 0, 0, 0, QNetworkReply::RemoteHostClosedError, "Connection closed"},
        {CURLE_OPERATION_TIMEDOUT, "", 0, 0, 0, QNetworkReply::TimeoutError, "Operation timed out"},
        {CURLE_ABORTED_BY_CALLBACK, "", 0, 0, 0, QNetworkReply::OperationCanceledError,
         "Operation canceled"},
        {CURLE_PEER_FAILED_VERIFICATION, "", 0, 0, 0, QNetworkReply::SslHandshakeFailedError,
         "SSL handshake failed"},
        {CURLE_SSL_CONNECT_ERROR, "", 0, 0, 0, QNetworkReply::SslHandshakeFailedError,
         "SSL handshake failed"},
        {CURLE_READ_ERROR, "", 0, 0, 0, QNetworkReply::UnknownNetworkError,
         "Error reading from the file being sent"},
        {CURLE_UNSUPPORTED_PROTOCOL, "", 0, 0, 0, QNetworkReply::ProtocolUnknownError,
         "Protocol is unknown"},
        {CURLE_WEIRD_SERVER_REPLY, "", 0, 0, 0, QNetworkReply::ProtocolFailure, "curl says"},
        // The HTTP proxy's answers to CONNECT.
        {CURLE_RECV_ERROR, "proxy", 0, 407, 0, QNetworkReply::ProxyAuthenticationRequiredError,
         "Proxy requires authentication"},
        {CURLE_PROXY, "proxy", 0, 407, 0, QNetworkReply::ProxyAuthenticationRequiredError,
         "Proxy requires authentication"},
        {CURLE_PROXY, "proxy", 0, 403, 0, QNetworkReply::ProxyConnectionRefusedError,
         "Proxy denied connection (status 403)"},
        {CURLE_PROXY, "proxy", 0, 404, 0, QNetworkReply::HostNotFoundError,
         "Host server.test not found"},
        // The SOCKS proxy's.
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_USER_REJECTED,
         QNetworkReply::ProxyAuthenticationRequiredError, "Proxy requires authentication"},
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_NO_AUTH,
         QNetworkReply::ProxyAuthenticationRequiredError, "Proxy requires authentication"},
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_REPLY_CONNECTION_REFUSED,
         QNetworkReply::ConnectionRefusedError, "Connection refused"},
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_REPLY_HOST_UNREACHABLE,
         QNetworkReply::HostNotFoundError, "Host server.test not found"},
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_CLOSED, QNetworkReply::ProxyConnectionClosedError,
         "Proxy connection closed prematurely"},
        {CURLE_PROXY, "proxy", 0, 0, CURLPX_BAD_VERSION, QNetworkReply::UnknownProxyError,
         "curl says"},
    };
    for (const auto& c : cases) {
        CurlResult result;
        result.code = c.code;
        result.host = QStringLiteral("server.test");
        result.proxyHost = QString::fromLatin1(c.proxy);
        result.osError = c.osError;
        result.connectStatus = c.connectStatus;
        result.proxyError = c.proxyError;
        // Set for each row, so the test also shows that curl's own words appear only where the
        // table expects them, as for CURLE_WEIRD_SERVER_REPLY.
        result.detail = QStringLiteral("curl says");
        const NetworkFailure failure = curlFailure(result);
        // Several rows share CURLE_PROXY, so the message adds the CONNECT status to tell them
        // apart.
        EXPECT_EQ(failure.code, c.expected) << c.code << " " << c.connectStatus;
        EXPECT_EQ(failure.text, QString::fromLatin1(c.text)) << c.code;
    }
}

TEST(CurlFailureTest, CertificateVerificationResults)
{
    // The numbers are OpenSSL's verification results; 0 means verified and gives an empty list.
    EXPECT_TRUE(certificateErrors(0).isEmpty());
    EXPECT_EQ(certificateErrors(18), QList<QSslError::SslError>{QSslError::SelfSignedCertificate});
    EXPECT_EQ(certificateErrors(20),
              QList<QSslError::SslError>{QSslError::UnableToGetLocalIssuerCertificate});
    EXPECT_EQ(certificateErrors(10), QList<QSslError::SslError>{QSslError::CertificateExpired});
    EXPECT_EQ(certificateErrors(62), QList<QSslError::SslError>{QSslError::HostNameMismatch});
    // An unknown result must still give an error, as an empty list would look like a verified
    // certificate.
    EXPECT_EQ(certificateErrors(9999), QList<QSslError::SslError>{QSslError::UnspecifiedError});
}

TEST(TransferTimeoutsTest, OptionsChangeTheDefaultsOnlyWithWholeSeconds)
{
    // Values from 0 to 86400, the seconds of a day, are taken. Anything else, such as 86401, a
    // sign, a fraction, a leading blank or a number too large, leaves the default of 30 or 60 and
    // is not moved to the nearest limit.
    const struct
    {
        // Option names count in any case; a name that is not a timeout option changes nothing.
        QMap<QString, QString> options;
        int connect;
        int idle;
    } cases[] = {
        {{}, 30, 60},
        {{{"Fmx-Connect-Timeout", "5"}, {"Fmx-Idle-Timeout", "7"}}, 5, 7},
        {{{"fmx-idle-timeout", "0"}}, 30, 0},
        {{{"FMX-CONNECT-TIMEOUT", "86400"}}, 86400, 60},
        {{{"Fmx-Connect-Timeout", "86401"}}, 30, 60},
        {{{"Fmx-Idle-Timeout", "-1"}}, 30, 60},
        {{{"Fmx-Idle-Timeout", "1.5"}}, 30, 60},
        {{{"Fmx-Idle-Timeout", " 5"}}, 30, 60},
        {{{"Fmx-Idle-Timeout", "\xd9\xa5"}}, 30, 60},
        {{{"Fmx-Idle-Timeout", ""}}, 30, 60},
        {{{"Fmx-Idle-Timeout", "99999999999999999999"}}, 30, 60},
        {{{"X-Other", "5"}}, 30, 60},
    };
    for (const auto& c : cases) {
        const TransferTimeouts timeouts = transferTimeouts(c.options);
        EXPECT_EQ(timeouts.connect, c.connect);
        EXPECT_EQ(timeouts.idle, c.idle);
        // The timeouts travel on the request, so what is read back from it must equal what was
        // set, including an idle time of 0.
        QNetworkRequest request;
        setTransferTimeouts(request, timeouts);
        EXPECT_EQ(requestTimeouts(request).connect, c.connect);
        EXPECT_EQ(requestTimeouts(request).idle, c.idle);
    }
    // A request on which nothing was set reads as the default, not as 0.
    EXPECT_EQ(requestTimeouts(QNetworkRequest()).idle, 60);
    EXPECT_TRUE(isTimeoutOption("fmx-idle-timeout"));
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(isTimeoutOption("Fmx-Idle-Timeout2"));
}
