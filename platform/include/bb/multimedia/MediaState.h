#pragma once
#include <QObject>

namespace bb::multimedia {

// Where a player stands. The numbers are fixed: product code publishes them.
class MediaState {
    Q_GADGET
public:
    enum Type { Unprepared = 0, Prepared = 1, Started = 2, Paused = 3, Stopped = 4 };
    Q_ENUM(Type)
};

}  // namespace bb::multimedia
Q_DECLARE_METATYPE(bb::multimedia::MediaState::Type)
