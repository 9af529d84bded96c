// The error codes and texts a page sees for a failed transfer: the network library's codes, with
// libcurl's results mapped onto them, so that every failure keeps the code pages rely on.
#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QString>
#include <QUrl>

namespace framix::transfer {

struct NetworkFailure
{
    QNetworkReply::NetworkError code;
    QString text;
};

// For a final status of 400 and above.
QNetworkReply::NetworkError networkErrorForStatus(int status);
QString statusErrorText(const QUrl& url, int status, const QByteArray& reason);

// What curl told of a transfer that failed.
struct CurlResult
{
    CURLcode code = CURLE_OK;
    QString host;            // of the server asked for
    QString proxyHost;       // empty without a proxy
    long osError = 0;        // CURLINFO_OS_ERRNO
    long connectStatus = 0;  // the HTTP proxy's answer to CONNECT, 0 when there was none
    long proxyError = 0;     // CURLINFO_PROXY_ERROR
    QString detail;          // curl's own error text
};

NetworkFailure curlFailure(const CurlResult& result);

// Whether the result is a failed certificate check or handshake.
bool isTlsFailure(CURLcode code);

// The network library's certificate errors for an OpenSSL verification result (X509_V_ERR_*);
// empty for 0.
QList<QSslError::SslError> certificateErrors(long verifyResult);

}  // namespace framix::transfer
