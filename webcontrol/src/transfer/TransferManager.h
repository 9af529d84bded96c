// The control's network access: every http and https transfer is carried by libcurl, behind the
// network library's interface, so that the control sees the replies it knows. libcurl is opened
// by the first such transfer; without it, transfers fail and the rest of the control works on.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

namespace framix::transfer {

class CurlLibrary;
class CurlMulti;

class TransferManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using CurlOpener = const CurlLibrary& (*)();

    explicit TransferManager(QObject* parent = nullptr);
    // Opens libcurl with `openCurl` instead of taking the system's.
    explicit TransferManager(CurlOpener openCurl, QObject* parent = nullptr);
    ~TransferManager() override;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    QByteArray trustedAuthorities();
    CurlMulti* multi();

    CurlOpener openCurl_;
    CurlMulti* multi_ = nullptr;
    QString curlUnavailable_;
    QList<QSslCertificate> authorities_;
    QByteArray authoritiesPem_;
};

}  // namespace framix::transfer
