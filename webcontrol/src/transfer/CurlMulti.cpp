#include "transfer/CurlMulti.h"

#include <QSocketNotifier>

namespace framix::transfer {

CurlMulti::CurlMulti(const CurlLibrary& curl, QObject* parent)
    : QObject(parent), curl_(curl), multi_(curl.multiInit())
{
    curl_.multiSetopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::socketCallback);
    curl_.multiSetopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_.multiSetopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::timerCallback);
    curl_.multiSetopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    for (auto owner = owners_.cbegin(); owner != owners_.cend(); ++owner)
        curl_.multiRemoveHandle(multi_, owner.key());
    curl_.multiCleanup(multi_);
    for (const Watch& watch : qAsConst(watches_)) {
        delete watch.read;
        delete watch.write;
    }
}

void CurlMulti::add(CURL* easy, CurlTransfer* owner)
{
    owners_.insert(easy, owner);
    curl_.multiAddHandle(multi_, easy);
}

void CurlMulti::remove(CURL* easy)
{
    if (CurlTransfer* owner = owners_.take(easy))
        due_.removeAll(owner);
    curl_.multiRemoveHandle(multi_, easy);
}

void CurlMulti::markForReport(CurlTransfer* owner)
{
    if (!due_.contains(owner))
        due_.append(owner);
}

void CurlMulti::resume(CURL* easy)
{
    QMetaObject::invokeMethod(
        this,
        [this, easy] {
            if (!owners_.contains(easy))
                return;
            curl_.easyPause(easy, CURLPAUSE_CONT);
            afterAction();
        },
        Qt::QueuedConnection);
}

int CurlMulti::socketCallback(CURL*, curl_socket_t socket, int what, void* multi, void*)
{
    static_cast<CurlMulti*>(multi)->watch(socket, what);
    return 0;
}

int CurlMulti::timerCallback(CURLM*, long milliseconds, void* multi)
{
    auto* self = static_cast<CurlMulti*>(multi);
    if (milliseconds < 0)
        self->timer_.stop();
    else
        self->timer_.start(int(milliseconds));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const Watch watch = watches_.take(socket);
        // Curl may tell from inside a notifier's own activation: it goes once that has returned.
        for (QSocketNotifier* notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        return;
    }
    Watch& watch = watches_[socket];
    const auto notifier = [this, socket](QSocketNotifier::Type type) {
        auto* made = new QSocketNotifier(qintptr(socket), type, this);
        connect(made, &QSocketNotifier::activated, this, [this, socket, type] {
            // While sending, curl is asked to look for an answer first: a server that answers
            // early and closes would otherwise meet a write that fails, and its answer be lost.
            const Watch watch = watches_.value(socket);
            const bool reading = watch.read && watch.read->isEnabled();
            act(socket, type == QSocketNotifier::Read
                            ? CURL_CSELECT_IN
                            : CURL_CSELECT_OUT | (reading ? CURL_CSELECT_IN : 0));
        });
        return made;
    };
    if (!watch.read)
        watch.read = notifier(QSocketNotifier::Read);
    if (!watch.write)
        watch.write = notifier(QSocketNotifier::Write);
    watch.read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch.write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    int running = 0;
    curl_.multiSocketAction(multi_, socket, events, &running);
    afterAction();
}

// Curl has returned: what the callbacks collected is reported, then the transfers that ended.
// Either may start or stop other transfers.
void CurlMulti::afterAction()
{
    while (!due_.isEmpty())
        due_.takeFirst()->report();
    int left = 0;
    while (CURLMsg* message = curl_.multiInfoRead(multi_, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        CurlTransfer* owner = owners_.take(easy);
        curl_.multiRemoveHandle(multi_, easy);
        if (owner) {
            due_.removeAll(owner);
            owner->report();
            owner->transferDone(result);
        }
    }
}

}  // namespace framix::transfer
