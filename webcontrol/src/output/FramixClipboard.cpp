// The clipboard request of the script: one entry with all the formats it names.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "Framix.h"
#include "output/ClipboardEntry.h"

namespace {

QClipboard::Mode clipboardMode(output::ClipboardChoice choice)
{
    switch (choice) {
        case output::ClipboardChoice::Selection:
            return QClipboard::Selection;
        case output::ClipboardChoice::FindBuffer:
            return QClipboard::FindBuffer;
        case output::ClipboardChoice::Clipboard:
            break;
    }
    return QClipboard::Clipboard;
}

}  // namespace

void Framix::createClipboardData()
{
    auto* entry = new QMimeData;
    const output::ClipboardChoice choice = output::fillClipboardEntry(parameters, *entry);
    QApplication::clipboard()->setMimeData(entry, clipboardMode(choice));
}
