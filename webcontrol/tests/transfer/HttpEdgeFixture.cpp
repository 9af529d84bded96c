/*
 * Starts the Python edge server on loopback before a test and supplies the addresses, script calls
 * and error lookups that the test bodies build on. SetUp fills edges with a plain HTTP server, and
 * a test that needs TLS starts a second one itself. The helpers reach the page through js() and
 * read the log array it keeps there.
 */
#include "HttpEdgeFixture.h"

#include <QDir>
#include <QFile>

void HttpEdgeFixture::SetUp()
{
    TransferFixture::SetUp();
    edges = startEdges();
    ASSERT_TRUE(edges);
}

std::unique_ptr<ServerProcess> HttpEdgeFixture::startEdges(const QString& mode)
{
    QStringList arguments{QStringLiteral(HTTP_EDGES), mode};
    if (mode == QLatin1String("https"))
        arguments << work.path() + QStringLiteral("/server.pem")
                  << work.path() + QStringLiteral("/server.key");
    auto server = std::make_unique<ServerProcess>();
    // A failed start comes back as a null pointer, so callers check it before using the server.
    if (!server->start(QStringLiteral("/usr/bin/python3"), arguments))
        return nullptr;
    return server;
}

QString HttpEdgeFixture::url(const ServerProcess& server, const QString& pathAndQuery,
                             const QString& scheme)
{
    return QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(server.port()).arg(pathAndQuery);
}

QString HttpEdgeFixture::option(const QString& kind, const QString& data)
{
    return js(QStringLiteral("fmx.ajaxOption(%1, %2)").arg(jsString(kind), jsString(data)))
        .toString();
}

void HttpEdgeFixture::trustTheAuthority()
{
    // QFile::copy does not overwrite, so a second call in the same current folder fails.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("ssl")));
    ASSERT_TRUE(QFile::copy(work.path() + QStringLiteral("/ca.pem"), QStringLiteral("ssl/ca.pem")));
}

QVariantMap HttpEdgeFixture::parsedError(int index)
{
    // An index past the end of the log gives '' and so the "not an error" result. substring(6)
    // drops the six characters of "error:" before parsing.
    return js(QStringLiteral("(function() {"
                             "  var entry = log[%1] || '';"
                             "  if (entry.indexOf('error:') !== 0) return {thrown: 'not an error'};"
                             "  try {"
                             "    var o = JSON.parse(entry.substring(6));"
                             "    var r = {keys: Object.keys(o).join(',')};"
                             "    for (var k in o) r[k] = o[k];"
                             "    return r;"
                             "  } catch (e) { return {thrown: String(e)}; }"
                             "})()")
                  .arg(index))
        .toMap();
}
