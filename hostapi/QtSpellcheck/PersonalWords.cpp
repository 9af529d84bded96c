/*
 * Reads the whole list into a set when constructed, so lookups need no file access. Learning a
 * word puts it in the set and appends one line to the file; lines already there are never
 * rewritten.
 */
#include "PersonalWords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace spellcheck {

QString personalWordsFile()
{
    const QString name = QStringLiteral("personal_words.txt");
    if (qEnvironmentVariableIsSet("QTSPELLCHECK_PERSONAL_PATH"))
        return QDir(qEnvironmentVariable("QTSPELLCHECK_PERSONAL_PATH")).filePath(name);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("QtSpellcheck/") + name);
}

PersonalWords::PersonalWords(const QString& path) : filePath(path)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        // Lists with CRLF line ends load too: "first\r" becomes "first".
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            words.insert(QString::fromUtf8(line));
    }
}

bool PersonalWords::add(const QString& word)
{
    if (words.contains(word))
        return true;
    words.insert(word);
    // Written out, "two\nlines" would come back as two words on the next load.
    if (word.isEmpty() || word.contains(QLatin1Char('\n')) || word.contains(QLatin1Char('\r')))
        return true;
    if (!QDir().mkpath(QFileInfo(filePath).absolutePath()))
        return false;
    QFile file(filePath);
    // Reading is needed for the check of the last byte below; Append puts the write at the end
    // wherever that check left the position.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append))
        return false;
    // A list whose last line was written by hand without its line feed gets one first.
    QByteArray line = word.toUtf8() + '\n';
    if (file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n")
        line.prepend('\n');
    return file.write(line) == line.size();
}

}  // namespace spellcheck
