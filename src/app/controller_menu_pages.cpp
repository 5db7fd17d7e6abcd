// Where the interface returns when a menu page closes. The pages' own slots live beside their
// parts (controller_side_menu.cpp, controller_proxy.cpp, controller_files.cpp).
#include "app/controller.h"

#include <bb/cascades/container.h>

void DuVezudOzoda::showMainScreenAfterMenu() {
    showOnlyScreen(!authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen));
}
