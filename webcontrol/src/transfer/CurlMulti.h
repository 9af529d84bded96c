// libcurl's multi interface driven by the Qt event loop: a socket notifier for each socket curl
// watches and one timer for its time-outs, so transfers run on the thread that owns them without
// a thread of their own. Connections stay open between transfers and are reused.
#pragma once

#include <curl/curl.h>

#include <QHash>
#include <QObject>
#include <QTimer>

#include "transfer/CurlLibrary.h"

class QSocketNotifier;

namespace framix::transfer {

// What owns an easy handle in the multi: told what its callbacks left to report once curl has
// returned (never from inside curl, so that it may emit signals whose slots call back into curl),
// and when its transfer ended.
class CurlTransfer
{
public:
    virtual void report() = 0;
    virtual void transferDone(CURLcode result) = 0;

protected:
    ~CurlTransfer() = default;
};

class CurlMulti : public QObject
{
    Q_OBJECT

public:
    // `curl` is loaded and outlives the multi.
    explicit CurlMulti(const CurlLibrary& curl, QObject* parent = nullptr);
    ~CurlMulti() override;

    void add(CURL* easy, CurlTransfer* owner);
    // Takes the handle out; its transfer is not reported as done.
    void remove(CURL* easy);
    // Called by an owner's callback: report() is due after curl returns.
    void markForReport(CurlTransfer* owner);
    // Lets curl continue a transfer that an owner paused, once the event loop has its turn.
    void resume(CURL* easy);

    const CurlLibrary& library() const { return curl_; }

private:
    struct Watch
    {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };

    static int socketCallback(CURL* easy, curl_socket_t socket, int what, void* multi, void*);
    static int timerCallback(CURLM*, long milliseconds, void* multi);
    void watch(curl_socket_t socket, int what);
    void act(curl_socket_t socket, int events);
    void afterAction();

    const CurlLibrary& curl_;
    CURLM* multi_;
    QTimer timer_;
    QHash<curl_socket_t, Watch> watches_;
    QHash<CURL*, CurlTransfer*> owners_;
    QList<CurlTransfer*> due_;
};

}  // namespace framix::transfer
