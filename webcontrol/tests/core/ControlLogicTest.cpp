#include <gtest/gtest.h>

#include "core/ConsoleLine.h"
#include "core/DialogTexts.h"
#include "core/PageLocation.h"

namespace {

struct PageCase
{
    const char* currentFolder;
    const char* dataRootDir;
    const char* pageName;
    const char* expected;
};

TEST(PageLocation, CombinesCurrentFolderDataRootAndPage)
{
    const PageCase cases[] = {
        {"C:/app", "data", "editor.html", "C:/app/data/tavesk/js/editor.html"},
        {"C:/app", "", "editor.html", "C:/app/js/editor.html"},
        {"/home/u", "/srv/app", "index.html", "/srv/app/tavesk/js/index.html"},
        {"/home/u", "a/b", "sub/page.html", "/home/u/a/b/tavesk/js/sub/page.html"},
        {"/home/u", "/", "p.html", "//tavesk/js/p.html"},
        {"/home/u", "data", "", "/home/u/data/tavesk/js/"},
        {"/home/u", "d\xc3\xa4ten", "s\xc3\xa9ite.html",
         "/home/u/d\xc3\xa4ten/tavesk/js/s\xc3\xa9ite.html"},
    };
    for (const PageCase& c : cases) {
        EXPECT_EQ(framix::core::pageFilePath(QString::fromUtf8(c.currentFolder), c.dataRootDir,
                                             c.pageName),
                  QString::fromUtf8(c.expected))
            << c.currentFolder << " + " << c.dataRootDir << " + " << c.pageName;
    }
}

struct ConsoleCase
{
    const char* message;
    int line;
    const char* source;
    bool logged;
    const char* expected;
};

TEST(ConsoleLine, FormatsMessageLineAndSource)
{
    const ConsoleCase cases[] = {
        {"hello", 0, "", true, "[dbg] fmx:log hello"},
        {"hello", 12, "", true, "[dbg] fmx:log hello\n      on line: 12"},
        {"hello", 0, "file:///a.js", true, "[dbg] fmx:log hello\n      Source: file:///a.js"},
        {"x", 3, "s.js", true, "[dbg] fmx:log x\n      on line: 3\n      Source: s.js"},
        {"x", -4, "", true, "[dbg] fmx:log x"},
        {"", 0, "", true, "[dbg] fmx:log "},
        {"less: compiled", 5, "s.js", false, ""},
        {"less:", 0, "", false, ""},
        {"Less: shown", 0, "", true, "[dbg] fmx:log Less: shown"},
        {" less: shown", 0, "", true, "[dbg] fmx:log  less: shown"},
    };
    for (const ConsoleCase& c : cases) {
        QString line = QStringLiteral("untouched");
        const bool logged = framix::core::consoleLogLine(QString::fromUtf8(c.message), c.line,
                                                         QString::fromUtf8(c.source), line);
        EXPECT_EQ(logged, c.logged) << c.message;
        if (c.logged)
            EXPECT_EQ(line, QString::fromUtf8(c.expected)) << c.message;
        else
            EXPECT_EQ(line, QStringLiteral("untouched")) << c.message;
    }
}

TEST(DialogTexts, GermanOnlyForExactlyDe)
{
    const framix::core::DialogTexts german = framix::core::dialogTexts(QStringLiteral("de"));
    EXPECT_EQ(german.confirmTitle, QStringLiteral("Frage"));
    EXPECT_EQ(german.yes, QStringLiteral("Ja"));
    EXPECT_EQ(german.no, QStringLiteral("Nein"));
    EXPECT_EQ(german.ok, QStringLiteral("Ok"));
    EXPECT_EQ(german.cancel, QStringLiteral("Abbrechen"));

    for (const char* language : {"DE", "en", "", "de ", "de_DE", "fr"}) {
        const framix::core::DialogTexts texts =
            framix::core::dialogTexts(QString::fromUtf8(language));
        EXPECT_EQ(texts.confirmTitle, QStringLiteral("Question")) << language;
        EXPECT_EQ(texts.yes, QStringLiteral("Yes")) << language;
        EXPECT_EQ(texts.no, QStringLiteral("No")) << language;
        EXPECT_EQ(texts.ok, QStringLiteral("Ok")) << language;
        EXPECT_EQ(texts.cancel, QStringLiteral("Cancel")) << language;
    }
}

}  // namespace
