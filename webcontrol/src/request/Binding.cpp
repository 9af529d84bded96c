#include "request/Binding.h"

namespace framix::request {

BindingCheck checkBinding(const QByteArray& currentPath, QByteArray& initialPath)
{
    if (currentPath == initialPath)
        return BindingCheck::InSync;
    // A path that lost its last "(...)" selector still names the same binding.
    const int selector = initialPath.lastIndexOf('(');
    if (selector > 0 && currentPath == initialPath.left(selector))
        return BindingCheck::InSync;
    if (!currentPath.isEmpty() && initialPath.isEmpty()) {
        initialPath = currentPath;
        return BindingCheck::Adopted;
    }
    return BindingCheck::OutOfSync;
}

}  // namespace framix::request
