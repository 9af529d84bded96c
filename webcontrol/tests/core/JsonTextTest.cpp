// The escaping of texts that go between the quotes of a JSON reply.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "core/JsonText.h"

namespace {

using framix::core::jsonEscaped;

// What a JSON parser makes of the escaped text placed in a string.
QString parsedBack(const QString& escaped, QJsonParseError* error)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        (QStringLiteral("[\"") + escaped + QStringLiteral("\"]")).toUtf8(), error);
    return document.array().at(0).toString();
}

TEST(JsonText, EscapesWhatAJsonStringOrAScriptLineCannotHold)
{
    const struct
    {
        QString text;
        const char* escaped;
    } cases[] = {
        {QString(), ""},
        {QStringLiteral("plain caf\u00e9 \U0001F600"), "plain caf\xc3\xa9 \xf0\x9f\x98\x80"},
        {QStringLiteral("say \"hi\""), "say \\\"hi\\\""},
        {QStringLiteral("C:\\dir\\"), "C:\\\\dir\\\\"},
        {QStringLiteral("a\r\nb\tc"), "a\\r\\nb\\tc"},
        {QString(QChar(0)) + QChar(8) + QChar(12) + QChar(0x1f), "\\u0000\\u0008\\u000c\\u001f"},
        {QStringLiteral("\u2028\u2029"), "\\u2028\\u2029"},
        // A slash and DEL are fine in JSON and in script.
        {QStringLiteral("</a>\u007f"), "</a>\x7f"},
        // Already escaped text is escaped once more: it is text, not JSON.
        {QStringLiteral("\\u0041\\n"), "\\\\u0041\\\\n"},
    };
    for (const auto& c : cases) {
        const QString escaped = jsonEscaped(c.text);
        EXPECT_EQ(escaped.toUtf8().toStdString(), std::string(c.escaped));
        QJsonParseError error;
        EXPECT_EQ(parsedBack(escaped, &error), c.text) << c.escaped;
        EXPECT_EQ(error.error, QJsonParseError::NoError) << c.escaped;
    }
}

TEST(JsonText, EveryCharacterParsesBackUnchanged)
{
    QString all;
    for (char16_t code = 1; code < 0xd800; ++code)
        all += QChar(code);
    all += QStringLiteral("\U0010FFFF");
    QJsonParseError error;
    EXPECT_EQ(parsedBack(jsonEscaped(all), &error), all);
    EXPECT_EQ(error.error, QJsonParseError::NoError);
}

}  // namespace
