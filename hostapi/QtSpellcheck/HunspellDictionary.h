// One loaded Hunspell dictionary, spoken to in Qt texts whatever its own encoding.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class Hunspell;
class QTextCodec;

namespace spellcheck {

struct DictionaryFiles;

class HunspellDictionary
{
public:
    explicit HunspellDictionary(const DictionaryFiles& files);
    ~HunspellDictionary();

    bool spell(const QString& word) const;
    QStringList suggest(const QString& word) const;

private:
    // False when the dictionary's encoding cannot hold the word.
    bool encode(const QString& word, std::string& encoded) const;

    std::unique_ptr<Hunspell> hunspell;
    QTextCodec* codec = nullptr;
};

}  // namespace spellcheck
