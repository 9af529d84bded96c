// The spell-checking methods called from a real page through fmx, over the spell-checking library
// with tiny dictionaries of our own.
#include <QDir>
#include <QFile>
#include <QWebView>
#include <cstdlib>

#include "ControlFixture.h"
#include "QtSpellcheck/QtSpellcheckBroker.h"

namespace {

// A path from the build without a trailing slash; the tests add "/en_TEST" to it themselves.
const QString testDictionaries = QStringLiteral(TEST_DICTIONARIES);

// Gives each test a loaded control, the test dictionaries and an empty folder for learned words.
// Everything is steered through environment variables, which belong to the whole process.
class FramixSpellcheckTest : public ControlFixture
{
protected:
    void SetUp() override
    {
        // The variables are set before the control is created and its page filled, so the service
        // never sees other paths. An ASSERT that fails here leaves SetUp at once.
        ControlFixture::SetUp();
        ASSERT_TRUE(personal.isValid());
        ASSERT_TRUE(folders.isValid());
        unsetenv("QTSPELLCHECK_DISABLED");
        setenv("QTSPELLCHECK_DICTIONARY_PATH", testDictionaries.toUtf8().constData(), 1);
        setenv("QTSPELLCHECK_PERSONAL_PATH", personal.path().toUtf8().constData(), 1);
        ASSERT_NE(createControl(), nullptr);
        ASSERT_TRUE(fillAndWait());
    }

    void TearDown() override
    {
        // Cleared so that these settings do not reach later tests in the same process.
        unsetenv("QTSPELLCHECK_DISABLED");
        unsetenv("QTSPELLCHECK_DICTIONARY_PATH");
        unsetenv("QTSPELLCHECK_PERSONAL_PATH");
        ControlFixture::TearDown();
    }

    // The script's own call: fmx.method('word'), with what it answers.
    QVariant call(const char* method, const QString& argument)
    {
        // The call runs in the page, so both the argument and the answer cross the script bridge.
        return js(QStringLiteral("fmx.%1(%2)").arg(QLatin1String(method), jsString(argument)));
    }

    bool check(const QString& word)
    {
        // The type is checked first because toBool() would turn a missing answer into false, which
        // looks like a misspelled word.
        const QVariant answer = call("spellcheckWord", word);
        EXPECT_EQ(answer.type(), QVariant::Bool) << word.toStdString();
        return answer.toBool();
    }

    bool choose(const QString& name)
    {
        const QVariant answer = call("setSpellcheckDictionary", name);
        EXPECT_EQ(answer.type(), QVariant::Bool) << name.toStdString();
        return answer.toBool();
    }

    // A reply list as the script sees it once parsed.
    QStringList parsed(const QString& expression)
    {
        // The page's own JSON parser reads the text, so a reply that is not valid JSON throws
        // there and gives no list.
        return js(QStringLiteral("JSON.parse(%1)").arg(expression)).toStringList();
    }

    QByteArray personalFile() const
    {
        // A missing file and an empty one both give an empty array, so comparing with QByteArray()
        // means that nothing was stored.
        QFile file(personal.filePath(QStringLiteral("personal_words.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Google Test builds a new fixture object for each test, so both folders start empty, and they
    // are deleted with the object.
    QTemporaryDir personal;
    QTemporaryDir folders;
};

TEST_F(FramixSpellcheckTest, DictionariesReachTheScriptAsAJsonArray)
{
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckDictionaries()")).toString(),
              QStringLiteral("[\"de_TEST\",\"en_TEST\"]"));

    // The folder is changed while the control is running: the list must be read again at each
    // call, and an empty folder must give an empty array, not null.
    setenv("QTSPELLCHECK_DICTIONARY_PATH", folders.path().toUtf8().constData(), 1);
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckDictionaries()")).toString(),
              QStringLiteral("[]"));

    // A name holding a quote and a backslash still gives the script one well-formed item.
    const QString odd = QStringLiteral("we\"ird\\name");
    // A dictionary is a pair of files, so both are copied under the odd name.
    for (const char* suffix : {".aff", ".dic"})
        ASSERT_TRUE(QFile::copy(testDictionaries + QStringLiteral("/en_TEST") + suffix,
                                folders.filePath(odd + suffix)));
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckDictionaries()")).toString(),
              QStringLiteral("[\"we\\\"ird\\\\name\"]"));
    const QStringList names = parsed(QStringLiteral("fmx.getSpellcheckDictionaries()"));
    ASSERT_EQ(names, QStringList({odd}));
    // The script takes the name from the list and passes it straight back, so it has to survive
    // both directions. The check of "hello" then shows that this dictionary is in use.
    EXPECT_TRUE(js(QStringLiteral("fmx.setSpellcheckDictionary(JSON.parse("
                                  "fmx.getSpellcheckDictionaries())[0])"))
                    .toBool());
    EXPECT_TRUE(check(QStringLiteral("hello")));
}

TEST_F(FramixSpellcheckTest, ChosenDictionaryChecksTheWords)
{
    ASSERT_TRUE(choose(QStringLiteral("en_TEST")));
    // Neither an unknown name, a name with a leading space nor an empty one is accepted. The
    // English words below still check correctly, so a refused name leaves the earlier choice in
    // place.
    EXPECT_FALSE(choose(QStringLiteral("fr_TEST")));
    EXPECT_FALSE(choose(QStringLiteral(" en_TEST")));
    EXPECT_FALSE(choose(QString()));

    struct Case
    {
        const char* word;
        bool correct;
    };
    // Blank words need no dictionary: they are never misspelled.
    const Case english[] = {{"hello", true},       {"Hello", true}, {"helo", false},
                            {"caf\xC3\xA9", true}, {"", true},      {"   ", true},
                            {"\t\n ", true},       {"Haus", false}};
    for (const Case& c : english)
        EXPECT_EQ(check(QString::fromUtf8(c.word)), c.correct) << c.word;

    // "Haus" and "hello" swap their answers from the table above, which shows that the new choice
    // replaced the old one.
    ASSERT_TRUE(choose(QStringLiteral("de_TEST")));
    // The literal is split before the e because e is a hex digit and would otherwise be read as
    // part of the \x9F escape.
    const Case german[] = {{"Gr\xC3\xBC\xC3\x9F"
                            "e",
                            true},
                           {"Haus", true},
                           {"hello", false},
                           {" ", true}};
    for (const Case& c : german)
        EXPECT_EQ(check(QString::fromUtf8(c.word)), c.correct) << c.word;
}

TEST_F(FramixSpellcheckTest, GuessesReachTheScriptAsAJsonArray)
{
    ASSERT_TRUE(choose(QStringLiteral("en_TEST")));
    // Only the presence of "hello" is required, not its place or what else is suggested.
    EXPECT_TRUE(parsed(QStringLiteral("fmx.getSpellcheckGuesses('helo')"))
                    .contains(QStringLiteral("hello")));
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckGuesses('qqqqqqqqqqqq')")).toString(),
              QStringLiteral("[]"));

    ASSERT_TRUE(choose(QStringLiteral("de_TEST")));
    const QString guesses = call("getSpellcheckGuesses", QString::fromUtf8("Gr\xC3\xBC"
                                                                           "e"))
                                .toString();
    EXPECT_TRUE(guesses.startsWith(QLatin1Char('['))) << guesses.toStdString();
    EXPECT_TRUE(
        guesses.contains(QString::fromUtf8("\"Gr\xC3\xBC\xC3\x9F"
                                           "e\"")))
        << guesses.toStdString();
}

TEST_F(FramixSpellcheckTest, LearnedWordsAreKeptIgnoredWordsOnlyForTheSession)
{
    ASSERT_TRUE(choose(QStringLiteral("en_TEST")));
    const QString learned = QString::fromUtf8("Zw\xC3\xB6lfling");
    EXPECT_FALSE(check(learned));
    // Learning returns nothing, which reaches the test as an invalid QVariant.
    EXPECT_FALSE(call("learnSpellcheckWord", learned).isValid());
    EXPECT_TRUE(check(learned));
    // One word per line in UTF-8, written by the time the call returns.
    EXPECT_EQ(personalFile(), QByteArray("Zw\xC3\xB6lfling\n"));

    // The word goes to the service with its spaces: only the very same text is accepted.
    EXPECT_FALSE(check(QStringLiteral(" Blorfix ")));
    EXPECT_FALSE(call("ignoreSpellcheckWord", QStringLiteral(" Blorfix ")).isValid());
    EXPECT_TRUE(check(QStringLiteral(" Blorfix ")));
    EXPECT_FALSE(check(QStringLiteral("Blorfix")));
    // The file is unchanged, so ignoring a word stores nothing.
    EXPECT_EQ(personalFile(), QByteArray("Zw\xC3\xB6lfling\n"));
    // Learned and ignored words are tied to no dictionary and must survive a change of language.
    ASSERT_TRUE(choose(QStringLiteral("de_TEST")));
    EXPECT_TRUE(check(learned));
    EXPECT_TRUE(check(QStringLiteral(" Blorfix ")));
}

TEST_F(FramixSpellcheckTest, WithoutTheServiceEveryAnswerIsNeutral)
{
    // A dictionary is chosen first, so the neutral answers below come from the switch and not from
    // a missing choice.
    ASSERT_TRUE(choose(QStringLiteral("en_TEST")));
    setenv("QTSPELLCHECK_DISABLED", "1", 1);
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckDictionaries()")).toString(),
              QStringLiteral("[]"));
    EXPECT_EQ(js(QStringLiteral("fmx.getSpellcheckGuesses('helo')")).toString(),
              QStringLiteral("[]"));
    EXPECT_FALSE(choose(QStringLiteral("en_TEST")));
    // Blank words count as correct while the service runs, but here they too must give false.
    for (const char* word : {"hello", "", "   "})
        EXPECT_FALSE(check(QString::fromUtf8(word))) << word;
    call("learnSpellcheckWord", QStringLiteral("Unstored"));
    call("ignoreSpellcheckWord", QStringLiteral("Unignored"));

    // Asked afresh each time: the service answers again once it is back.
    unsetenv("QTSPELLCHECK_DISABLED");
    // No dictionary is chosen again, so the earlier choice must have outlasted the pause. The two
    // words after it show that the calls made meanwhile were dropped, not queued.
    EXPECT_TRUE(check(QStringLiteral("hello")));
    EXPECT_FALSE(check(QStringLiteral("Unstored")));
    EXPECT_FALSE(check(QStringLiteral("Unignored")));
    EXPECT_EQ(personalFile(), QByteArray());
}

TEST_F(FramixSpellcheckTest, WithoutTheViewEveryAnswerIsNeutral)
{
    ASSERT_TRUE(choose(QStringLiteral("en_TEST")));
    // Deleting the view must also clear the pointer that widget() returns, which the next line
    // checks before anything relies on it.
    delete qobject_cast<QWebView*>(fmx->widget());
    ASSERT_EQ(fmx->widget(), nullptr);

    // Called directly from C++, since the page that could run script went with the view.
    EXPECT_EQ(fmx->getSpellcheckDictionaries(), QStringLiteral("[]"));
    EXPECT_EQ(fmx->getSpellcheckGuesses(QStringLiteral("helo")), QStringLiteral("[]"));
    EXPECT_FALSE(fmx->setSpellcheckDictionary(QStringLiteral("en_TEST")));
    EXPECT_FALSE(fmx->spellcheckWord(QStringLiteral("hello")));
    EXPECT_FALSE(fmx->spellcheckWord(QStringLiteral(" ")));
    fmx->learnSpellcheckWord(QStringLiteral("Viewless"));
    fmx->ignoreSpellcheckWord(QStringLiteral("Viewlessly"));
    EXPECT_EQ(personalFile(), QByteArray());
    // Asking the service itself shows that it still works with en_TEST, so the false answers came
    // from the missing view. It also shows that neither word was learned or ignored.
    QtSpellcheckBroker* broker = QtSpellcheckBroker::getInstance();
    ASSERT_NE(broker, nullptr);
    EXPECT_TRUE(broker->check(QStringLiteral("hello")));
    EXPECT_FALSE(broker->check(QStringLiteral("Viewless")));
    EXPECT_FALSE(broker->check(QStringLiteral("Viewlessly")));
}

}  // namespace
