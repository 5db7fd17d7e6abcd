// The Hub notifications' state kept in EngineState.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// A Hub notification waiting for the chat's mute settings.
struct PendingHubNotification {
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
    std::unordered_map<std::int64_t, PendingHubNotification> pending;  // by chat
    std::string ui_marker_path;                                        // "" when there is none to look at
    UiMarkerCache ui_marker;
};
