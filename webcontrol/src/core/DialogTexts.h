// Captions of the script's confirm and prompt dialogs in the host's language.
#pragma once

#include <QString>

namespace framix::core {

struct DialogTexts
{
    QString confirmTitle;
    QString yes;
    QString no;
    QString ok;
    QString cancel;
};

// German for the language code "de" exactly, English for anything else.
DialogTexts dialogTexts(const QString& language);

}  // namespace framix::core
