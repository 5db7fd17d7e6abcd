#pragma once
// The names product code logs for a media player's states ("Started", "Stopped", ...).
#include <QString>

namespace corvid::platform {

// The name of a bb::multimedia::MediaState value; "unknown" for any other number.
QString mediaStateName(int state);

}  // namespace corvid::platform
