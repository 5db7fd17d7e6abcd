/*
 * Gives each system UI object its own session, registers shared meta types, and drops the object
 * from the open-UI registry on destruction.
 */
#include "corvid/platform/system_ui_object.h"

#include "ui_session.h"

namespace corvid::platform {

SystemUiObject::SystemUiObject(QObject* parent) : QObject(parent), m_session(std::make_unique<UiSession>()) {
    registerSystemMetaTypes();
}

SystemUiObject::~SystemUiObject() { unregisterOpenUi(this); }

bool SystemUiObject::isShowing() const { return m_session->isOpen(); }

}  // namespace corvid::platform
