// Where the dictionaries are and which ones there are.
#pragma once

#include <QString>
#include <QStringList>

namespace spellcheck {

// One Hunspell dictionary: its name and its two files.
struct DictionaryFiles
{
    QString name;
    QString affixPath;
    QString wordsPath;
};

// The folders searched for dictionaries: those of QTSPELLCHECK_DICTIONARY_PATH when it is set (a
// list in the platform's path-list form), otherwise the system's Hunspell folder.
QStringList dictionaryFolders();

// Every dictionary (a ".dic" file with its ".aff" file beside it) in the folders, named after the
// file without its suffix; each folder's names sorted, a name found twice kept from the first
// folder.
QList<DictionaryFiles> findDictionaries(const QStringList& folders);

}  // namespace spellcheck
