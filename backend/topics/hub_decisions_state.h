// The Hub notifications' state kept in EngineState.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

// A Hub notification waiting for the chat's mute settings (or, for a group or channel, for
// the answer whether the user is a member).
struct PendingHubNotification {
    std::int64_t chat_id = 0;
    std::int64_t message_id = 0;
    std::int64_t date = 0;
    std::string sender_name;
    std::string text;
};

// The last look at the interface's marker file.
struct UiMarkerCache {
    std::string path;
    std::int64_t last_check_ms = 0;
    bool active = false;
};

struct HubState {
    std::deque<PendingHubNotification> pending;  // every deferred message, oldest first
    std::string ui_marker_path;                  // "" when there is none to look at
    UiMarkerCache ui_marker;
};
