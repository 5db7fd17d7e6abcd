/*
 * Keeps what is known of each chat's notification settings in the engine state's notify part
 * (title, scope, mute values, the raw settings text, the peer user of a private chat) and tells
 * whether a chat is muted. Every writer opens that part through opened(), which builds the cache's
 * writable view with its write key, while chat_mute_state reads the engine state directly. A chat
 * that uses the default mute time takes it from the scope slot its chat type maps to. Both the
 * chat's own settings and its scope's settings must have been remembered before its mute state is
 * known.
 */
#include "chat_notify_cache.h"

#include <algorithm>

#include "engine_state.h"
#include "json_fields.h"

// Only the chat notify cache's own file opens its part of the engine state (topic_state.h).
template <>
struct WriteKey<ChatNotifyCache> {};

namespace {

// The chat notify cache's own view, from the view of the topic that asks.
NotifyCacheView opened(EngineView asking) { return NotifyCacheView(asking, WriteKey<ChatNotifyCache>{}); }

}  // namespace

// A mute_for of 0 or more wins, clamped to the int32 maximum, and a missing flag then counts as
// using the default; a negative mute_for is treated as unusable, and the flag alone still succeeds
// with mute_for 0. Example: "mute_for":5000000000 with no flag gives mute_for 2147483647 and
// use_default true.
bool extract_chat_notification_settings(const std::string& json, std::int32_t& mute_for, bool& use_default) {
    std::int64_t m = extract_json_int_field(json, "mute_for");
    bool flag = true;
    bool has_flag = extract_json_bool_field(json, "use_default_mute_for", flag);
    if (m >= 0) {
        use_default = has_flag ? flag : true;
        mute_for = static_cast<std::int32_t>(std::min<std::int64_t>(m, 2147483647LL));
        return true;
    }
    if (has_flag) {
        use_default = flag;
        mute_for = 0;
        return true;
    }
    return false;
}

NotifyScope notify_scope_of_chat_type(const std::string& t) {
    if (t == "private" || t == "secret") return kNotifyScopePrivate;
    if (t == "basic_group" || t == "supergroup") return kNotifyScopeGroup;
    if (t == "channel") return kNotifyScopeChannel;
    return kNotifyScopeUnknown;
}

// Unknown (false, muted false) for chat 0, for a chat whose settings were never read, and for a
// default-following chat whose scope is unknown or whose scope slot was never set. Example: own
// mute_for 0 with use_default true, scope group, group slot mute_for 3600 gives muted true.
bool chat_mute_state(const EngineState& st, std::int64_t chat_id, bool& muted) {
    muted = false;
    if (chat_id == 0) return false;
    auto it = st.notify.chat_settings.find(chat_id);
    if (it == st.notify.chat_settings.end() || !it->second.known) return false;
    std::int32_t effective = it->second.mute_for;
    if (it->second.use_default_mute_for) {
        auto sc = st.notify.chat_scope.find(chat_id);
        if (sc == st.notify.chat_scope.end() || sc->second == kNotifyScopeUnknown) return false;
        // kNotifyScopeUnknown (3) is turned away just above, so the index stays within the three
        // slots.
        const ScopeNotifySettings& slot = st.notify.scope_settings[static_cast<std::size_t>(sc->second)];
        if (!slot.known) return false;
        effective = slot.mute_for;
    }
    muted = effective > 0;
    return true;
}

void remember_chat_notify_fields(EngineView asking, std::int64_t chat_id, const std::string& title,
                                 const std::string& chat_type, const std::string& chat_json) {
    NotifyCacheView st = opened(asking);
    // An empty title or type leaves the stored one as it was.
    if (chat_id == 0) return;
    if (!title.empty()) st.notify.chat_titles[chat_id] = title;
    if (!chat_type.empty()) st.notify.chat_scope[chat_id] = notify_scope_of_chat_type(chat_type);
    std::int32_t mute_for = 0;
    bool use_default = true;
    if (extract_chat_notification_settings(chat_json, mute_for, use_default)) {
        ChatNotifySettingsCache& entry = st.notify.chat_settings[chat_id];
        entry.known = true;
        entry.mute_for = mute_for;
        entry.use_default_mute_for = use_default;
    }
    std::string raw = extract_json_object_field_raw(chat_json, "notification_settings");
    // The raw settings text is stored even when no mute value was readable, which makes an entry
    // whose known stays false.
    if (!raw.empty()) st.notify.chat_settings[chat_id].settings_json = raw;
    // Only a positive peer user id is stored; a later chat with the same peer replaces the earlier
    // mapping.
    if (chat_type == "private" || chat_type == "secret") {
        std::string type = extract_json_object_field_raw(chat_json, "type");
        std::int64_t user_id = extract_json_int_field(type, "user_id");
        if (user_id >= 1) st.notify.peer_user_chat_id[user_id] = chat_id;
    }
}

void remember_chat_title(EngineView asking, std::int64_t chat_id, const std::string& title) {
    NotifyCacheView st = opened(asking);
    st.notify.chat_titles[chat_id] = title;
}

void remember_chat_settings(EngineView asking, std::int64_t chat_id, std::int32_t mute_for, bool use_default,
                            const std::string& settings_json) {
    NotifyCacheView st = opened(asking);
    // Unlike remember_chat_notify_fields, this marks the entry known unconditionally; an empty
    // settings_json keeps the earlier raw text.
    ChatNotifySettingsCache& entry = st.notify.chat_settings[chat_id];
    entry.known = true;
    entry.mute_for = mute_for;
    entry.use_default_mute_for = use_default;
    if (!settings_json.empty()) entry.settings_json = settings_json;
}

void remember_scope_settings(EngineView asking, int slot, std::int32_t mute_for) {
    NotifyCacheView st = opened(asking);
    // Slots outside 0..2, kNotifyScopeUnknown among them, are ignored, which keeps
    // chat_mute_state's index into scope_settings in range.
    if (slot < 0 || slot > 2) return;
    st.notify.scope_settings[static_cast<std::size_t>(slot)].known = true;
    st.notify.scope_settings[static_cast<std::size_t>(slot)].mute_for = mute_for;
}
