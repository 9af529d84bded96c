// Deferred delivery: results that do not return from a script call reach the script through a
// signal once control is back in the event loop, each kind in its own first-in first-out queue.
#include <QTimer>

#include "Framix.h"

namespace {

// Takes the oldest text off the queue; once the queue runs empty its storage is released, so a
// burst of results leaves nothing behind after it has been delivered.
bool takeOldest(QQueue<QString>& queue, QString& text)
{
    if (queue.isEmpty())
        return false;
    text = queue.dequeue();
    if (queue.isEmpty())
        QQueue<QString>().swap(queue);
    return true;
}

}  // namespace

// The string form of singleShot posts a queued call for a zero delay, so the deferrers run in the
// order they were scheduled, across the kinds as well.
void Framix::deferSuccess(const QString& text)
{
    successQueue.enqueue(text);
    QTimer::singleShot(0, this, SLOT(ajaxSuccessDeferrer()));
}

void Framix::deferError(const QString& text)
{
    errorQueue.enqueue(text);
    QTimer::singleShot(0, this, SLOT(ajaxErrorDeferrer()));
}

void Framix::deferControlMessage(const QString& text)
{
    controlMessageQueue.enqueue(text);
    QTimer::singleShot(0, this, SLOT(controlMessageDeferrer()));
}

void Framix::deferResetData()
{
    QTimer::singleShot(0, this, SLOT(resetDataDeferrer()));
}

void Framix::ajaxSuccessDeferrer()
{
    QString text;
    if (takeOldest(successQueue, text))
        emit ajaxSuccess(text);
}

void Framix::ajaxErrorDeferrer()
{
    QString text;
    if (takeOldest(errorQueue, text))
        emit ajaxError(text);
}

void Framix::controlMessageDeferrer()
{
    QString text;
    if (takeOldest(controlMessageQueue, text))
        emit controlMessage(text);
}

void Framix::resetDataDeferrer()
{
    emit resetData();
}
