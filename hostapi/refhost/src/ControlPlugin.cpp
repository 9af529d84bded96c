/*
 * Looks up the plug-in's factory function once in load() and keeps the pointer; create() returns
 * null until a load has succeeded.
 */
#include "ControlPlugin.h"

#include <QDir>

#include "kadroform/UserControl.h"

namespace refhost {

bool ControlPlugin::load(const QString& folder)
{
    // QLibrary tries the platform's own prefix and suffix, such as ".so" or ".dll", so the bare
    // name is enough.
    library_.setFileName(QDir(folder).filePath(QStringLiteral("_uc_Framix")));
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    createControl_ = reinterpret_cast<CreateControl>(library_.resolve("createControl"));
    if (!createControl_) {
        error_ = QStringLiteral("%1 has no createControl: %2")
                     .arg(library_.fileName(), library_.errorString());
        return false;
    }
    return true;
}

UserControl* ControlPlugin::create(UserControlHandle* handle, QWidget* parent,
                                   const QByteArray& options) const
{
    return createControl_ ? createControl_(handle, parent, options.constData()) : nullptr;
}

}  // namespace refhost
