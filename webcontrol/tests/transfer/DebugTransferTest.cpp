// FMX_DEBUG: the last transfer result or error lands in /tmp/fmxresult.xml.
#include <QFile>

#include "TransferFixture.h"

namespace {

const QString resultFile = QStringLiteral("/tmp/fmxresult.xml");

class DebugTransfer : public TransferFixture
{
protected:
    void SetUp() override
    {
        qputenv("FMX_DEBUG", "1");
        QFile::remove(resultFile);
        TransferFixture::SetUp();
        server = startServer({QStringLiteral("http")});
        ASSERT_TRUE(server);
    }

    void TearDown() override
    {
        TransferFixture::TearDown();
        qunsetenv("FMX_DEBUG");
        QFile::remove(resultFile);
    }

    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(path);
    }

    std::unique_ptr<ServerProcess> server;
};

TEST_F(DebugTransfer, ResultFileHoldsTheLastResultOrError)
{
    ajax(QStringLiteral("GET"), url(QStringLiteral("/text")));
    ASSERT_EQ(waitForLog(1).size(), 1);
    EXPECT_EQ(fileContents(resultFile), "hello caf\xc3\xa9");

    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), url(QStringLiteral("/missing")));
    const QStringList entries = waitForLog(2);
    ASSERT_EQ(entries.size(), 2);
    // The failure's finishing step comes last and writes its (empty) text over the error.
    EXPECT_EQ(fileContents(resultFile), "");

    // A refused storage transfer ends with its error alone.
    js(QStringLiteral("log = []"));
    ajax(QStringLiteral("GET"), QStringLiteral("/sync"), QStringLiteral("service_key=k"));
    const QStringList refused = waitForLog(1);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(QStringLiteral("error:") + QString::fromUtf8(fileContents(resultFile)), refused[0]);
}

}  // namespace
