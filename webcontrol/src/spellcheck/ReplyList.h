// The lists the script receives from the spell-checking methods.
#pragma once

#include <QString>
#include <QStringList>

namespace framix::spellcheck {

// A JSON array of strings without spaces, items in their order: "[\"a\",\"b\"]", "[]" when empty.
// Quotes, backslashes and control characters in an item are escaped, so that a word holding them
// neither breaks the array nor turns into several items.
QString replyList(const QStringList& items);

}  // namespace framix::spellcheck
