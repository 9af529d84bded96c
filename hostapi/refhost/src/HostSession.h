// One run of the reference host: the object model, the main window and the control on its form.
#pragma once

#include <QObject>
#include <memory>

#include "ControlPlugin.h"
#include "DocumentStore.h"
#include "HostSettings.h"
#include "HostWindow.h"
#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"

namespace refhost {

class HostSession : public QObject
{
    Q_OBJECT

public:
    explicit HostSession(HostSettings settings);
    ~HostSession() override;

    // Sets everything up and shows the window; false (with a line on standard error) on failure.
    bool start();

private:
    void onControlMessage(const std::string& text);
    void saveScreenshot();

    HostSettings settings_;
    std::unique_ptr<DocumentStore> store_;
    ControlPlugin plugin_;
    kadro::Property boundProperty_;
    UserControlHandle handle_;
    std::unique_ptr<HostWindow> window_;
    UserControl* control_ = nullptr;
    bool screenshotTaken_ = false;
};

}  // namespace refhost
