// The clipboard request of the script: one entry with all the formats it names.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "Framix.h"
#include "output/ClipboardEntry.h"

namespace {

QClipboard::Mode clipboardMode(framix::output::ClipboardChoice choice)
{
    switch (choice) {
        case framix::output::ClipboardChoice::Selection:
            return QClipboard::Selection;
        case framix::output::ClipboardChoice::FindBuffer:
            return QClipboard::FindBuffer;
        // Leaves the switch for the return below, which also covers a value outside the
        // enumerators.
        case framix::output::ClipboardChoice::Clipboard:
            break;
    }
    return QClipboard::Clipboard;
}

}  // namespace

void Framix::createClipboardData()
{
    // On the heap, because the clipboard takes ownership in setMimeData; it must not be deleted
    // here.
    auto* entry = new QMimeData;
    const framix::output::ClipboardChoice choice =
        framix::output::fillClipboardEntry(parameters, *entry);
    // Replaces what that clipboard held, so all formats have to be in the entry by now.
    QApplication::clipboard()->setMimeData(entry, clipboardMode(choice));
}
