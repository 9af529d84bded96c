// Spell-checking for the script: every method hands its word to the spell-checking service as it
// came, and answers neutrally when the control has no view or there is no service.
#include "Framix.h"
#include "QtSpellcheck/QtSpellcheckBroker.h"
#include "WebKitView.h"
#include "spellcheck/ReplyList.h"

namespace {

const QString emptyList = QStringLiteral("[]");

// The service, when the control still has its view and the service is available now.
QtSpellcheckBroker* service(const QPointer<WebKitView>& view)
{
    return view ? QtSpellcheckBroker::getInstance() : nullptr;
}

}  // namespace

QString Framix::getSpellcheckDictionaries()
{
    QtSpellcheckBroker* broker = service(view);
    if (!broker)
        return emptyList;
    QStringList dictionaries;
    broker->listDictionaries(dictionaries);
    return framix::spellcheck::replyList(dictionaries);
}

bool Framix::setSpellcheckDictionary(QString qsLanguage)
{
    QtSpellcheckBroker* broker = service(view);
    return broker && broker->requestDictionary(qsLanguage);
}

bool Framix::spellcheckWord(QString qsword)
{
    QtSpellcheckBroker* broker = service(view);
    if (!broker)
        return false;
    // Nothing but white space is no misspelling.
    if (qsword.trimmed().isEmpty())
        return true;
    return broker->check(qsword);
}

QString Framix::getSpellcheckGuesses(QString qsword)
{
    QtSpellcheckBroker* broker = service(view);
    if (!broker)
        return emptyList;
    QStringList guesses;
    broker->suggest(qsword, guesses);
    return framix::spellcheck::replyList(guesses);
}

void Framix::learnSpellcheckWord(QString qsword)
{
    if (QtSpellcheckBroker* broker = service(view))
        broker->add(qsword);
}

void Framix::ignoreSpellcheckWord(QString qsword)
{
    if (QtSpellcheckBroker* broker = service(view))
        broker->addToSession(qsword);
}
