// The request members of "fmx" (ajax and ajaxOption) on an object of their own. The web engine
// finds the member a script calls by scanning every member of the called object's meta-object, on
// every call: over the control's sixty members that scan costs a host round trip more than the
// control's own routing does. The published "fmx" carries these two methods as its own (see
// Framix::setup).
#pragma once

#include <QObject>
#include <QString>

class Framix;

// The members as moc describes them.
class RequestMembers : public QObject
{
    Q_OBJECT

public:
    explicit RequestMembers(Framix* control);

    Q_INVOKABLE QString ajax(QString qsajax_type, QString qsurl, QString qsdata,
                             QString qsdata_type);
    Q_INVOKABLE QString ajaxOption(QString qsdata_type, QString qsdata);

private:
    Framix* control_;
};

// What the engine is given: the two members and nothing of QObject's (deleteLater, destroyed,
// objectName...), as for the bridge, so that a script holding this object cannot destroy or rename
// it either.
class RequestEntry final : public RequestMembers
{
public:
    // A child of the control: it lives exactly as long as the control.
    using RequestMembers::RequestMembers;

    const QMetaObject* metaObject() const override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;
};
