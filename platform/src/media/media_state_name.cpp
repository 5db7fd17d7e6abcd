/*
 * Maps a bb::multimedia::MediaState value, passed as a plain int, to a fixed readable name; it
 * keeps no state and each call stands alone.
 */
#include "corvid/platform/media_state_name.h"

#include <bb/multimedia/MediaState.h>

namespace corvid::platform {

QString mediaStateName(int state) {
    using bb::multimedia::MediaState;
    switch (state) {
        case MediaState::Unprepared:
            return QStringLiteral("Unprepared");
        case MediaState::Prepared:
            return QStringLiteral("Prepared");
        case MediaState::Started:
            return QStringLiteral("Started");
        case MediaState::Paused:
            return QStringLiteral("Paused");
        case MediaState::Stopped:
            return QStringLiteral("Stopped");
        // Any int outside the five listed states falls here, so the result is never empty.
        default:
            return QStringLiteral("unknown");
    }
}

}  // namespace corvid::platform
