/*
 * Turns an ordered list of folders into the Hunspell dictionaries found in them, where the folder
 * order decides which of two equally named dictionaries is kept.
 */
#include "DictionaryFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace spellcheck {

QStringList dictionaryFolders()
{
    // A variable that is set but empty gives an empty list, not the system folder.
    if (qEnvironmentVariableIsSet("QTSPELLCHECK_DICTIONARY_PATH"))
        return qEnvironmentVariable("QTSPELLCHECK_DICTIONARY_PATH")
            .split(QDir::listSeparator(), Qt::SkipEmptyParts);
    return {QStringLiteral("/usr/share/hunspell")};
}

QList<DictionaryFiles> findDictionaries(const QStringList& folders)
{
    QList<DictionaryFiles> found;
    QSet<QString> names;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList({QStringLiteral("*.dic")}, QDir::Files | QDir::Readable, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString name = file.fileName().chopped(4);
            const QFileInfo affix(dir.filePath(name + QStringLiteral(".aff")));
            // Only names with a readable affix file are recorded, so an incomplete pair does not
            // block a complete one in a later folder.
            if (name.isEmpty() || names.contains(name) || !affix.isFile() || !affix.isReadable())
                continue;
            names.insert(name);
            found.append({name, affix.filePath(), file.filePath()});
        }
    }
    return found;
}

}  // namespace spellcheck
