// The control's network access: every http and https transfer is carried by libcurl, behind the
// network library's interface, so that the control sees the replies it knows.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>

namespace framix::transfer {

class CurlMulti;

class TransferManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit TransferManager(QObject* parent = nullptr);
    ~TransferManager() override;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    QByteArray trustedAuthorities();

    CurlMulti* multi_;
    QList<QSslCertificate> authorities_;
    QByteArray authoritiesPem_;
};

}  // namespace framix::transfer
