// The web control: shows one application page and publishes itself to its script as "fmx".
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSslError>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdint>
#include <optional>

#include "FramixExport.h"
#include "kadroform/UserControl.h"
#include "request/RequestParsing.h"
#include "transfer/SyncRequest.h"

class QBuffer;
class QDir;
class QMetaMethod;
class QNetworkAccessManager;
class QNetworkRequest;
class BridgeObject;
class RequestEntry;
class QWidget;
class WebKitView;

namespace framix::transfer {
struct SyncParameters;
struct StorageLayout;
}  // namespace framix::transfer

namespace framix::files {
struct FileGrants;
struct PathCheck;
enum class Access;
}  // namespace framix::files

class FRAMIX_EXPORT Framix : public QObject, public UserControl
{
    Q_OBJECT

public:
    Framix(UserControlHandle* handle, QWidget* parent, const QByteArray& pageName);
    ~Framix() override;

    // UserControl
    void fillData() override;
    void message(const char* text) override;
    QWidget* widget() override;

    // Loads the page below the application's js folder into the view.
    void load();

    // Request bridge: the router and the request record.
    QByteArray route(const QByteArray& method, const QByteArray& url, const QByteArray& data,
                     const QByteArray& dataType);
    void syncControlHandle();
    void parseURL(const QByteArray& url);
    void parseData(const QByteArray& data);
    QByteArray urldecode(const QByteArray& text);
    QByteArray getParmsString();
    QByteArray getURLString();

    // Transfers.
    void remoteRequest(const QByteArray& method, const QByteArray& url, const QByteArray& data,
                       const QByteArray& dataType);
    void remoteSync(const QByteArray& method, const QByteArray& url, const QByteArray& data,
                    const QByteArray& dataType);
    void rmDirRecursive(const QDir& folder);

    // Clipboard request of the router.
    void createClipboardData();

signals:
    void ajaxError(QString response_data);
    void ajaxProgress(qlonglong bytes_received, qlonglong bytes_total);
    void ajaxSuccess(QString response_data);
    void controlMessage(QString response_data);
    void findInDocument();
    void findNextInDocument();
    void findPrevInDocument();
    void resetData();

public slots:
    void ajaxErrorDeferrer();
    void ajaxSuccessDeferrer();
    void alertTaskbar();
    void controlMessageDeferrer();
    bool createPDF(QString qsFilename, QString qsdata, QString qspage_config);
    void exportPDF();
    void findInDocumentKeyHandler();
    void findNextInDocumentKeyHandler();
    void findPrevInDocumentKeyHandler();
    void loadFinished();
    void print();
    void quitApplication();
    void remoteRequestError(QNetworkReply::NetworkError network_error);
    void remoteRequestFinished();
    void remoteRequestProgress(qlonglong bytes_received, qlonglong bytes_total);
    void remoteRequestReadyRead();
    void remoteSslErrors(QList<QSslError> ssl_errors);
    void remoteSyncFinished();
    void remoteSyncReadyRead();
    void resetDataDeferrer();
    void setup();
    // Spelled as the pages call it: a published name, not to be corrected.
    void syncronizeData(bool bState);
    bool toggleFullscreen();
    void zoomDefault();
    void zoomIn();
    void zoomOut();

public:
    Q_INVOKABLE QString ajax(QString qsajax_type, QString qsurl, QString qsdata,
                             QString qsdata_type);
    Q_INVOKABLE QString ajaxOption(QString qsdata_type, QString qsdata);
    Q_INVOKABLE QString currentLanguage();
    Q_INVOKABLE QString environmentValue(QString qs_environment_variable_name);
    Q_INVOKABLE QString getDirectory(QString qsTitle, QString qsFilename);
    Q_INVOKABLE QString getSpellcheckDictionaries();
    Q_INVOKABLE QString getSpellcheckGuesses(QString qsword);
    Q_INVOKABLE void highlightText(QString qsMessage);
    Q_INVOKABLE void ignoreSpellcheckWord(QString qsword);
    Q_INVOKABLE bool isVisible();
    Q_INVOKABLE void learnSpellcheckWord(QString qsword);
    Q_INVOKABLE QString openUrlInBrowser(QString qsurl);
    Q_INVOKABLE bool setSpellcheckDictionary(QString qsLanguage);
    Q_INVOKABLE bool spellcheckWord(QString qsword);
    Q_INVOKABLE QString storageLocation(QString qs_storage_location_name);
    // Files inside the folders the host grants its pages.
    Q_INVOKABLE QString listFolder(QString qsPath);
    Q_INVOKABLE QString readTextFile(QString qsPath);
    Q_INVOKABLE QString readBinaryFile(QString qsPath);
    Q_INVOKABLE QString writeTextFile(QString qsPath, QString qsText, bool bAppend);
    Q_INVOKABLE QString writeBinaryFile(QString qsPath, QString qsBase64, bool bAppend);
    Q_INVOKABLE QString makeFolder(QString qsPath);
    Q_INVOKABLE QString removeFile(QString qsPath);
    Q_INVOKABLE QString copyToStorage(QString qsPath, QString qsStorageName);
    Q_INVOKABLE QString copyFromStorage(QString qsStorageName, QString qsPath);

private:
    // Deferred delivery: each text waits in the queue of its kind until its deferrer runs from the
    // event loop, after the call that produced it has returned.
    void deferSuccess(const QString& text);
    void deferError(const QString& text);
    void deferControlMessage(const QString& text);
    void deferResetData();

    // The debug message and the error of a URL without controller or action.
    void reportIncompleteUrl();
    // The host request part of the router (the request record is filled by then).
    QByteArray routeToHost(kadro::Property& bound, const QByteArray& method, const QByteArray& url,
                           const QByteArray& data);
    void writeRequestDebugFiles(const QByteArray& reply, const QByteArray& url,
                                const QByteArray& data);

    QPointer<WebKitView> view;
    QByteArray pageName;
    QByteArray requestBody;
    bool pageLoaded = false;
    QByteArray initialPath;
    QByteArray controller;
    QByteArray action;
    QMap<QByteArray, QByteArray> parameters;
    QByteArray parentLoidParameter;
    QNetworkReply* currentReply = nullptr;
    QByteArray replyText;
    bool optionNoCertificateCheck = false;
    bool optionBinary = false;
    QMap<QString, QString> optionHeaders;
    QByteArray replyBytes;
    QNetworkAccessManager* networkManager = nullptr;
    QList<QByteArray> pendingHostMessages;
    QQueue<QString> successQueue;
    QQueue<QString> controlMessageQueue;
    QQueue<QString> errorQueue;
    qint64 busySince = 0;
    bool debug = false;
    QBuffer* syncRequestBody = nullptr;
    QFile syncFile;

    // What the page sees as "fmx" (a child of the control), and the object its request members
    // are called on (a child too).
    BridgeObject* bridge_ = nullptr;
    RequestEntry* requestEntry_ = nullptr;

    // The router's parameters as parsed and the host parameter text, kept from one request to
    // the next so that a host request allocates nothing for them; the map is filled only for the
    // control's own requests that read it.
    framix::request::ParameterList requestFields_;
    std::string hostParameterText_;
    // The instance that parentLoidParameter names, when it names one.
    std::int64_t parentLoid_ = 0;

    // Network transfers: the preparation every transfer starts with, the reply bookkeeping and the
    // steps of a storage transfer.
    void prepareTransfer();
    void cancelRunningTransfer();
    void adoptReply(QNetworkReply* reply);
    void startSync(const QByteArray& method);
    bool makeSyncFolders(const framix::transfer::SyncParameters& sync,
                         const framix::transfer::StorageLayout& layout, const QString& storageRoot);
    QNetworkReply* startSyncDownload(const QNetworkRequest& request,
                                     const framix::transfer::StorageLayout& layout);
    QNetworkReply* startSyncUpload();
    QNetworkReply* startSyncRemoval(const QNetworkRequest& request,
                                    const framix::transfer::StorageLayout& layout, bool local,
                                    bool named);
    QNetworkReply* startSyncListing(const QNetworkRequest& request,
                                    const framix::transfer::StorageLayout& layout,
                                    const QString& storageRoot, bool local);
    void watchSyncReply(QNetworkReply* reply);
    void failSync(const QByteArray& diagnostic, const QByteArray& text);
    bool staysInStorage(const framix::transfer::SyncParameters& sync, const QString& storageRoot,
                        bool removing, bool withName);
    void syncReplyError(QNetworkReply* reply, QNetworkReply::NetworkError error);
    void syncReplyRedirected(QNetworkReply* reply, const QUrl& target);
    void finishSyncReply(QNetworkReply* reply);
    void makeRemoteFolders();
    void finishSync();
    framix::transfer::SyncRequest syncRequest;

    // The transfer handlers are script-visible slots: they act only when the running transfer's
    // own reply called them through the signal they are connected to. The steps behind them are
    // for the control's own use; an error with no description given carries the reply's own.
    bool calledByRunningReply(const QMetaMethod& signal) const;
    void finishRequest();
    void reportTransferError(int code, const std::optional<QString>& description = std::nullopt);
    // Cuts the running transfer off; `finishing` is its finishing step.
    void stopRequest(int code, const QString& description,
                     void (Framix::*finishing)() = &Framix::finishRequest);
    void dropReplyText();
    // What the running reply has available, read into memory kept from one piece to the next.
    const QByteArray& readPiece();
    QByteArray transferPiece_;
    bool reportingProgress_ = false;
    // Page files: the host's grants as they stand now, and the check every path from the page
    // goes through (a refusal is written to standard error, naming the missing grant).
    framix::files::FileGrants fileGrants();
    framix::files::PathCheck checkedPath(const char* member, const QString& path,
                                         framix::files::Access access, bool followLast = true);
    bool grantsStorage(const QString& storageRoot, const QStringList& segments);
    QString writeFile(const char* member, const QString& path, const QByteArray& data, bool append);
    QString copyFile(const framix::files::PathCheck& from, const framix::files::PathCheck& to);
    // Folders the user picked with getDirectory during this run.
    QStringList pickedFolders_;
};

extern "C" FRAMIX_EXPORT UserControl* createControl(UserControlHandle* handle, QWidget* parent,
                                                    const char* options);
