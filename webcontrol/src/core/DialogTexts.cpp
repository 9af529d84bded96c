/*
 * Returns one of two fixed caption sets, listed in the order of the struct's fields; codes such as
 * "DE" or "de_DE" get the English one.
 */
#include "core/DialogTexts.h"

namespace framix::core {

DialogTexts dialogTexts(const QString& language)
{
    if (language == QLatin1String("de"))
        return {QStringLiteral("Frage"), QStringLiteral("Ja"), QStringLiteral("Nein"),
                QStringLiteral("Ok"), QStringLiteral("Abbrechen")};
    return {QStringLiteral("Question"), QStringLiteral("Yes"), QStringLiteral("No"),
            QStringLiteral("Ok"), QStringLiteral("Cancel")};
}

}  // namespace framix::core
