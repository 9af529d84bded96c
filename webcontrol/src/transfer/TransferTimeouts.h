// How long a transfer may take to connect, and how long it may stay without a byte moving either
// way. A page sets either per request with a header option that the control keeps for itself.
#pragma once

#include <QMap>
#include <QNetworkRequest>
#include <QString>

namespace framix::transfer {

struct TransferTimeouts
{
    // Seconds; 0 means no limit.
    int connect = 30;
    int idle = 60;
};

// The header options, matched without regard to case; their values are whole seconds.
extern const char connectTimeoutOption[];
extern const char idleTimeoutOption[];

bool isTimeoutOption(const QString& name);

// The defaults, changed by the options whose values are whole numbers of seconds from 0 to a day;
// other values leave the default.
TransferTimeouts transferTimeouts(const QMap<QString, QString>& headerOptions);

// Carried on a request from the control to its network manager.
void setTransferTimeouts(QNetworkRequest& request, const TransferTimeouts& timeouts);
TransferTimeouts requestTimeouts(const QNetworkRequest& request);

}  // namespace framix::transfer
