// A control on a page whose script records what fmx delivers, with the loopback servers the
// transfers talk to: each one a real process on 127.0.0.1, stopped when the test ends.
#pragma once

#include "ControlFixture.h"
#include "TransferServers.h"

class TransferFixture : public ControlFixture, public TransferServers
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes ca.pem and server.pem/server.key, made by openssl, into the work folder; the
    // certificate names 127.0.0.1 and far.example.
    bool makeCertificates();

    void ajax(const QString& method, const QString& url, const QString& data = QString());
    // The form line of a request: each name with its value percent-encoded, joined by "&".
    static QString formLine(const QList<QPair<QString, QString>>& parameters);
    // Runs the event loop until the script has recorded count entries (at most ten seconds).
    QStringList waitForLog(int count);
    // The storage root of the control ("DataLocation").
    QString storageRoot();

private:
    QString previousCurrent_;
};
