#include "desktop/EnvironmentValues.h"

#include <cstdlib>

namespace framix::desktop {

QString readEnvironmentValue(const QString& name)
{
    // The C library would read the name only up to the zero byte, another variable's name.
    if (name.contains(QChar(0)))
        return QString();
    const QByteArray key = name.toUtf8();
    const char* narrow = std::getenv(key.constData());
    if (!narrow || !*narrow)
        return QString();
#if defined(_WIN32)
    // The 8-bit environment holds the value in the system code page; the wide one has it whole.
    wchar_t wideName[1024] = {};
    const int length = qMin(name.size(), 1023);
    for (int i = 0; i < length; ++i)
        wideName[i] = static_cast<wchar_t>(name.at(i).unicode());
    const wchar_t* wide = _wgetenv(wideName);
    return wide ? QString::fromWCharArray(wide) : QString();
#else
    return QString::fromUtf8(narrow);
#endif
}

}  // namespace framix::desktop
