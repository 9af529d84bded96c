// The spell-checking service of the QtSpellcheck library, as the plug-in uses it.
#pragma once

#include <QString>
#include <QStringList>

#if defined(_WIN32) && defined(QTSPELLCHECK_BUILD)
#define QTSPELLCHECK_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define QTSPELLCHECK_EXPORT __declspec(dllimport)
#else
#define QTSPELLCHECK_EXPORT __attribute__((visibility("default")))
#endif

// One process-wide service; every call runs on the GUI thread.
class QTSPELLCHECK_EXPORT QtSpellcheckBroker
{
public:
    // The service, or null when it is not available. Callers ask afresh each time.
    static QtSpellcheckBroker* getInstance();

    // Fills the list with the names of the available dictionaries.
    void listDictionaries(QStringList& dictionaries);
    // True when the named dictionary is now the one that check and suggest use.
    bool requestDictionary(const QString& name);
    // True when the word is correct, known, learned or ignored.
    bool check(const QString& word);
    // Fills the list with replacement suggestions for the word.
    void suggest(const QString& word, QStringList& suggestions);
    // Learns the word for good.
    void add(const QString& word);
    // Accepts the word for the rest of the session.
    void addToSession(const QString& word);
};
