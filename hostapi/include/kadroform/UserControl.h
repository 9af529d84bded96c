// What the plug-in uses of the host's GUI framework library (kadroform).
#pragma once

#include <functional>
#include <string>

class QWidget;

namespace kadro {
class Property;
}

// Exported by the library itself (KADROFORM_BUILD), imported by everything that uses it.
#if defined(_WIN32) && defined(KADROFORM_BUILD)
#define KADROFORM_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define KADROFORM_EXPORT __declspec(dllimport)
#else
#define KADROFORM_EXPORT __attribute__((visibility("default")))
#endif

// The host's side of one control: its binding to host data and its message channel.
class KADROFORM_EXPORT UserControlHandle
{
public:
    using MessageReceiver = std::function<void(const std::string&)>;

    UserControlHandle();
    virtual ~UserControlHandle();

    // The host property the control is bound to, or null.
    virtual kadro::Property* property();
    // Hands a text from the control to the host.
    virtual void message(const char* text);

    // Host side: set up the binding and where the control's messages go.
    void setProperty(kadro::Property* property);
    void setMessageReceiver(MessageReceiver receiver);

private:
    kadro::Property* boundProperty = nullptr;
    MessageReceiver receiver;
};

// Base of every control the host places on a form. The order of the virtual operations is the
// host's calling convention and must not change.
class KADROFORM_EXPORT UserControl
{
public:
    explicit UserControl(UserControlHandle* handle);

    virtual void activate();
    virtual void clearData();
    virtual void deactivate();
    virtual void fillData();
    virtual void message(const char* text);
    virtual void propertyActivated();
    virtual void propertyClosed();
    virtual void propertyOpened();
    virtual QWidget* widget();
    virtual ~UserControl();

    UserControlHandle* handle() const { return controlHandle; }

private:
    UserControlHandle* controlHandle;
};
