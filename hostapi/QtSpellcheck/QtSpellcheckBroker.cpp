// The process-wide spell-checking service: one chosen dictionary, the personal word list and the
// words accepted for this session (which lasts as long as the process).
#include "QtSpellcheck/QtSpellcheckBroker.h"

#include <QSet>
#include <memory>

#include "DictionaryFolders.h"
#include "HunspellDictionary.h"
#include "PersonalWords.h"

namespace {

struct BrokerState
{
    std::unique_ptr<spellcheck::HunspellDictionary> dictionary;
    QString dictionaryAffix;
    QString dictionaryWords;
    std::unique_ptr<spellcheck::PersonalWords> personal;
    QSet<QString> sessionWords;

    // The personal list of the file in use now; read again when that file is another one.
    spellcheck::PersonalWords& personalWords()
    {
        const QString path = spellcheck::personalWordsFile();
        if (!personal || personal->path() != path)
            personal = std::make_unique<spellcheck::PersonalWords>(path);
        return *personal;
    }
};

BrokerState& state()
{
    static BrokerState brokerState;
    return brokerState;
}

}  // namespace

QtSpellcheckBroker* QtSpellcheckBroker::getInstance()
{
    // Spell-checking can be switched off for the whole process.
    if (!qEnvironmentVariableIsEmpty("QTSPELLCHECK_DISABLED"))
        return nullptr;
    static QtSpellcheckBroker broker;
    return &broker;
}

void QtSpellcheckBroker::listDictionaries(QStringList& dictionaries)
{
    const QList<spellcheck::DictionaryFiles> found =
        spellcheck::findDictionaries(spellcheck::dictionaryFolders());
    for (const spellcheck::DictionaryFiles& files : found)
        dictionaries.append(files.name);
}

bool QtSpellcheckBroker::requestDictionary(const QString& name)
{
    const QList<spellcheck::DictionaryFiles> found =
        spellcheck::findDictionaries(spellcheck::dictionaryFolders());
    for (const spellcheck::DictionaryFiles& files : found) {
        if (files.name != name)
            continue;
        BrokerState& broker = state();
        if (!broker.dictionary || broker.dictionaryAffix != files.affixPath ||
            broker.dictionaryWords != files.wordsPath) {
            broker.dictionary = std::make_unique<spellcheck::HunspellDictionary>(files);
            broker.dictionaryAffix = files.affixPath;
            broker.dictionaryWords = files.wordsPath;
        }
        return true;
    }
    // An unknown name leaves the dictionary in use as it was.
    return false;
}

bool QtSpellcheckBroker::check(const QString& word)
{
    BrokerState& broker = state();
    if (broker.sessionWords.contains(word) || broker.personalWords().contains(word))
        return true;
    return broker.dictionary && broker.dictionary->spell(word);
}

void QtSpellcheckBroker::suggest(const QString& word, QStringList& suggestions)
{
    BrokerState& broker = state();
    if (broker.dictionary)
        suggestions.append(broker.dictionary->suggest(word));
}

void QtSpellcheckBroker::add(const QString& word)
{
    if (!state().personalWords().add(word))
        qWarning("QtSpellcheck: could not store a learned word in %s",
                 qUtf8Printable(state().personalWords().path()));
}

void QtSpellcheckBroker::addToSession(const QString& word)
{
    state().sessionWords.insert(word);
}
