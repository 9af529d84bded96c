// The web control's plug-in, loaded from the host program's own folder.
#pragma once

#include <QLibrary>
#include <QString>

class QWidget;
class UserControl;
class UserControlHandle;

namespace refhost {

class ControlPlugin
{
public:
    using CreateControl = UserControl* (*)(UserControlHandle*, QWidget*, const char*);

    // Loads "_uc_Framix" from folder; errorString() tells why when it fails.
    bool load(const QString& folder);
    QString errorString() const { return error_; }

    // A new control on parent; null when the plug-in refuses.
    UserControl* create(UserControlHandle* handle, QWidget* parent,
                        const QByteArray& options) const;

private:
    QLibrary library_;
    CreateControl createControl_ = nullptr;
    QString error_;
};

}  // namespace refhost
