/*
 * Turns a script's request parameters into one clipboard entry and the choice of clipboard to put
 * it on. Every parameter but the mode adds a format to the caller's entry; placing the entry is
 * left to the caller.
 */
#include "output/ClipboardEntry.h"

#include <QMimeData>
#include <QString>

namespace framix::output {

namespace {

// Texts end at their first zero byte, as the script's encoders may pad them.
QString textUpToZero(const QByteArray& bytes)
{
    // The bytes "ab", zero, "c" give "ab"; without a zero byte the whole value is decoded.
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

}  // namespace

ClipboardChoice fillClipboardEntry(const QMap<QByteArray, QByteArray>& parameters, QMimeData& entry)
{
    ClipboardChoice choice = ClipboardChoice::Clipboard;
    for (auto parameter = parameters.cbegin(); parameter != parameters.cend(); ++parameter) {
        const QByteArray& name = parameter.key();
        // The mode is compared as plain text, before any Base64 decoding. An unknown value leaves
        // the choice unchanged.
        if (name == "mode") {
            if (parameter.value() == "Clipboard")
                choice = ClipboardChoice::Clipboard;
            else if (parameter.value() == "Selection")
                choice = ClipboardChoice::Selection;
            else if (parameter.value() == "FindBuffer")
                choice = ClipboardChoice::FindBuffer;
            continue;
        }
        // The default decoding skips whatever lies outside the alphabet.
        const QByteArray bytes = QByteArray::fromBase64(parameter.value());
        // "PGI+" arrives here as "<b>". Only these two formats are cut at a zero byte; others keep
        // all their bytes.
        if (name == "text/html")
            entry.setHtml(textUpToZero(bytes));
        else if (name == "text/plain")
            entry.setText(textUpToZero(bytes));
        else
            entry.setData(QString::fromUtf8(name), bytes);
    }
    return choice;
}

}  // namespace framix::output
