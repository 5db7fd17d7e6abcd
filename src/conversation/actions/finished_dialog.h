#pragma once
// A dialog's finished report is acted on once: the list dialog reports twice (as a result type
// and as an int), and a dialog that was replaced by a newer one may still report.
#include <QObject>
#include <QPointer>

namespace message_actions_detail {
// Set on a dialog once its finished report was acted on.
inline const char *const kHandled = "dialog_handled";
}  // namespace message_actions_detail

// The dialog that reported (sender), once: null for a second report or another sender. The
// member that held it lets go of it; the dialog is deleted later.
template <typename Dialog>
Dialog *takeFinishedDialog(QObject *sender, QPointer<Dialog> &member) {
    auto *dialog = qobject_cast<Dialog *>(sender);
    if (!dialog || dialog->property(message_actions_detail::kHandled).toBool()) return nullptr;
    dialog->setProperty(message_actions_detail::kHandled, true);
    if (member == dialog) member = nullptr;
    dialog->deleteLater();
    return dialog;
}
