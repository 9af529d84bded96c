// Reading the process environment with the variable's full Unicode value.
#pragma once

#include <QString>

namespace framix::desktop {

// The variable's value; empty when it is unset or empty, and for a name holding a zero byte.
QString readEnvironmentValue(const QString& name);

}  // namespace framix::desktop
