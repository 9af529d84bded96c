// Where a local storage name really leads once every symbolic link on its way is resolved.
#pragma once

#include <QString>
#include <QStringList>

namespace framix::transfer {

struct LocalPathCheck
{
    bool leavesRoot = false;   // a link on the way (or at its end) points outside the root
    bool throughLink = false;  // a component before the last is a link
};

// Walks root/segments one component at a time, resolving every link it meets. Components that do
// not exist yet end the walk: whatever gets made there is made below the last resolved folder. A
// link whose target cannot be resolved counts as leaving the root.
LocalPathCheck checkLocalPath(const QString& root, const QStringList& segments);

}  // namespace framix::transfer
