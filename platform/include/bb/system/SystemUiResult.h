#pragma once
#include <QObject>

namespace bb::system {

// How a toast, dialog, list dialog or prompt was closed. The numbers are fixed:
// product code compares against them (2 is the confirm button; 1 is the toast's
// own button).
class SystemUiResult {
    Q_GADGET
public:
    enum Type {
        None = 0,
        ButtonSelection = 1,         // the toast's button
        ConfirmButtonSelection = 2,  // confirm button, or an item picked in a list that dismisses itself
        CancelButtonSelection = 3,
        ListItemSelection = 4,
        TimeOut = 5,  // a toast that went away by itself
        CustomButtonSelection = 6,
        Error = 7,
    };
    Q_ENUM(Type)
};

}  // namespace bb::system
