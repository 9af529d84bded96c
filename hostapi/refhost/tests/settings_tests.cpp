/*
 * Checks how the host reads its input texts and writes its message lines: INI files, command-line
 * arguments, comma-separated parameters and escaped output. Several tests run a table of inputs
 * and name the failing row. The tests of loadSettings pass it a temporary folder, against which
 * the name of the settings file is resolved. An empty error string means success; a refusal must
 * contain the part given in the table, not match it in full.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "HostCommandLine.h"
#include "HostSettings.h"
#include "IniFile.h"
#include "OutputLine.h"
#include "ParameterText.h"

using refhost::HostSettings;

namespace {

TEST(IniFileTest, SectionsKeysCommentsAndBadLines)
{
    QList<int> bad;
    const auto entries = refhost::parseIni(QStringLiteral("top = 1\n"
                                                          "; a comment\n"
                                                          "[host]\r\n"
                                                          "  page = a/b.html  \n"
                                                          "# another\n"
                                                          "message=x=y\n"
                                                          "message=\n"
                                                          "no equals sign\n"
                                                          "=value\n"
                                                          "[ options ]\n"
                                                          "ISO_Language=de\n"),
                                           &bad);
    // Of the eleven lines, two are comments, two are section headers and two are bad, which leaves
    // five entries.
    ASSERT_EQ(entries.size(), 5);
    // A key above the first header has an empty section. Blanks and the carriage return are
    // trimmed, a value is split off at the first equals sign, so "x=y" stays whole, and an empty
    // value is still an entry.
    const QStringList expected[] = {{"", "top", "1"},
                                    {"host", "page", "a/b.html"},
                                    {"host", "message", "x=y"},
                                    {"host", "message", ""},
                                    {"options", "ISO_Language", "de"}};
    for (int i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(QStringList({entries[i].section, entries[i].key, entries[i].value}), expected[i])
            << "entry " << i;
    }
    EXPECT_EQ(bad, QList<int>({8, 9}));
}

TEST(HostSettingsTest, CommandLineOverridesTheSettingsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("startup.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[host]\npage=from-file.html\nmessage=one\nexit_after=500\n"
        "[options]\ndatarootdir=data\nISO_Language=fr\n");
    // Closing writes out the buffered text before loadSettings opens the file for itself.
    file.close();

    HostSettings settings;
    const QString error = refhost::loadSettings(
        {QStringLiteral("startup.ini"), QStringLiteral("--page"), QStringLiteral("cli.html"),
         QStringLiteral("--option"), QStringLiteral("ISO_Language=de=x"),
         QStringLiteral("--message"), QStringLiteral("two"), QStringLiteral("--exit-after"),
         QStringLiteral("2000")},
        folder.path(), settings);
    ASSERT_EQ(error, QString());
    // A single value from the command line replaces the one from the file, as the time limit does
    // below, while messages and options from the command line are added after those from the file.
    EXPECT_EQ(settings.page, QStringLiteral("cli.html"));
    EXPECT_EQ(settings.messages, QStringList({"one", "two"}));
    EXPECT_EQ(settings.exitAfterMs, 2000);
    // Options form an ordered list of pairs, not a map, so both ISO_Language entries remain, the
    // file's first. The argument "ISO_Language=de=x" is split at its first equals sign.
    const QList<QPair<QString, QString>> options = {
        {"datarootdir", "data"}, {"ISO_Language", "fr"}, {"ISO_Language", "de=x"}};
    EXPECT_EQ(settings.options, options);
}

TEST(HostSettingsTest, MissingSettingsFileMeansDefaults)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HostSettings settings;
    // A settings file that is named but does not exist is no error; the defaults stay in force.
    EXPECT_EQ(refhost::loadSettings({QStringLiteral("vant.ini")}, folder.path(), settings),
              QString());
    EXPECT_EQ(settings.page, QStringLiteral("demo/index.html"));
    EXPECT_TRUE(settings.options.isEmpty());
    EXPECT_TRUE(settings.messages.isEmpty());
    EXPECT_EQ(settings.exitAfterMs, 0);
}

TEST(HostSettingsTest, BadInputIsRefusedWithAReason)
{
    const struct
    {
        QStringList arguments;
        const char* fileText;
        const char* errorPart;
    } cases[] = {
        {{"--page"}, "", "--page needs a value"},
        {{"--message", "a", "--screenshot"}, "", "--screenshot needs a value"},
        {{"--exit-after=soon"}, "", "--exit-after \"soon\" is not a number of milliseconds"},
        {{"--option", "novalue"}, "", "NAME=VALUE"},
        {{"--option", "=x"}, "", "NAME=VALUE"},
        {{"--exit-after", "soon"}, "", "milliseconds"},
        {{"--exit-after", "-5"}, "", "milliseconds"},
        {{"--colour", "red"}, "", "unknown option --colour"},
        {{"a.ini", "--colour=red"}, "", "unknown option --colour=red"},
        {{"a.ini", "b.ini"}, "", "more than one settings file"},
        {{"startup.ini"}, "[host]\npage\n", "line 2"},
        {{"startup.ini"}, "[host]\nexit_after=later\n", "exit_after"},
        {{"startup.ini"}, "[host]\ncolour=red\n", "colour"},
        {{"startup.ini"}, "[other]\nx=1\n", "[other]"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        QFile file(folder.filePath(QStringLiteral("startup.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.fileText);
        file.close();
        HostSettings settings;
        const QString error = refhost::loadSettings(c.arguments, folder.path(), settings);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.errorPart)))
            << c.arguments.join(' ').toStdString() << " gave [" << error.toStdString() << "]";
    }
}

TEST(HostCommandLineTest, HelpAndVersionAreAskedFor)
{
    // In the last row --help is the value of --page, so it does not ask for help. The third row
    // shows that help is recognised after other arguments too.
    const struct
    {
        QStringList arguments;
        bool help;
        bool version;
    } cases[] = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"startup.ini", "--page", "x.html", "--help"}, true, false},
        {{"--version"}, false, true},
        {{"startup.ini", "--page", "--help"}, false, false},
    };
    for (const auto& c : cases) {
        refhost::HostCommandLine commandLine;
        // Here the list begins with the program's name, as in main, while the lists given to
        // loadSettings in these tests leave it out.
        EXPECT_EQ(commandLine.parse(QStringList{"tavesk"} + c.arguments), QString());
        EXPECT_EQ(commandLine.helpAsked(), c.help) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(commandLine.versionAsked(), c.version) << c.arguments.join(' ').toStdString();
    }
    // The help text names the program, which it takes from the application.
    int argc = 1;
    // Qt takes non-const arguments and keeps referring to argc and argv, so both are writable
    // locals declared before the application, which they must outlive.
    char name[] = "tavesk";
    char* argv[] = {name, nullptr};
    const QCoreApplication app(argc, argv);
    refhost::HostCommandLine commandLine;
    const QString help = commandLine.helpText();
    for (const char* part :
         {"--page <NAME>", "--option <NAME=VALUE>", "--message <TEXT>", "--exit-after <MS>",
          "--screenshot <FILE.png>", "--version", "[SETTINGS.ini]"})
        EXPECT_TRUE(help.contains(QLatin1String(part)))
            << part << " missing from " << help.toStdString();
}

TEST(HostCommandLineTest, ValuesMayFollowAnEqualsSign)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    HostSettings settings;
    // The first equals sign ends the option's name, so the page becomes "a=b.html", and
    // ISO_Language=de is then split once more into name and value. A single dash before a long
    // name works as well.
    ASSERT_EQ(
        refhost::loadSettings({"--page=a=b.html", "--option=ISO_Language=de", "-message", "hi"},
                              folder.path(), settings),
        QString());
    EXPECT_EQ(settings.page, QStringLiteral("a=b.html"));
    EXPECT_EQ(settings.options, (QList<QPair<QString, QString>>{{"ISO_Language", "de"}}));
    EXPECT_EQ(settings.messages, QStringList{"hi"});
}

TEST(ParameterTextTest, ReadsWhatTheControlWrites)
{
    using Map = QMap<QString, QString>;
    // Names and values alternate, and an empty piece where a name should stand is skipped by
    // itself. In "title,,,parent_loid,7" the title takes the first empty piece as its value, the
    // second is skipped, and parent_loid gets 7. A last name without a value, as in "a,1,b", is
    // dropped, and &#44; becomes a comma after the splitting.
    const struct
    {
        const char* text;
        Map expected;
    } cases[] = {
        {"", {}},
        {"page,2,", {{"page", "2"}}},
        {"page,2,,parent_loid,42", {{"page", "2"}, {"parent_loid", "42"}}},
        {",parent_loid,42", {{"parent_loid", "42"}}},
        {"id,5,title,a&#44;b,", {{"id", "5"}, {"title", "a,b"}}},
        {"body,,title,x,", {{"body", ""}, {"title", "x"}}},
        {"title,,,parent_loid,7", {{"title", ""}, {"parent_loid", "7"}}},
        {"a,1,b", {{"a", "1"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::parseParameterText(QString::fromUtf8(c.text)), c.expected) << c.text;
    }
}

TEST(OutputLineTest, EveryMessageStaysOnOneLine)
{
    // Backslashes are doubled so that a real line break, written as \n, differs from a backslash
    // followed by the letter n, which becomes \\n. Readers that split the output into lines thus
    // get one line for each message. Letters outside ASCII stay as they are.
    const struct
    {
        const char* text;
        const char* line;
    } cases[] = {
        {"", "message: "},
        {"pass:name/road/", "message: pass:name/road/"},
        {"two\nlines\r\n", "message: two\\nlines\\r\\n"},
        {"C:\\data\\n", "message: C:\\\\data\\\\n"},
        {"\xc3\xa9t\xc3\xa9", "message: \xc3\xa9t\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refhost::messageLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.line))
            << c.text;
    }
}

}  // namespace
