// Storage transfers against a WebDAV server nobody on this project wrote, each started by the
// test, reached straight or through a proxy nobody here wrote either: the parameter picks the
// server (webdavName) and the route (routeName).
#pragma once

#include <tuple>

#include "TransferFixture.h"

class SyncServerFixture : public TransferFixture,
                          public ::testing::WithParamInterface<std::tuple<int, int>>
{
public:
    static const char* routeName(int route);
    static std::string caseName(const ::testing::TestParamInfo<ParamType>& info);

protected:
    void SetUp() override;
    // Whether the server is to speak TLS; the authority of its certificate is then trusted.
    virtual bool secure() const { return false; }

    // The page's storage request of `method`, once `entries` log entries have come (or ten
    // seconds have passed). A listing asks for one level and the properties it reads.
    QStringList run(const QString& method, const QString& path, const QString& name,
                    const QString& service = QString(), int entries = 1);
    // What a page makes of a listing entry of the log: names, sizes and dates, sorted.
    QString pageListing(const QString& replyEntry);
    // The base URL of a server of the test on `port`: through a proxy under a name only the
    // proxy resolves, as loopback addresses never go through one.
    QString serviceUrl(quint16 port, bool tls) const;
    bool proxied() const { return proxy != nullptr; }

    QString local(const QString& path) const { return root + QStringLiteral("/k1/") + path; }
    QString remote(const QString& path) const
    {
        return webdavRoot() + QStringLiteral("/userdata/k1/") + path;
    }

    QString root;
    QString host;
    std::unique_ptr<ServerProcess> dav;
    std::unique_ptr<ServerProcess> proxy;
};
