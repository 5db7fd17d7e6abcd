#pragma once
#include <QObject>

namespace bb::cascades::pickers {

// Picker: choose one existing file. Saver: choose where a file goes.
// PickerMultiple: choose one or more existing files.
class FilePickerMode {
    Q_GADGET
public:
    enum Type { Picker = 0, Saver = 1, PickerMultiple = 2 };
    Q_ENUM(Type)
};

}  // namespace bb::cascades::pickers
