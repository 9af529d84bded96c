/*
 * Links a control to its host: the handle carries a property pointer and a message receiver, while
 * the control base supplies empty hooks to override.
 */
#include "kadroform/UserControl.h"

UserControlHandle::UserControlHandle() = default;
UserControlHandle::~UserControlHandle() = default;

kadro::Property* UserControlHandle::property()
{
    return boundProperty;
}

void UserControlHandle::message(const char* text)
{
    // With no receiver set the message is dropped; a null text is delivered as an empty string.
    if (receiver)
        receiver(text ? std::string(text) : std::string());
}

void UserControlHandle::setProperty(kadro::Property* property)
{
    // Only the pointer is stored, so it stays usable only as long as the caller's object lives.
    boundProperty = property;
}

void UserControlHandle::setMessageReceiver(MessageReceiver messageReceiver)
{
    receiver = std::move(messageReceiver);
}

UserControl::UserControl(UserControlHandle* handle) : controlHandle(handle) {}
UserControl::~UserControl() = default;

void UserControl::activate() {}
void UserControl::clearData() {}
void UserControl::deactivate() {}
void UserControl::fillData() {}
void UserControl::message(const char*) {}
void UserControl::propertyActivated() {}
void UserControl::propertyClosed() {}
void UserControl::propertyOpened() {}

QWidget* UserControl::widget()
{
    return nullptr;
}
