// The personal word list: the words the user has taught, kept in a UTF-8 file, one word a line.
#pragma once

#include <QSet>
#include <QString>

namespace spellcheck {

// The file of the list: "personal_words.txt" in the folder QTSPELLCHECK_PERSONAL_PATH names, or in
// the library's folder below the user's data folder.
QString personalWordsFile();

class PersonalWords
{
public:
    // Reads the list from the file (a missing file is an empty list).
    explicit PersonalWords(const QString& path);

    const QString& path() const { return filePath; }
    bool contains(const QString& word) const { return words.contains(word); }
    // Adds the word and appends it to the file, creating its folder when needed. Words that cannot
    // stand on one line of the file (empty, or holding a line break) are kept in memory only.
    // False when the file could not be written.
    bool add(const QString& word);

private:
    QString filePath;
    QSet<QString> words;
};

}  // namespace spellcheck
