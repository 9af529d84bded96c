#include "ControlPlugin.h"

#include <QDir>

#include "kadroform/UserControl.h"

namespace refhost {

bool ControlPlugin::load(const QString& folder)
{
    library.setFileName(QDir(folder).filePath(QStringLiteral("_uc_Framix")));
    if (!library.load()) {
        error = library.errorString();
        return false;
    }
    createControl = reinterpret_cast<CreateControl>(library.resolve("createControl"));
    if (!createControl) {
        error = QStringLiteral("%1 has no createControl: %2")
                    .arg(library.fileName(), library.errorString());
        return false;
    }
    return true;
}

UserControl* ControlPlugin::create(UserControlHandle* handle, QWidget* parent,
                                   const QByteArray& options) const
{
    return createControl ? createControl(handle, parent, options.constData()) : nullptr;
}

}  // namespace refhost
