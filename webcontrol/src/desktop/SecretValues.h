// Keeps secrets out of the log while the script still gets the real value.
#pragma once

#include <QString>

namespace framix::desktop {

// True for variables whose values must not be written to the log: the proxy password setting and
// every name holding PASS, SECRET, TOKEN, KEY, AUTH, CREDENTIAL, COOKIE, SESSION or PRIVATE, in
// any case.
bool isSecretName(const QString& name);

// The value as it may appear in the log: a fixed mask for a non-empty secret (the mask does not
// reveal the length); otherwise the value with the user information of every URL in it
// (user:password@) masked.
QString loggableValue(const QString& name, const QString& value);

}  // namespace framix::desktop
