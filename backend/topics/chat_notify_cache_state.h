// The chats' notification settings kept in EngineState.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

// Per-chat notification settings as last read from ZUVov.
struct ChatNotifySettingsCache {
    bool known = false;
    std::int32_t mute_for = 0;
    bool use_default_mute_for = true;
    std::string settings_json;
};

// Notification scope of a chat: private (and secret), group, channel, unknown.
enum NotifyScope : int {
    kNotifyScopePrivate = 0,
    kNotifyScopeGroup = 1,
    kNotifyScopeChannel = 2,
    kNotifyScopeUnknown = 3,
};

struct ScopeNotifySettings {
    bool known = false;
    std::int32_t mute_for = 0;
};

struct ChatNotifyCache {
    std::unordered_map<std::int64_t, ChatNotifySettingsCache> chat_settings;
    std::unordered_map<std::int64_t, NotifyScope> chat_scope;
    std::array<ScopeNotifySettings, 3> scope_settings{};
    std::unordered_map<std::int64_t, std::string> chat_titles;
    std::unordered_map<std::int64_t, std::int64_t> peer_user_chat_id;
};
