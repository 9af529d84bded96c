/*
 * Exercises the document store in two ways: by direct calls, and through kadro expressions whose
 * parameters are comma-separated text and whose results are JSON. Each test gets its own temporary
 * folder, so it starts from a freshly seeded database and may add rows without disturbing another
 * test. The expression tests register the object model's handlers against their own store before
 * the test body and clear them afterwards, because the handler table belongs to the whole process.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "DocumentStore.h"
#include "ObjectModel.h"
#include "kadrocore/kadro.h"

using refhost::DocumentStore;

namespace {

class DocumentStoreTest : public ::testing::Test
{
protected:
    QString databaseFile() const
    {
        // The folders new/sub do not exist yet, so opening the store must also create the missing
        // parents of its file.
        return folder.filePath(QStringLiteral("new/sub/documents.sqlite"));
    }
    QTemporaryDir folder;
};

TEST_F(DocumentStoreTest, FirstStartCreatesAndSeedsOnlyOnce)
{
    int seeded = 0;
    {
        // The inner scope destroys this store before the same file is opened again, so what the
        // second store sees has to come from disk.
        DocumentStore store(databaseFile());
        seeded = store.list().size();
        EXPECT_GE(seeded, 3);
        store.create(QStringLiteral("Mine"), QStringLiteral("text"));
    }
    DocumentStore reopened(databaseFile());
    const auto documents = reopened.list();
    // The one extra document is the one created above; seeding again on reopening would make the
    // difference larger.
    EXPECT_EQ(documents.size(), seeded + 1);
    // The document created last is listed first, ahead of the seeded ones.
    EXPECT_EQ(documents.first().title, QStringLiteral("Mine"));
}

TEST_F(DocumentStoreTest, CreateUpdateGetAndSearch)
{
    DocumentStore store(databaseFile());
    const auto created = store.create(QStringLiteral("Report"), QStringLiteral("Line one"));
    ASSERT_GT(created.id, 0);
    EXPECT_FALSE(created.updated.isEmpty());

    const auto updated =
        store.update(created.id, QStringLiteral("Report 2"), QStringLiteral("New"));
    ASSERT_TRUE(updated.has_value());
    EXPECT_EQ(store.get(created.id)->title, QStringLiteral("Report 2"));
    EXPECT_EQ(store.get(created.id)->body, QStringLiteral("New"));

    // An unknown id gives an empty optional instead of an exception. The second check also shows
    // that the failed update did not insert a row under that id.
    EXPECT_FALSE(store.update(99999, QStringLiteral("x"), QStringLiteral("y")).has_value());
    EXPECT_FALSE(store.get(99999).has_value());

    // The search ignores case, so REPORT finds the title "Report 2". The single match relies on no
    // seeded document containing that word.
    const auto found = store.list(QStringLiteral("REPORT"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().id, created.id);
}

TEST_F(DocumentStoreTest, SqlInTheTextIsStoredLiterally)
{
    DocumentStore store(databaseFile());
    // Pasted into a statement as it is, this quote would end the literal and start a second
    // statement. Reading the title back unchanged shows that it was stored as plain data.
    const QString hostile = QStringLiteral("x'); DROP TABLE document; --");
    const auto created = store.create(hostile, QStringLiteral("' OR '1'='1"));
    EXPECT_EQ(store.get(created.id)->title, hostile);
    EXPECT_EQ(store.get(created.id)->body, QStringLiteral("' OR '1'='1"));
    // Taken as a condition, this text would match all rows; taken as text, it matches the one body
    // that contains it.
    EXPECT_TRUE(store.list(QStringLiteral("' OR '1'='1")).size() == 1);
    // A percent sign is the LIKE wildcard. It has to be matched literally, and as no document
    // contains one, the result is empty.
    EXPECT_TRUE(store.list(QStringLiteral("%")).isEmpty());
}

class ObjectModelTest : public DocumentStoreTest
{
protected:
    void SetUp() override
    {
        store = std::make_unique<DocumentStore>(databaseFile());
        refhost::registerObjectModel(*store);
        // The path makes the property bound, which executeExpression requires; the handler itself
        // is chosen by the expression alone.
        property = kadro::Property::bound("Tavesk.Archive(1).Documents");
    }
    // TearDown runs before the fixture's members are destroyed, so no handler stays registered
    // once its store is gone.
    void TearDown() override { kadro::Property::clearHandlers(); }

    QJsonDocument evaluate(const char* expression, const char* parameters)
    {
        // The parameters go into the context of a copy, so those of one call do not linger on the
        // shared property for the next.
        kadro::Property copy = property.cursorCopy();
        copy.propertyContext().setParameter(parameters, ",");
        const kadro::String text = copy.executeExpression(expression).value().toString();
        // Text that is not JSON gives a null document, whose object() and array() are empty, so a
        // bad reply shows up as failed expectations.
        return QJsonDocument::fromJson(text.data());
    }

    std::string failureOf(const char* expression, const char* parameters)
    {
        try {
            evaluate(expression, parameters);
        } catch (const kadro::Exception& error) {
            return error.what();
        }
        // This text contains none of the expected message parts, so a call that wrongly succeeds
        // fails the comparison.
        return "no exception";
    }

    std::unique_ptr<DocumentStore> store;
    kadro::Property property;
};

TEST_F(ObjectModelTest, EchoAndFail)
{
    const QJsonObject echo = evaluate("Echo::showAction", "page,2,,parent_loid,1").object();
    EXPECT_EQ(echo.value("expression").toString(), QStringLiteral("Echo::showAction"));
    EXPECT_EQ(echo.value("parameters").toString(), QStringLiteral("page,2,,parent_loid,1"));

    EXPECT_NE(failureOf("Fail::boomAction", "").find("Fail::boomAction"), std::string::npos);
}

TEST_F(ObjectModelTest, DocumentRoundTripThroughExpressions)
{
    const int before = evaluate("Document::listAction", ",parent_loid,1").array().size();

    // A comma separates names from values, so one inside a value is written as &#44; and must come
    // back as "one, two". No id is given here, which makes saveAction create a document.
    const QJsonObject saved =
        evaluate("Document::saveAction", "body,one&#44; two,title,Notes,,parent_loid,1").object();
    const qint64 id = saved.value("id").toVariant().toLongLong();
    ASSERT_GT(id, 0);
    EXPECT_EQ(saved.value("body").toString(), QStringLiteral("one, two"));

    const QJsonArray list = evaluate("Document::listAction", "").array();
    EXPECT_EQ(list.size(), before + 1);
    EXPECT_EQ(list.first().toObject().value("title").toString(), QStringLiteral("Notes"));
    // List entries leave out the body; getAction returns it.
    EXPECT_FALSE(list.first().toObject().contains("body"));

    const QByteArray idText = QByteArray::number(id);
    // With an id, saveAction changes that document, which the getAction call below reads back
    // under the same id.
    const QByteArray update = "id," + idText + ",title,Notes 2,body,changed,";
    EXPECT_EQ(evaluate("Document::saveAction", update.constData()).object().value("title"),
              QStringLiteral("Notes 2"));
    const QByteArray get = "id," + idText + ",,parent_loid,1";
    const QJsonObject fetched = evaluate("Document::getAction", get.constData()).object();
    EXPECT_EQ(fetched.value("title").toString(), QStringLiteral("Notes 2"));
    EXPECT_EQ(fetched.value("body").toString(), QStringLiteral("changed"));
    EXPECT_EQ(evaluate("Document::listAction", "search,CHANGED,").array().size(), 1);
}

TEST_F(ObjectModelTest, BadRequestsThrowNamingTheExpression)
{
    // Each part needs only to occur in the message, so the wording around it may change. A title
    // of two blanks counts as missing, and an id that is absent or not numeric is reported
    // differently from a number that no document has.
    const struct
    {
        const char* expression;
        const char* parameters;
        const char* part;
    } cases[] = {
        {"Document::getAction", "", "Document::getAction: \"id\" must be a document number"},
        {"Document::getAction", "id,abc,", "must be a document number"},
        {"Document::getAction", "id,99999,", "no document 99999"},
        {"Document::saveAction", "title,  ,", "needs a title"},
        {"Document::saveAction", "id,99999,title,x,", "no document 99999"},
        {"Document::removeAction", "", "unknown expression Document::removeAction"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(failureOf(c.expression, c.parameters).find(c.part), std::string::npos)
            << c.expression << " " << c.parameters << ": " << failureOf(c.expression, c.parameters);
    }
}

}  // namespace
