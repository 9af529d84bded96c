/*
 * Forwards the two request calls to the control and stands in for the dispatch code moc would
 * supply. metaObject() and qt_metacall() share one table, so an id read from the first is the id
 * the second expects.
 */
#include "RequestEntry.h"

#include "Framix.h"

namespace {

// The members' meta-object without its base class, at indices counted from 0: the indices moc's
// call function takes.
const QMetaObject& publishedMetaObject()
{
    static const QMetaObject published = [] {
        QMetaObject meta = RequestMembers::staticMetaObject;
        // Without a base class the table's method offset is 0, so QObject's own methods do not
        // shift the ids.
        meta.d.superdata = nullptr;
        return meta;
    }();
    return published;
}

}  // namespace

RequestMembers::RequestMembers(Framix* control) : QObject(control), control_(control) {}

QString RequestMembers::ajax(QString qsajax_type, QString qsurl, QString qsdata,
                             QString qsdata_type)
{
    return control_->ajax(std::move(qsajax_type), std::move(qsurl), std::move(qsdata),
                          std::move(qsdata_type));
}

QString RequestMembers::ajaxOption(QString qsdata_type, QString qsdata)
{
    return control_->ajaxOption(std::move(qsdata_type), std::move(qsdata));
}

const QMetaObject* RequestEntry::metaObject() const
{
    return &publishedMetaObject();
}

int RequestEntry::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    if (call != QMetaObject::InvokeMetaMethod || id < 0)
        return id;
    const int memberCount = publishedMetaObject().methodCount();
    // An id past the members goes back reduced by their count, as moc's own code does: with two
    // members, 2 becomes 0.
    if (id >= memberCount)
        return id - memberCount;
    publishedMetaObject().d.static_metacall(this, call, id, arguments);
    return -1;
}
