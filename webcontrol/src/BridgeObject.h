// What the page's script sees as "fmx": the control's own signals, slots and methods, and nothing
// of QObject's (deleteLater, destroyed, objectName...), with which a page could destroy or rename
// the control. The web engine publishes every member of an object's meta-object that is not
// private, inherited ones included, so this object shows a meta-object made of the control's
// members alone and passes every call on to the control.
#pragma once

#include <QObject>

class Framix;

class BridgeObject : public QObject
{
public:
    // A child of the control: it lives exactly as long as the control.
    explicit BridgeObject(Framix* control);
    ~BridgeObject() override;

    const QMetaObject* metaObject() const override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

protected:
    void childEvent(QChildEvent* event) override;

private:
    Framix* control_;
};
