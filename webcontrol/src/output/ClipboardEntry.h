// The clipboard entry that a script request describes in its parameters.
#pragma once

#include <QByteArray>
#include <QMap>

class QMimeData;

namespace framix::output {

enum class ClipboardChoice { Clipboard, Selection, FindBuffer };

// Fills `entry` from the parameters, visited in ascending byte order of their names: "mode"
// chooses the clipboard, "text/html" and "text/plain" become the entry's HTML and text, any other
// name is a MIME type for its decoded bytes. Values are Base64, decoded leniently. Returns the
// clipboard chosen.
ClipboardChoice fillClipboardEntry(const QMap<QByteArray, QByteArray>& parameters,
                                   QMimeData& entry);

}  // namespace framix::output
