// The control's network access: the library's, except for storage downloads and uploads of a file
// that go straight to the server, which the control carries itself (see DirectReply).
#pragma once

#include <QNetworkAccessManager>

namespace framix::transfer {

class TransferManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;
};

}  // namespace framix::transfer
