// Whether a control's host binding is still the one set up by the host's last data fill.
#pragma once

#include <QByteArray>

namespace framix::request {

enum class BindingCheck {
    InSync,     // same path, or the initial path without its last "(...)" selector
    Adopted,    // no fill yet: the current path became initialPath
    OutOfSync,  // neither; initialPath is left as it was
};

BindingCheck checkBinding(const QByteArray& currentPath, QByteArray& initialPath);

}  // namespace framix::request
