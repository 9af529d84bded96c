// The page's file members, createPDF, "tavesk" links and the storage transfers held against the
// host's grants, called from a real page in a real view on real files.
#include <sys/stat.h>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTimer>
#include <QUrl>
#include <cstdlib>

#include "ControlFixture.h"
#include "OutputTools.h"

namespace {

// Every entry below a folder (links as themselves) with what it holds, to show nothing changed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray content = info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                             : info.isDir()   ? QByteArray("folder")
                                              : QByteArray("other");
        QFile file(path);
        if (!info.isSymLink() && info.isFile() && file.open(QIODevice::ReadOnly))
            content = file.readAll();
        entries.insert(path, content);
    }
    return entries;
}

class FilesControl : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_TRUE(work.isValid());
        root = QDir(work.path()).canonicalPath();
        qputenv("XDG_DATA_HOME", at("xdg").toUtf8());
        const struct
        {
            const char* variable;
            const char* folder;
        } overrides[] = {{"TAVESK_DOCUMENTS_LOCATION", "docs"},
                         {"TAVESK_PICTURES_LOCATION", "pics"},
                         {"TAVESK_PUBLICATIONS_LOCATION", "pubs"}};
        for (const auto& o : overrides) {
            ASSERT_TRUE(QDir().mkpath(at(o.folder)));
            qputenv(o.variable, at(o.folder).toUtf8());
        }
        ASSERT_TRUE(QDir().mkpath(at("outside")));
        ASSERT_TRUE(QDir().mkpath(at("explicit")));
        ASSERT_TRUE(QDir().mkpath(at("docs/sub")));
        put(at("outside/secret.txt"), "secret");
        put(at("pics/photo.txt"), "picture");
        ASSERT_NE(createControl(), nullptr);
        ASSERT_TRUE(fillAndWait());
        storage = fmx->storageLocation(QStringLiteral("DataLocation"));
        ASSERT_TRUE(storage.startsWith(root)) << storage.toStdString();
        ASSERT_TRUE(QDir().mkpath(storage));
        database = storage + QStringLiteral("/documents.sqlite");
        put(database, "host data");
        grant(QString(), QString());
    }

    void TearDown() override
    {
        for (const char* name : {"pagereaddirs", "pagewritedirs", "pageprivatepaths"})
            kadro::Option::unset(name);
        for (const char* name : {"XDG_DATA_HOME", "TAVESK_DOCUMENTS_LOCATION",
                                 "TAVESK_PICTURES_LOCATION", "TAVESK_PUBLICATIONS_LOCATION"})
            qunsetenv(name);
        ControlFixture::TearDown();
    }

    // The host's grants; the database is always the host's own.
    void grant(const QString& read, const QString& write)
    {
        kadro::Option::set("pagereaddirs", read.toUtf8().constData());
        kadro::Option::set("pagewritedirs", write.toUtf8().constData());
        kadro::Option::set("pageprivatepaths", database.toUtf8().constData());
    }

    QString at(const char* relative) const { return root + QLatin1Char('/') + relative; }

    static void put(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }

    // A member's JSON reply, as the page gets it.
    QJsonObject call(const QString& script)
    {
        const QString reply = js(script).toString();
        const QJsonDocument parsed = QJsonDocument::fromJson(reply.toUtf8());
        EXPECT_TRUE(parsed.isObject()) << script.toStdString() << " -> " << reply.toStdString();
        return parsed.object();
    }

    QTemporaryDir work;
    QString root;
    QString storage;
    QString database;
};

using FileAttacks = FilesControl;

TEST_F(FileAttacks, EachIsRefusedWithNothingTouched)
{
    const QString docs = at("docs");
    ASSERT_TRUE(QFile::link(at("outside"), docs + QStringLiteral("/out")));
    ASSERT_TRUE(QFile::link(database, docs + QStringLiteral("/db")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(docs + QStringLiteral("/fifo")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(storage, storage + QStringLiteral("/loop")));
    const QString narrowRead = QStringLiteral("pictures");
    const QString narrowWrite = QStringLiteral("documents;storage");
    const QString big = QStringLiteral("new Array(65 * 1024 * 1024 + 1).join('x')");

    const struct
    {
        bool narrow;
        QString script;
        const char* error;  // the reply's "error", or the literal reply when it is not JSON
        const char* line;   // what standard error says
    } cases[] = {
        {false, QStringLiteral("fmx.writeTextFile(%1, 'x', false)").arg(jsString(database)),
         "not granted", "private to the host (pageprivatepaths)"},
        {false, QStringLiteral("fmx.readBinaryFile(%1)").arg(jsString(database)), "not granted",
         "(pageprivatepaths)"},
        {true, QStringLiteral("fmx.readTextFile(%1)").arg(jsString(docs + "/db")), "not granted",
         "(pageprivatepaths)"},
        {false, QStringLiteral("fmx.createPDF(%1, '0,0,10,10', '')").arg(jsString(database)),
         "false", "(pageprivatepaths)"},
        {true,
         QStringLiteral("fmx.createPDF(%1, '0,0,10,10', '')").arg(jsString(at("outside/x.pdf"))),
         "false", "granted for writing (pagewritedirs)"},
        {true,
         QStringLiteral("fmx.writeTextFile(%1, 'x', false)")
             .arg(jsString(docs + "/../outside/secret.txt")),
         "bad path", "\"..\" piece"},
        {true,
         QStringLiteral("fmx.writeTextFile(%1, 'x', false)")
             .arg(jsString(docs + "/%2e%2e/outside/secret.txt")),
         "bad path", "\"..\" piece"},
        {true, QStringLiteral("fmx.readTextFile(%1)").arg(jsString(docs + "/out/secret.txt")),
         "not granted", "granted for reading (pagereaddirs)"},
        {true,
         QStringLiteral("fmx.writeTextFile(%1, 'x', false)")
             .arg(jsString(docs + "/out/secret.txt")),
         "not granted", "granted for writing (pagewritedirs)"},
        {true, QStringLiteral("fmx.removeFile(%1)").arg(jsString(docs + "/out/secret.txt")),
         "not granted", "(pagewritedirs)"},
        {true, QStringLiteral("fmx.listFolder(%1)").arg(jsString(docs + "/out")), "not granted",
         "(pagereaddirs)"},
        {true, QStringLiteral("fmx.readTextFile(%1)").arg(jsString(docs + "/fifo")), "not a file",
         ""},
        {true, QStringLiteral("fmx.writeTextFile(%1, 'x', true)").arg(jsString(docs + "/fifo")),
         "not a file", ""},
        {false, QStringLiteral("fmx.readBinaryFile('/dev/zero')"), "not a file", ""},
        {false, QStringLiteral("fmx.writeBinaryFile('/dev/null', 'eA==', false)"), "not a file",
         ""},
        {true, QStringLiteral("fmx.readBinaryFile('/dev/zero')"), "not granted", "(pagereaddirs)"},
        {true, QStringLiteral("fmx.writeTextFile(%1, 'x', false)").arg(jsString(docs + "/sub")),
         "not a file", ""},
        {true, QStringLiteral("fmx.removeFile(%1)").arg(jsString(docs + "/sub")), "not a file", ""},
        {true,
         QStringLiteral("fmx.writeTextFile(%1 + '/a\\u0000.txt', 'x', false)").arg(jsString(docs)),
         "bad path", "zero byte"},
        {true,
         QStringLiteral("fmx.writeTextFile(%1 + '/a\\r\\n.txt', 'x', false)").arg(jsString(docs)),
         "bad path", "line break"},
        {true,
         QStringLiteral("fmx.writeTextFile(%1, %2, false)").arg(jsString(docs + "/big.txt"), big),
         "too large", ""},
        {true, QStringLiteral("fmx.makeFolder(%1)").arg(jsString(at("outside/new"))), "not granted",
         "(pagewritedirs)"},
        {true,
         QStringLiteral("fmx.copyToStorage(%1, 'k/secret.txt')")
             .arg(jsString(at("outside/secret.txt"))),
         "not granted", "(pagereaddirs)"},
        {true,
         QStringLiteral("fmx.copyFromStorage('../documents.sqlite', %1)")
             .arg(jsString(docs + "/stolen")),
         "bad path", "\"..\" piece"},
        {true,
         QStringLiteral("fmx.copyFromStorage('documents.sqlite', %1)")
             .arg(jsString(docs + "/stolen")),
         "not granted", "(pageprivatepaths)"},
        {true,
         QStringLiteral("fmx.copyToStorage(%1, 'documents.sqlite')")
             .arg(jsString(at("pics/photo.txt"))),
         "not granted", "(pageprivatepaths)"},
        {true, QStringLiteral("fmx.openUrlInBrowser('tavesk:/documents/out/secret.txt')"),
         "url cannot be opened", "(pagereaddirs)"},
        // A link inside the storage folder that leads back to it reaches the host's database.
        {true,
         QStringLiteral("fmx.ajax('GET', '/sync', 'service_host=http://127.0.0.1:9&"
                        "service_key=loop&resource_name=documents.sqlite', '')"),
         "", "documents.sqlite: private to the host (pageprivatepaths)"},
    };
    const QMap<QString, QByteArray> before = snapshot(root);
    for (const auto& c : cases) {
        if (c.narrow)
            grant(narrowRead, narrowWrite);
        else
            grant(QString(), QString());
        outputtest::StderrCapture errors;
        const QString reply = js(c.script).toString();
        const QJsonObject parsed = QJsonDocument::fromJson(reply.toUtf8()).object();
        const QString error = parsed.isEmpty() ? reply : parsed.value("error").toString();
        EXPECT_EQ(error, QLatin1String(c.error)) << c.script.toStdString();
        const QString line = QString::fromUtf8(errors.text());
        EXPECT_TRUE(line.contains(QLatin1String(c.line)))
            << c.script.toStdString() << ": " << line.toStdString();
        EXPECT_EQ(snapshot(root), before) << c.script.toStdString();
    }
}

TEST_F(FileAttacks, StorageTransfersNeedTheStorageGrant)
{
    const QString form = QStringLiteral("service_host=localhost&service_key=k1");
    js(QStringLiteral("log = []"));
    grant(QStringLiteral("documents"), QStringLiteral("documents"));
    {
        outputtest::StderrCapture errors;
        js(QStringLiteral("fmx.ajax('PROPFIND', '/sync', '%1', '')").arg(form));
        drain();
        EXPECT_TRUE(QString::fromUtf8(errors.text())
                        .contains(storage + QStringLiteral("/k1: outside the folders granted for "
                                                           "writing (pagewritedirs)")));
    }
    EXPECT_FALSE(QFileInfo::exists(storage + QStringLiteral("/k1")));
    ASSERT_FALSE(log().isEmpty());
    EXPECT_TRUE(log().first().contains(QStringLiteral("service_key bad format")))
        << log().first().toStdString();

    grant(QStringLiteral("documents"), QStringLiteral("storage"));
    js(QStringLiteral("log = []"));
    js(QStringLiteral("fmx.ajax('PROPFIND', '/sync', '%1', '')").arg(form));
    drain();
    EXPECT_TRUE(QFileInfo(storage + QStringLiteral("/k1")).isDir());
    ASSERT_FALSE(log().isEmpty());
    EXPECT_TRUE(log().first().startsWith(QStringLiteral("success:<?xml")))
        << log().first().toStdString();
}

using GrantedFiles = FilesControl;

TEST_F(GrantedFiles, EveryMemberWorksOnEveryKindOfWriteGrant)
{
    grant(QStringLiteral("none"),
          QStringLiteral("documents;publications;storage;") + at("explicit"));
    js(
        QStringLiteral("var every = ''; for (var i = 0; i < 256; ++i) every += "
                       "String.fromCharCode(i); var everyBase64 = btoa(every);"));
    // Quotes, a line break, non-ASCII letters, a character beyond 16 bits, a backslash, a zero
    // character and a line separator.
    const QString text = QString::fromUtf8(u8"Zeile \"eins\"\r\nłódź ✓ 𝄞 \\ '") + QChar(0) +
                         QStringLiteral("' ") + QChar(0x2028) + QStringLiteral(" end");
    js(QStringLiteral(R"(var sample = 'Zeile "eins"\r\nłódź ✓ 𝄞 \\ \'\u0000\' \u2028 end')"));
    ASSERT_EQ(js(QStringLiteral("sample")).toString(), text);
    for (const QString& folder : {at("docs"), at("pubs/new folder"), at("explicit"), storage}) {
        const QString name = folder + QStringLiteral("/ñame \"q\" 'x' #1%41.txt");
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(call(QStringLiteral("fmx.makeFolder(%1)").arg(jsString(folder))), QJsonObject());
        EXPECT_EQ(call(QStringLiteral("fmx.writeTextFile(%1, sample, false)").arg(jsString(name))),
                  QJsonObject());
        EXPECT_EQ(call(QStringLiteral("fmx.readTextFile(%1)").arg(jsString(name)))
                      .value("text")
                      .toString(),
                  text);
        EXPECT_EQ(call(QStringLiteral("fmx.writeTextFile(%1, '+more', true)").arg(jsString(name))),
                  QJsonObject());
        EXPECT_EQ(call(QStringLiteral("fmx.readTextFile(%1)").arg(jsString(name)))
                      .value("text")
                      .toString(),
                  text + QStringLiteral("+more"));

        const QString bytes = folder + QStringLiteral("/every.bin");
        EXPECT_EQ(
            call(
                QStringLiteral("fmx.writeBinaryFile(%1, everyBase64, false)").arg(jsString(bytes))),
            QJsonObject());
        EXPECT_EQ(
            call(QStringLiteral("fmx.writeBinaryFile(%1, everyBase64, true)").arg(jsString(bytes))),
            QJsonObject());
        EXPECT_TRUE(js(QStringLiteral("JSON.parse(fmx.readBinaryFile(%1)).base64 === "
                                      "btoa(every + every)")
                           .arg(jsString(bytes)))
                        .toBool());
        // Not UTF-8: as text it is refused rather than changed.
        EXPECT_EQ(call(QStringLiteral("fmx.readTextFile(%1)").arg(jsString(bytes)))
                      .value("error")
                      .toString(),
                  QStringLiteral("not text"));

        const QJsonObject listed = call(QStringLiteral("fmx.listFolder(%1)").arg(jsString(folder)));
        QStringList names;
        for (const QJsonValue entry : listed.value("entries").toArray())
            names << entry.toObject().value("name").toString();
        EXPECT_TRUE(names.contains(QStringLiteral("every.bin"))) << names.join(',').toStdString();
        EXPECT_TRUE(names.contains(QStringLiteral("ñame \"q\" 'x' #1%41.txt")));

        EXPECT_EQ(call(QStringLiteral("fmx.removeFile(%1)").arg(jsString(bytes))), QJsonObject());
        EXPECT_FALSE(QFileInfo::exists(bytes));
    }

    // Out to the storage folder under another name and back under a third.
    const QString source = at("docs/ñame \"q\" 'x' #1%41.txt");
    EXPECT_EQ(
        call(QStringLiteral("fmx.copyToStorage(%1, 'k1/dir/copy ü.txt')").arg(jsString(source))),
        QJsonObject());
    EXPECT_EQ(call(QStringLiteral("fmx.copyFromStorage('k1/dir/copy ü.txt', %1)")
                       .arg(jsString(at("explicit/back.txt")))),
              QJsonObject());
    QFile back(at("explicit/back.txt"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray copied = back.readAll();
    EXPECT_EQ(QString::fromUtf8(copied.constData(), copied.size()), text + QStringLiteral("+more"));
}

TEST_F(GrantedFiles, ReadGrantsReadOnlyAndPickedFoldersJoinTheGrant)
{
    grant(QStringLiteral("pictures"), QStringLiteral("picked"));
    const QString photo = at("pics/photo.txt");
    EXPECT_EQ(call(QStringLiteral("fmx.readTextFile(%1)").arg(jsString(photo))).value("text"),
              QStringLiteral("picture"));
    EXPECT_EQ(call(QStringLiteral("fmx.writeTextFile(%1, 'x', false)").arg(jsString(photo)))
                  .value("error"),
              QStringLiteral("not granted"));

    const QString chosen = at("explicit");
    const QString target = chosen + QStringLiteral("/picked.txt");
    EXPECT_EQ(call(QStringLiteral("fmx.writeTextFile(%1, 'x', false)").arg(jsString(target)))
                  .value("error"),
              QStringLiteral("not granted"));
    QTimer::singleShot(200, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->setDirectory(chosen);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(js(QStringLiteral("fmx.getDirectory('Pick', %1)").arg(jsString(root))).toString(),
              chosen);
    EXPECT_EQ(call(QStringLiteral("fmx.writeTextFile(%1, 'x', false)").arg(jsString(target))),
              QJsonObject());
    EXPECT_EQ(call(QStringLiteral("fmx.readTextFile(%1)").arg(jsString(target))).value("text"),
              QStringLiteral("x"));
}

TEST_F(GrantedFiles, CreatePdfWritesInsideTheWriteGrant)
{
    grant(QStringLiteral("none"), QStringLiteral("documents"));
    const QString pdf = at("docs/page \"1\".pdf");
    EXPECT_TRUE(
        js(QStringLiteral("fmx.createPDF(%1, '0,0,100,100', '')").arg(jsString(pdf))).toBool());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

}  // namespace
