// The demo application's documents, kept in an SQLite file through QtSql. Every value reaches
// SQL as a bound parameter.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace refhost {

struct Document
{
    qint64 id = 0;
    QString title;
    QString body;
    QString updated;  // UTC, ISO 8601
};

class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class DocumentStore
{
public:
    // Opens (and on first use creates and seeds) the database file; its folder is created when
    // missing. Throws StoreError.
    explicit DocumentStore(const QString& fileName);
    ~DocumentStore();
    DocumentStore(const DocumentStore&) = delete;
    DocumentStore& operator=(const DocumentStore&) = delete;

    QString fileName() const { return file_; }

    // Newest first; with a search text only documents whose title or body holds it.
    QList<Document> list(const QString& search = QString()) const;
    std::optional<Document> get(qint64 id) const;
    // Creates a document and returns it.
    Document create(const QString& title, const QString& body);
    // Changes a document; empty when there is none with that id.
    std::optional<Document> update(qint64 id, const QString& title, const QString& body);

private:
    QString file_;
    QString connection_;
};

}  // namespace refhost
