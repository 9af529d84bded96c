/*
 * Registers the handlers that answer the page's expressions with compact JSON. A document handler
 * reads its parameters from the property's context, calls the store and turns the result into
 * JSON. Failures leave as kadro::Exception with the expression in front of the reason. The
 * handlers keep a reference to the store, so they have to be cleared before it is destroyed;
 * HostSession does this in its destructor.
 */
#include "ObjectModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DocumentStore.h"
#include "ParameterText.h"
#include "kadrocore/kadro.h"

namespace refhost {
namespace {

kadro::String jsonText(const QJsonDocument& document)
{
    return kadro::String(document.toJson(QJsonDocument::Compact).constData());
}

// Listing leaves the body out; getting and saving a document include it.
QJsonObject documentObject(const Document& document, bool withBody)
{
    QJsonObject object{{QStringLiteral("id"), document.id},
                       {QStringLiteral("title"), document.title},
                       {QStringLiteral("updated"), document.updated}};
    if (withBody)
        object.insert(QStringLiteral("body"), document.body);
    return object;
}

// Being noreturn lets callers go on without a return of their own: code after a failed check can
// rely on the check having passed.
[[noreturn]] void fail(const kadro::String& expression, const QString& reason)
{
    throw kadro::Exception((QString::fromUtf8(expression.data()) + QStringLiteral(": ") + reason)
                               .toUtf8()
                               .constData());
}

QMap<QString, QString> parametersOf(kadro::Property& self)
{
    return parseParameterText(QString::fromUtf8(self.propertyContext().parameterText().data()));
}

qint64 documentId(const QMap<QString, QString>& parameters, const kadro::String& expression)
{
    bool ok = false;
    const qint64 id = parameters.value(QStringLiteral("id")).toLongLong(&ok);
    // A missing "id" reads as an empty text, which fails to convert, so it gets the same error as
    // "x", "0" or "-3".
    if (!ok || id <= 0)
        fail(expression, QStringLiteral("\"id\" must be a document number"));
    return id;
}

// The store's own errors reach the page as the host library's exception, like any other failure.
template <typename Call>
kadro::String guarded(const kadro::String& expression, Call call)
{
    // Only StoreError is translated. An exception thrown by fail() inside call is already the host
    // library's and passes through unchanged.
    try {
        return call();
    } catch (const StoreError& error) {
        fail(expression, QString::fromUtf8(error.what()));
    }
}

}  // namespace

void registerObjectModel(DocumentStore& store)
{
    kadro::Property::registerHandler("Echo::*", [](kadro::Property& self,
                                                   const kadro::String& expression) {
        const QJsonObject echo{{QStringLiteral("expression"), QString::fromUtf8(expression.data())},
                               {QStringLiteral("parameters"),
                                QString::fromUtf8(self.propertyContext().parameterText().data())}};
        return jsonText(QJsonDocument(echo));
    });

    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void.
    kadro::Property::registerHandler(
        "Fail::*", [](kadro::Property&, const kadro::String& expression) -> kadro::String {
            fail(expression, QStringLiteral("refused by the host"));
        });

    kadro::Property::registerHandler(
        "Document::listAction", [&store](kadro::Property& self, const kadro::String& e) {
            return guarded(e, [&] {
                QJsonArray list;
                // Without a "search" parameter the store gets an empty text.
                for (const Document& document : store.list(parametersOf(self).value("search")))
                    list.append(documentObject(document, false));
                return jsonText(QJsonDocument(list));
            });
        });

    kadro::Property::registerHandler(
        "Document::getAction", [&store](kadro::Property& self, const kadro::String& e) {
            return guarded(e, [&] {
                const qint64 id = documentId(parametersOf(self), e);
                // An empty result means that no document has this number. fail() does not return,
                // so the dereference below always has a value.
                const std::optional<Document> document = store.get(id);
                if (!document)
                    fail(e, QStringLiteral("no document %1").arg(id));
                return jsonText(QJsonDocument(documentObject(*document, true)));
            });
        });

    kadro::Property::registerHandler(
        "Document::saveAction", [&store](kadro::Property& self, const kadro::String& e) {
            return guarded(e, [&] {
                const QMap<QString, QString> parameters = parametersOf(self);
                // Trimming comes before the test, so a title of spaces is refused too, and the
                // trimmed title is the one stored. The body is kept as given.
                const QString title = parameters.value(QStringLiteral("title")).trimmed();
                if (title.isEmpty())
                    fail(e, QStringLiteral("a document needs a title"));
                const QString body = parameters.value(QStringLiteral("body"));
                // A missing or empty "id" creates a document, so "title,A,body,B" and
                // "id,,title,A" both do. Any other value means a change: "id,7" updates document
                // 7, and "id,0" is refused by documentId() rather than creating one.
                if (!parameters.contains(QStringLiteral("id")) ||
                    parameters.value(QStringLiteral("id")).isEmpty())
                    return jsonText(QJsonDocument(documentObject(store.create(title, body), true)));
                const qint64 id = documentId(parameters, e);
                // update() gives an empty result for an unknown number, which becomes an error
                // here; no document is created in its place.
                const std::optional<Document> saved = store.update(id, title, body);
                if (!saved)
                    fail(e, QStringLiteral("no document %1").arg(id));
                return jsonText(QJsonDocument(documentObject(*saved, true)));
            });
        });
}

}  // namespace refhost
