#include "BridgeObject.h"

#include <QChildEvent>
#include <QMetaMethod>
#include <QUuid>

#include "Framix.h"

namespace {

// The control's meta-object without its base class: the same class name and members, at indices
// counted from 0. Without a call function of its own every call reaches qt_metacall below.
const QMetaObject& publishedMetaObject()
{
    static const QMetaObject published = [] {
        QMetaObject meta = Framix::staticMetaObject;
        meta.d.superdata = nullptr;
        meta.d.static_metacall = nullptr;
        return meta;
    }();
    return published;
}

// Signals come first among a class's members, so a signal's member index is its signal index.
int signalCount()
{
    static const int count = [] {
        const QMetaObject& meta = publishedMetaObject();
        int found = 0;
        while (found < meta.methodCount() && meta.method(found).methodType() == QMetaMethod::Signal)
            ++found;
        return found;
    }();
    return count;
}

}  // namespace

BridgeObject::BridgeObject(Framix* control) : QObject(control), control_(control)
{
    // Each signal of the control is relayed as the same signal of this object, where the page's
    // connections are. The relays take the call indices after the published members.
    const int controlOffset = Framix::staticMetaObject.methodOffset();
    const int relayOffset = publishedMetaObject().methodCount();
    for (int index = 0; index < signalCount(); ++index)
        QMetaObject::connect(control, controlOffset + index, this, relayOffset + index);
}

BridgeObject::~BridgeObject()
{
    // QObject's destructor emits destroyed() by its own signal index 0, which here is the first
    // of the control's signals: the page's connections must be gone before that.
    QObject::disconnect(this, nullptr, nullptr, nullptr);
}

const QMetaObject* BridgeObject::metaObject() const
{
    return &publishedMetaObject();
}

void BridgeObject::childEvent(QChildEvent* event)
{
    // The engine makes each of the page's signal connections a child of this object, and lets
    // the page reach a child by its object name (the empty one included) as if it were a member.
    // A name no page can guess keeps them out of its reach.
    if (event->added())
        event->child()->setObjectName(QUuid::createUuid().toString());
    QObject::childEvent(event);
}

int BridgeObject::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    if (call != QMetaObject::InvokeMetaMethod || id < 0)
        return id;
    const int memberCount = publishedMetaObject().methodCount();
    if (id < memberCount) {
        QMetaObject::metacall(control_, call, Framix::staticMetaObject.methodOffset() + id,
                              arguments);
        return -1;
    }
    if (id < memberCount + signalCount()) {
        QMetaObject::activate(this, &publishedMetaObject(), id - memberCount, arguments);
        return -1;
    }
    return id - memberCount - signalCount();
}
