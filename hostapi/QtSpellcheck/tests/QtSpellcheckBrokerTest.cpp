// The spell-checking service against real Hunspell dictionaries: two tiny ones of our own (one in
// UTF-8, one in Latin-1) for exact answers, and the system's for the real thing.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ostream>

#include "QtSpellcheck/QtSpellcheckBroker.h"

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the global
// namespace, where QString lives, and not in the unnamed one below.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << "{ " << texts.join(QStringLiteral(", ")).toStdString() << " }";
}

namespace {

const QString testDictionaries = QStringLiteral(TEST_DICTIONARIES);

// Gives each test fresh temporary folders, while the broker's state lasts for the whole process:
// the dictionary in use and the session words carry over from one test to the next. Tests that
// check words therefore request their dictionary first, and a word accepted for the session must
// not be expected to be wrong in another test.
class SpellcheckBroker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(personal.isValid());
        ASSERT_TRUE(folders.isValid());
        // getInstance() returns null while this variable holds any text, so it is cleared before
        // the broker is fetched.
        unsetenv("QTSPELLCHECK_DISABLED");
        setFolders({testDictionaries});
        // A new path makes the broker build a new personal list on next use, which keeps words
        // learned in one test out of the others.
        setenv("QTSPELLCHECK_PERSONAL_PATH", personal.path().toUtf8().constData(), 1);
        broker = QtSpellcheckBroker::getInstance();
        ASSERT_NE(broker, nullptr);
    }

    void TearDown() override
    {
        unsetenv("QTSPELLCHECK_DICTIONARY_PATH");
        unsetenv("QTSPELLCHECK_PERSONAL_PATH");
    }

    // Takes the folders in search order and joins them with the platform's list separator, a colon
    // on Unix.
    static void setFolders(const QStringList& list)
    {
        setenv("QTSPELLCHECK_DICTIONARY_PATH",
               list.join(QDir::listSeparator()).toUtf8().constData(), 1);
    }

    QStringList dictionaries()
    {
        QStringList names;
        broker->listDictionaries(names);
        return names;
    }

    QStringList suggestions(const QString& word)
    {
        QStringList list;
        broker->suggest(word, list);
        return list;
    }

    // A dictionary of the test's own: a copy of a tiny one under another name.
    QString copyDictionary(const QString& from, const QString& folder, const QString& name)
    {
        // Returns the folder so that the caller can pass it to setFolders(). QFile::copy does not
        // overwrite, so a name can be used only once in each folder. The checks are EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        const QString path = QDir(folders.path()).filePath(folder);
        EXPECT_TRUE(QDir().mkpath(path));
        for (const char* suffix : {".aff", ".dic"})
            EXPECT_TRUE(
                QFile::copy(testDictionaries + '/' + from + suffix, path + '/' + name + suffix));
        return path;
    }

    QByteArray personalFile() const
    {
        QFile file(personal.filePath(QStringLiteral("personal_words.txt")));
        // The marker tells a file that was never created from one that is empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Both folders are deleted with the fixture object, that is, after each test.
    QTemporaryDir personal;
    QTemporaryDir folders;
    QtSpellcheckBroker* broker = nullptr;
};

TEST_F(SpellcheckBroker, ListsEveryDictionaryWithItsAffixFileFolderByFolder)
{
    EXPECT_EQ(dictionaries(), QStringList({"de_TEST", "en_TEST"}));

    // A name found twice comes from the first folder; a .dic without its .aff is no dictionary.
    const QString first =
        copyDictionary(QStringLiteral("en_TEST"), QStringLiteral("first"), QStringLiteral("zz_ZZ"));
    // The German words under the English name: "Haus" being right and "hello" wrong below proves
    // that the copy in the first folder is the one loaded, not just the one listed.
    copyDictionary(QStringLiteral("de_TEST"), QStringLiteral("first"), QStringLiteral("en_TEST"));
    setFolders({first, testDictionaries});
    // The first folder gives en_TEST and zz_ZZ; the second adds only de_TEST, as its en_TEST is
    // already taken.
    EXPECT_EQ(dictionaries(), QStringList({"en_TEST", "zz_ZZ", "de_TEST"}));
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("en_TEST")));
    EXPECT_TRUE(broker->check(QStringLiteral("Haus")));
    EXPECT_FALSE(broker->check(QStringLiteral("hello")));

    // This folder is never created, so a missing folder has to give an empty list and no failure.
    setFolders({QDir(folders.path()).filePath(QStringLiteral("empty"))});
    EXPECT_EQ(dictionaries(), QStringList());

    // Without the variable the system's own folders are searched, so the machine running the test
    // needs the en_US and de_DE dictionaries installed.
    unsetenv("QTSPELLCHECK_DICTIONARY_PATH");
    const QStringList system = dictionaries();
    EXPECT_TRUE(system.contains(QStringLiteral("en_US"))) << system.join(' ').toStdString();
    EXPECT_TRUE(system.contains(QStringLiteral("de_DE"))) << system.join(' ').toStdString();
}

TEST_F(SpellcheckBroker, OnlyAListedNameChangesTheDictionaryInUse)
{
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("en_TEST")));
    // Names are compared exactly, so a prefix, another case, a file suffix, a path or a trailing
    // space is refused. "hello" still being right after each refusal shows that en_TEST stayed in
    // use.
    for (const char* name :
         {"", "en", "EN_TEST", "en_TEST.dic", "../dictionaries/en_TEST", "orphan", "en_TEST "}) {
        EXPECT_FALSE(broker->requestDictionary(QString::fromUtf8(name))) << name;
        EXPECT_TRUE(broker->check(QStringLiteral("hello"))) << name;
    }
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("de_TEST")));
    EXPECT_FALSE(broker->check(QStringLiteral("hello")));
    EXPECT_TRUE(broker->check(QStringLiteral("Haus")));
}

TEST_F(SpellcheckBroker, ChecksAndSuggestsInTheDictionarysOwnEncoding)
{
    struct Case
    {
        const char* dictionary;
        const char* word;
        bool correct;
    };
    // The literals are split after \x9F because a hex escape takes every hex digit that follows,
    // and the "e" would become part of it. The last word ends in a Chinese character, which
    // Latin-1 cannot hold; it has to count as wrong and not be checked as the "Grüße" that remains
    // without it.
    const Case cases[] = {
        {"en_TEST", "hello", true},
        {"en_TEST", "Hello", true},
        {"en_TEST", "HELLO", true},
        {"en_TEST", "helo", false},
        {"en_TEST", "caf\xC3\xA9", true},
        {"en_TEST", "cafe", false},
        {"en_TEST", "tavesk", false},
        {"en_TEST", "Tavesk", true},
        {"de_TEST",
         "Gr\xC3\xBC\xC3\x9F"
         "e",
         true},
        {"de_TEST",
         "Stra\xC3\x9F"
         "e",
         true},
        {"de_TEST", "Strasse", false},
        {"de_TEST",
         "Gr\xC3\xBC\xC3\x9F"
         "e\xE4\xB8\xAD",
         false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(broker->requestDictionary(QString::fromUtf8(c.dictionary)));
        EXPECT_EQ(broker->check(QString::fromUtf8(c.word)), c.correct)
            << c.dictionary << ' ' << c.word;
    }

    struct Suggestion
    {
        const char* dictionary;
        const char* word;
        const char* expected;
    };
    const Suggestion wanted[] = {
        {"en_TEST", "helo", "hello"},
        {"en_TEST", "wrold", "world"},
        {"en_TEST", "cafe", "caf\xC3\xA9"},
        {"de_TEST",
         "Gr\xC3\xBC"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"de_TEST", "Hause", "Haus"},
    };
    for (const Suggestion& s : wanted) {
        ASSERT_TRUE(broker->requestDictionary(QString::fromUtf8(s.dictionary)));
        const QStringList list = suggestions(QString::fromUtf8(s.word));
        // Only the presence of the expected word is checked, since the other suggestions and their
        // order are up to Hunspell.
        EXPECT_TRUE(list.contains(QString::fromUtf8(s.expected))) << s.word;
    }
    // A word the dictionary's encoding cannot hold has no suggestions there.
    EXPECT_EQ(suggestions(QString::fromUtf8("Haus\xE4\xB8\xAD")), QStringList());
}

// "color" is right in en_US and wrong in de_DE, so the pair of checks also shows that the second
// request really switched the dictionary.
TEST_F(SpellcheckBroker, SystemDictionaries)
{
    unsetenv("QTSPELLCHECK_DICTIONARY_PATH");
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("en_US")));
    EXPECT_TRUE(broker->check(QStringLiteral("color")));
    EXPECT_FALSE(broker->check(QStringLiteral("colr")));
    EXPECT_TRUE(suggestions(QStringLiteral("speling")).contains(QStringLiteral("spelling")));
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("de_DE")));
    EXPECT_TRUE(
        broker->check(QString::fromUtf8("Stra\xC3\x9F"
                                        "e")));
    EXPECT_FALSE(broker->check(QStringLiteral("color")));
}

TEST_F(SpellcheckBroker, LearnedWordsAreKeptInThePersonalList)
{
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("en_TEST")));
    const QString learned = QString::fromUtf8("Zw\xC3\xB6lfling");
    EXPECT_FALSE(broker->check(learned));
    broker->add(learned);
    // The second add finds the word in the set and writes nothing, which is why the file checked
    // below holds it once.
    broker->add(learned);
    broker->add(QStringLiteral("two\nlines"));
    broker->add(QString());
    EXPECT_TRUE(broker->check(learned));
    EXPECT_TRUE(broker->check(QStringLiteral("two\nlines")));
    // The word with the line break is remembered as a whole, not as its two lines.
    EXPECT_FALSE(broker->check(QStringLiteral("two")));
    EXPECT_EQ(personalFile(), QByteArray("Zw\xC3\xB6lfling\n"));

    // Learned for any dictionary, and for good: a list written earlier is read on first use.
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("de_TEST")));
    EXPECT_TRUE(broker->check(learned));

    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    const QString nested = other.filePath(QStringLiteral("a/b"));
    ASSERT_TRUE(QDir().mkpath(nested));
    QFile earlier(nested + QStringLiteral("/personal_words.txt"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    // One list with a CRLF line end, an empty line and a last line without its line feed, to cover
    // each case the reader and the append have to handle.
    earlier.write("first\r\nsecond\n\nthird");
    // Closing flushes the text to disk before the broker reads the file.
    earlier.close();
    // The broker compares the path on each use, so the next check drops the old list and reads
    // this one.
    setenv("QTSPELLCHECK_PERSONAL_PATH", nested.toUtf8().constData(), 1);
    for (const char* word : {"first", "second", "third"})
        EXPECT_TRUE(broker->check(QString::fromUtf8(word))) << word;
    // The earlier word stands only in the list of the previous folder.
    EXPECT_FALSE(broker->check(learned));
    broker->add(QStringLiteral("fourth"));
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    // "third" gets its missing line feed before "fourth" is added, and the older lines keep their
    // bytes, the carriage return included.
    EXPECT_EQ(earlier.readAll(), QByteArray("first\r\nsecond\n\nthird\nfourth\n"));

    // A folder that does not exist yet is made on the first learned word.
    const QString fresh = other.filePath(QStringLiteral("new/deeper"));
    setenv("QTSPELLCHECK_PERSONAL_PATH", fresh.toUtf8().constData(), 1);
    // Checking reads the missing file as an empty list and creates nothing; only the add below
    // makes the folder.
    EXPECT_FALSE(broker->check(QStringLiteral("fourth")));
    broker->add(QStringLiteral("fifth"));
    QFile made(fresh + QStringLiteral("/personal_words.txt"));
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll(), QByteArray("fifth\n"));
}

TEST_F(SpellcheckBroker, SessionWordsAreAcceptedExactlyAndNotStored)
{
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("en_TEST")));
    // The spaces are part of the word: nothing is trimmed, so "qwzx" alone stays wrong.
    broker->addToSession(QStringLiteral("  qwzx  "));
    broker->addToSession(QStringLiteral("Blorf"));
    EXPECT_TRUE(broker->check(QStringLiteral("  qwzx  ")));
    EXPECT_FALSE(broker->check(QStringLiteral("qwzx")));
    EXPECT_TRUE(broker->check(QStringLiteral("Blorf")));
    // Session words are matched with their case, unlike dictionary words, where "Hello" passes for
    // "hello".
    EXPECT_FALSE(broker->check(QStringLiteral("blorf")));
    // Session words are looked up before the dictionary, so they outlive a change of it.
    ASSERT_TRUE(broker->requestDictionary(QStringLiteral("de_TEST")));
    EXPECT_TRUE(broker->check(QStringLiteral("Blorf")));
    // Neither accepting a word for the session nor checking one may create the personal file.
    EXPECT_EQ(personalFile(), QByteArray("<missing>"));
}

TEST_F(SpellcheckBroker, OneServiceUnlessSwitchedOff)
{
    EXPECT_EQ(QtSpellcheckBroker::getInstance(), broker);
    setenv("QTSPELLCHECK_DISABLED", "1", 1);
    EXPECT_EQ(QtSpellcheckBroker::getInstance(), nullptr);
    // A variable that is set but empty counts as not switched off, and the same broker object
    // comes back.
    setenv("QTSPELLCHECK_DISABLED", "", 1);
    EXPECT_EQ(QtSpellcheckBroker::getInstance(), broker);
    unsetenv("QTSPELLCHECK_DISABLED");
}

}  // namespace
