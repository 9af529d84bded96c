/*
 * Checks words and collects suggestions through Hunspell, converting between Qt's UTF-16 strings
 * and the dictionary's own encoding. Both spell and suggest first pass the word through encode; if
 * that fails, Hunspell is not asked and the answer is false or an empty list.
 */
#include "HunspellDictionary.h"

#include <QFile>
#include <QRegularExpression>
#include <QTextCodec>
#include <hunspell.hxx>

#include "DictionaryFolders.h"

namespace spellcheck {

namespace {

// Hunspell names its encodings as in "ISO8859-1"; Qt knows them as "ISO-8859-1".
QTextCodec* codecNamed(const std::string& encoding)
{
    QString name = QString::fromStdString(encoding).trimmed();
    name.replace(QRegularExpression(QStringLiteral("^ISO8859-")), QStringLiteral("ISO-8859-"));
    QTextCodec* codec = QTextCodec::codecForName(name.toLatin1());
    return codec ? codec : QTextCodec::codecForName("UTF-8");
}

}  // namespace

// The codec is chosen from the encoding the loaded dictionary reports, so hunspell must be
// declared before codec in the class: members are initialised in declaration order.
HunspellDictionary::HunspellDictionary(const DictionaryFiles& files)
    : hunspell(std::make_unique<Hunspell>(QFile::encodeName(files.affixPath).constData(),
                                          QFile::encodeName(files.wordsPath).constData())),
      codec(codecNamed(hunspell->get_dict_encoding()))
{
}

HunspellDictionary::~HunspellDictionary() = default;

bool HunspellDictionary::encode(const QString& word, std::string& encoded) const
{
    QTextCodec::ConverterState state(QTextCodec::ConvertInvalidToNull | QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(word.constData(), word.size(), &state);
    // Characters the encoding lacks are counted as invalid, and a zero byte is refused as well, so
    // a word reaches Hunspell whole or not at all.
    if (state.invalidChars > 0 || bytes.contains('\0'))
        return false;
    encoded = bytes.toStdString();
    return true;
}

bool HunspellDictionary::spell(const QString& word) const
{
    std::string encoded;
    return encode(word, encoded) && hunspell->spell(encoded);
}

QStringList HunspellDictionary::suggest(const QString& word) const
{
    std::string encoded;
    QStringList suggestions;
    if (!encode(word, encoded))
        return suggestions;
    for (const std::string& suggestion : hunspell->suggest(encoded))
        suggestions.append(codec->toUnicode(suggestion.data(), int(suggestion.size())));
    return suggestions;
}

}  // namespace spellcheck
