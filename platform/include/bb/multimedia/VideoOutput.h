/*
 * Lists where a player's video can go, registered with Qt's meta-object system so values convert
 * to names.
 */
#pragma once
#include <QObject>

namespace bb::multimedia {

class VideoOutput {
    Q_GADGET
public:
    enum Type { None = 0, PrimaryDisplay = 1 };
    Q_ENUM(Type)
};

}  // namespace bb::multimedia
