/*
 * Runs storage requests from a page against one WebDAV server over one route, both picked by the
 * test parameter. SetUp starts the server, then the route's proxy if it has one, and loads the
 * listing script into the page. After that, run sends one request and returns the page's log
 * entries, and pageListing has the script turn a PROPFIND entry into sorted lines. Both need SetUp
 * to have finished, since it fills in the default host and defines the script function.
 */
#include "SyncServerFixture.h"

#include <QDir>
#include <QFile>

namespace {

// What a page does with a listing: names decoded from the hrefs, sizes and dates as numbers.
const char* const listingScript = R"(
function listing(xml) {
  var doc = new DOMParser().parseFromString(xml, 'text/xml');
  if (doc.getElementsByTagName('parsererror').length) return 'not well-formed';
  var out = [];
  var responses = doc.getElementsByTagNameNS('DAV:', 'response');
  for (var i = 0; i < responses.length; ++i) {
    var r = responses[i];
    var href = r.getElementsByTagNameNS('DAV:', 'href')[0].textContent;
    var parts = href.replace(/\/$/, '').split('/');
    var name = decodeURIComponent(parts[parts.length - 1]);
    if (r.getElementsByTagNameNS('DAV:', 'collection').length) {
      out.push(name + '/');
      continue;
    }
    var size = r.getElementsByTagNameNS('DAV:', 'getcontentlength')[0].textContent;
    var modified = r.getElementsByTagNameNS('DAV:', 'getlastmodified')[0].textContent;
    out.push(name + '|' + size + '|' + new Date(modified).toISOString());
  }
  return out.sort().join('\n');
}
)";

}  // namespace

const char* SyncServerFixture::routeName(int route)
{
    return routes[route].name;
}

// GoogleTest accepts only letters, digits and underscores here and needs each name to be unique,
// so the server's name and the route's are joined by an underscore.
std::string SyncServerFixture::caseName(const ::testing::TestParamInfo<ParamType>& info)
{
    return std::string(webdavName(std::get<0>(info.param))) + '_' +
           routeName(std::get<1>(info.param));
}

void SyncServerFixture::SetUp()
{
    TransferFixture::SetUp();
    root = storageRoot();
    ASSERT_FALSE(root.isEmpty());
    const int server = std::get<0>(GetParam());
    // The certificates must exist before the server starts with TLS. The ssl folder is relative to
    // the current directory, and QFile::copy does not overwrite, so no ca.pem may be there yet.
    if (secure()) {
        ASSERT_TRUE(makeCertificates());
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("ssl")));
        ASSERT_TRUE(
            QFile::copy(work.path() + QStringLiteral("/ca.pem"), QStringLiteral("ssl/ca.pem")));
    }
    dav = startWebdav(static_cast<Webdav>(server), secure());
    ASSERT_TRUE(dav) << webdavName(server);
    const Route& route = routes[std::get<1>(GetParam())];
    // A route without a type goes straight to the server, and no proxy is started for it.
    if (route.type) {
        proxy = startProxy(route.proxy, QString::fromLatin1(route.user),
                           QString::fromLatin1(route.password));
        ASSERT_TRUE(proxy) << route.name;
        useProxy(route.type, proxy->port(), route.user, route.password);
    }
    host = serviceUrl(dav->port(), secure());
    js(QString::fromLatin1(listingScript));
}

QStringList SyncServerFixture::run(const QString& method, const QString& path, const QString& name,
                                   const QString& service, int entries)
{
    // Emptied first so that the wait below counts only this request's entries, as a test may call
    // run several times.
    js(QStringLiteral("log = []"));
    // A listing of one level, as a page asks for it: Apache refuses an unbounded one, and a
    // removal with this header.
    js(method == QLatin1String("PROPFIND") ? QStringLiteral("fmx.ajaxOption('header', 'Depth: 1')")
                                           : QStringLiteral("fmx.ajaxOption('clear', '')"));
    // An empty service means the server from SetUp; a test passes its own to go through another
    // one first, such as a redirecting front.
    const QString form =
        formLine({{QStringLiteral("service_host"), service.isEmpty() ? host : service},
                  {QStringLiteral("service_key"), QStringLiteral("k1")},
                  {QStringLiteral("resource_path"), path},
                  {QStringLiteral("resource_name"), name}});
    // A listing asks for the properties it reads, in a body after the form line.
    const QString body = method == QLatin1String("PROPFIND")
                             ? QStringLiteral(
                                   "\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?><propfind "
                                   "xmlns=\"DAV:\"><prop><getcontentlength/><getlastmodified/>"
                                   "<resourcetype/></prop></propfind>")
                             : QString();
    ajax(method, QStringLiteral("/sync"), form + body);
    return waitForLog(entries);
}

QString SyncServerFixture::pageListing(const QString& replyEntry)
{
    // Skips the eight characters of "success:", so the script gets the bare XML.
    return js(QStringLiteral("listing(%1)").arg(jsString(replyEntry.mid(8)))).toString();
}

QString SyncServerFixture::serviceUrl(quint16 port, bool tls) const
{
    return QStringLiteral("%1://%2:%3")
        .arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
             proxied() ? QStringLiteral("far.example") : QStringLiteral("127.0.0.1"))
        .arg(port);
}
