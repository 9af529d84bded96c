/*
 * Keeps documents in one SQLite table, reached through a Qt connection that each store opens under
 * its own name. Every operation prepares its statement with prepared(), binds its values in
 * placeholder order and executes it with run(); both helpers turn SQL errors into StoreError. Rows
 * become documents through documentFrom(), so the queries that feed it share one column order. As
 * with any QSqlDatabase connection, a store has to be used on the thread that made it.
 */
#include "DocumentStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace refhost {
namespace {

struct SeedDocument
{
    const char* title;
    const char* body;
};

const SeedDocument seedDocuments[] = {
    {"Welcome to Tavesk",
     "Tavesk collects, manages and publishes your information. This list comes from the demo "
     "database; open a document, change it and save it."},
    {"Field notes: river survey",
     "Water level 1.82 m at the north gauge. Three kingfishers seen below the weir. Sample "
     "bottles 4 to 9 labelled and cooled."},
    {"Meeting minutes, 30 November",
     "Present: editorial team. Agreed: the winter issue goes to print on 12 December; photos "
     "are due a week before."},
    {"Publishing checklist",
     "1. Spell-check every article. 2. Check picture credits. 3. Export the PDF proof. "
     "4. Send the proof to the printer."},
};

// In this fixed format and always in UTC, comparing the texts also compares the times, which the
// sorting in list() relies on. The resolution is one second.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QSqlQuery prepared(const QString& connection, const QString& sql)
{
    // The false keeps Qt from reopening a closed connection on its own; preparing then fails and
    // throws.
    QSqlQuery query(QSqlDatabase::database(connection, false));
    if (!query.prepare(sql))
        throw StoreError(("cannot prepare query: " + query.lastError().text()).toStdString());
    return query;
}

void run(QSqlQuery& query)
{
    if (!query.exec())
        throw StoreError(("query failed: " + query.lastError().text()).toStdString());
}

// Reads by position: the SELECT must name id, title, body and updated in this order.
Document documentFrom(const QSqlQuery& query)
{
    return {query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
            query.value(3).toString()};
}

}  // namespace

// The random part keeps two stores apart, even on the same file; addDatabase() would replace a
// connection of the same name.
DocumentStore::DocumentStore(const QString& fileName)
    : file_(fileName),
      connection_(QStringLiteral("documents-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw StoreError(("cannot create the folder of " + fileName).toStdString());

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(fileName);
    if (!db.open())
        throw StoreError(("cannot open " + fileName + ": " + db.lastError().text()).toStdString());

    QSqlQuery existing = prepared(
        connection_,
        QStringLiteral(
            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'document'"));
    run(existing);
    // A file that already has the table is left as it is, so seed documents the user changed are
    // not put back.
    if (existing.next() && existing.value(0).toInt() > 0)
        return;

    // Table and seed rows are committed together. If the program ends halfway, no table remains
    // and the next start seeds again.
    db.transaction();
    QSqlQuery createTable =
        prepared(connection_,
                 QStringLiteral(
                     "CREATE TABLE document (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT "
                     "NULL, body TEXT NOT NULL, updated TEXT NOT NULL)"));
    run(createTable);
    for (const SeedDocument& seed : seedDocuments)
        create(QString::fromUtf8(seed.title), QString::fromUtf8(seed.body));
    if (!db.commit())
        throw StoreError(("cannot seed " + fileName + ": " + db.lastError().text()).toStdString());
}

DocumentStore::~DocumentStore()
{
    {
        // The handle lives in its own block because removeDatabase() expects no QSqlDatabase
        // object to be using the connection any more.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

QList<Document> DocumentStore::list(const QString& search) const
{
    // instr() takes the search text literally, so "%" and "_" are ordinary characters, unlike with
    // LIKE. The id breaks ties between documents stamped in the same second, the later one first.
    QSqlQuery query =
        prepared(connection_, QStringLiteral("SELECT id, title, body, updated FROM document WHERE "
                                             "? = '' OR instr(lower(title), lower(?)) > 0 OR "
                                             "instr(lower(body), lower(?)) > 0 "
                                             "ORDER BY updated DESC, id DESC"));
    // A null QString would be bound as NULL, and comparing NULL with '' is not true in SQL, so the
    // list would come out empty instead of complete.
    const QString text = search.isNull() ? QString(QLatin1String("")) : search;
    for (int i = 0; i < 3; ++i)
        query.addBindValue(text);
    run(query);
    QList<Document> documents;
    while (query.next())
        documents.append(documentFrom(query));
    return documents;
}

std::optional<Document> DocumentStore::get(qint64 id) const
{
    QSqlQuery query = prepared(
        connection_, QStringLiteral("SELECT id, title, body, updated FROM document WHERE id = ?"));
    query.addBindValue(id);
    run(query);
    if (!query.next())
        return std::nullopt;
    return documentFrom(query);
}

Document DocumentStore::create(const QString& title, const QString& body)
{
    QSqlQuery query =
        prepared(connection_,
                 QStringLiteral("INSERT INTO document (title, body, updated) VALUES (?, ?, ?)"));
    query.addBindValue(title);
    // The column is NOT NULL, so a null body is stored as empty text; a null title gets no such
    // treatment and ends in a StoreError.
    query.addBindValue(body.isNull() ? QString(QLatin1String("")) : body);
    query.addBindValue(nowText());
    run(query);
    // Reading the row back gives the caller the new id and the time stamp as stored.
    return *get(query.lastInsertId().toLongLong());
}

std::optional<Document> DocumentStore::update(qint64 id, const QString& title, const QString& body)
{
    QSqlQuery query = prepared(
        connection_,
        QStringLiteral("UPDATE document SET title = ?, body = ?, updated = ? WHERE id = ?"));
    query.addBindValue(title);
    query.addBindValue(body.isNull() ? QString(QLatin1String("")) : body);
    query.addBindValue(nowText());
    query.addBindValue(id);
    run(query);
    // SQLite counts matched rows even when the values stay the same, so zero means that no
    // document has this id.
    if (query.numRowsAffected() < 1)
        return std::nullopt;
    return get(id);
}

}  // namespace refhost
