// The reply lists: JSON arrays of strings, exactly as the script receives them.
#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>

#include "spellcheck/ReplyList.h"

namespace {

// The reply is checked twice: as exact text, which catches a change in spacing or escaping, and
// through Qt's parser, which must give the same strings back.
TEST(ReplyList, BuildsACompactArrayThatParsesBackToTheItems)
{
    struct Case
    {
        QStringList items;
        const char* reply;
    };
    // The item a","b is a single string that looks like two. With its quotes left unescaped the
    // reply would be ["a","b"] and parse back to two items.
    const Case cases[] = {
        {{}, "[]"},
        {{""}, "[\"\"]"},
        {{"en_US"}, "[\"en_US\"]"},
        {{"de_DE", "en_US"}, "[\"de_DE\",\"en_US\"]"},
        {{"a b", " c "}, "[\"a b\",\" c \"]"},
        {{QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                            "e"),
          "it's"},
         "[\"Gr\xC3\xBC\xC3\x9F"
         "e\",\"it's\"]"},
        {{"say \"hi\""}, "[\"say \\\"hi\\\"\"]"},
        {{"a\",\"b"}, "[\"a\\\",\\\"b\"]"},
        {{"C:\\dir"}, "[\"C:\\\\dir\"]"},
        {{"tab\there", "line\nbreak", QString("bell") + QChar(7)},
         "[\"tab\\there\",\"line\\nbreak\",\"bell\\u0007\"]"},
    };
    for (const Case& c : cases) {
        const QString reply = framix::spellcheck::replyList(c.items);
        EXPECT_EQ(reply.toStdString(), c.reply);
        QJsonParseError error;
        const QJsonDocument parsed = QJsonDocument::fromJson(reply.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << c.reply;
        // A failed ASSERT ends the whole test, not just this case, so later cases are not reported
        // after it.
        ASSERT_TRUE(parsed.isArray()) << c.reply;
        QStringList back;
        for (const QJsonValue& value : parsed.array())
            back.append(value.toString());
        EXPECT_EQ(back, c.items) << c.reply;
    }
}

}  // namespace
