#include "transfer/HttpRequestHead.h"

#include <cstring>

namespace framix::transfer {

namespace {

// A name that is not a token, or a value that could end its line, would put lines of its own
// into the request.
bool isSafeHeader(const QByteArray& name, const QByteArray& value)
{
    if (name.isEmpty())
        return false;
    for (char c : name) {
        if (c <= ' ' || c >= 127 || std::strchr("\"(),/:;<=>?@[\\]{}", c))
            return false;
    }
    return !value.contains('\r') && !value.contains('\n') && !value.contains('\0');
}

bool isFramingHeader(const QByteArray& name)
{
    for (const char* framing : {"Content-Length", "Transfer-Encoding", "Connection"}) {
        if (qstricmp(name.constData(), framing) == 0)
            return true;
    }
    return false;
}

QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return host;
}

}  // namespace

QByteArray requestHead(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                       qint64 contentLength)
{
    // The target as the network library writes it: no fragment, no credentials, "." and ".."
    // resolved, "/" for an empty path.
    QUrl target = url;
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                                     QUrl::FullyEncoded | QUrl::RemoveScheme |
                                     QUrl::RemoveAuthority;
    if (target.path().isEmpty())
        target.setPath(QStringLiteral("/"));
    else
        format |= QUrl::NormalizePathSegments;

    QByteArray head = method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\n";
    bool hostGiven = false;
    for (const auto& header : headers) {
        if (isFramingHeader(header.first) || !isSafeHeader(header.first, header.second))
            continue;
        hostGiven = hostGiven || qstricmp(header.first.constData(), "Host") == 0;
        head += header.first + ": " + header.second + "\r\n";
    }
    if (!hostGiven)
        head += "Host: " + hostHeader(url) + "\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

}  // namespace framix::transfer
