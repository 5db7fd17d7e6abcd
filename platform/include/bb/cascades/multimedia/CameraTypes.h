#pragma once
#include <QObject>

namespace bb::cascades::multimedia {

class CameraUnit {
    Q_GADGET
public:
    enum Type { None = 0, Front = 1, Rear = 2 };
    Q_ENUM(Type)
};

class CameraMode {
    Q_GADGET
public:
    enum Type { Photo = 0, Video = 1 };
    Q_ENUM(Type)
};

// Why a camera step failed; product code logs the number.
class CameraError {
    Q_GADGET
public:
    enum Type { None = 0, Unknown = 1, Busy = 2, NotAvailable = 3, InvalidState = 4, Io = 5, NoFixture = 6 };
    Q_ENUM(Type)
};

}  // namespace bb::cascades::multimedia
Q_DECLARE_METATYPE(bb::cascades::multimedia::CameraError::Type)
