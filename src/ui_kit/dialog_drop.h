#pragma once
// Closing a dialog the program opened: no reply is awaited from it any more, so it is
// cancelled, released once the event loop is back, and forgotten.
#include <QPointer>

template <typename Dialog>
void dropDialog(QPointer<Dialog> &dialog) {
    if (!dialog) return;
    dialog->cancel();
    dialog->deleteLater();
    dialog = nullptr;
}
