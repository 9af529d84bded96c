// The request line and headers of a request sent on a connection of its own, as the network
// library would write them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace framix::transfer {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// The head of a request with a body of `contentLength` bytes (none when negative), closing the
// connection after the answer. The caller's headers go out as given, but those that frame the
// message (Content-Length, Transfer-Encoding, Connection) are this function's: a second length
// would let the server read the body as another request. A Host of the caller's replaces the one
// made from the URL. A header that would break its line (a name that is not a token, CR, LF or NUL)
// is left out.
QByteArray requestHead(const QByteArray& method, const QUrl& url, const HeaderList& headers,
                       qint64 contentLength);

}  // namespace framix::transfer
