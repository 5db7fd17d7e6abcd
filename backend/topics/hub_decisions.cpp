/*
 * Decides for each incoming message whether a hub notification event goes out now, is skipped, or
 * waits in HubState's pending deque until the chat's mute state, and for a group or channel its
 * membership, is known. Settings answers and updates store the scope and chat settings, then flush
 * the deque through the same decision, keeping arrival order. The interface marker file is checked
 * through a cache so a burst of messages costs at most one stat per check interval. The
 * mute_toggle command sends the chat's stored settings text back with mute_for flipped, so
 * settings must have arrived for that chat first.
 */
#include "hub_decisions.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "chat_notify_cache.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "message_reader.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "td_requests.h"
#include "text_cut.h"
#include "topic_hooks.h"

// Only the Hub decisions's own file opens its part of the engine state (topic_state.h).
template <>
struct WriteKey<HubState> {};

namespace {

// The Hub decisions's own view, from the view of the topic that asks.
HubView opened(EngineView asking) { return HubView(asking, WriteKey<HubState>{}); }

// Values below 1 become 0 (not muted); larger ones are capped to fit int32, e.g. 3000000000
// becomes 2147483647.
std::int32_t clamp_scope_mute_for(std::int64_t v) {
    if (v < 1) return 0;
    return static_cast<std::int32_t>(std::min<std::int64_t>(v, 2147483647LL));
}

// An unknown chat gives an empty title, which format_hub_notify_message_event then leaves out of
// the event.
std::string chat_title_of(const EngineState& st, std::int64_t chat_id) {
    auto it = st.notify.chat_titles.find(chat_id);
    return it == st.notify.chat_titles.end() ? std::string() : it->second;
}

// With no marker path set, the interface is never treated as running, so the open-chat skip never
// applies.
bool ui_running_now(HubState& hub) {
    if (hub.ui_marker_path.empty()) return false;
    return is_ui_running_active_at(hub.ui_marker, hub.ui_marker_path, mono_ms());
}

// The title is looked up at emit time, so a deferred message gets the title known when it is
// finally decided.
void emit_hub_notify(const EngineState& st, const PendingHubNotification& n) {
    const std::optional<EventLine> line = format_hub_notify_message_event(
        n.chat_id, n.message_id, n.date, chat_title_of(st, n.chat_id), n.sender_name, n.text);
    if (line) emit_event(*line);
}

// A group's or channel's membership is asked for when the chat arrives; until the answer
// the chat may be one the user has left.
bool awaits_membership(const EngineState& st, std::int64_t chat_id) {
    // Once membership has been recorded either way, the chat no longer waits; known_not_member
    // handles the negative case earlier.
    if (st.chats.is_member.count(chat_id)) return false;
    auto scope = st.notify.chat_scope.find(chat_id);
    return scope != st.notify.chat_scope.end() &&
           (scope->second == kNotifyScopeGroup || scope->second == kNotifyScopeChannel);
}

// Decides the deferred messages, oldest first; `settled_chat` no longer waits for its
// membership (0: none).
void decide_pending(HubView st, std::int64_t settled_chat) {
    // Every pending entry is visited once: it is dropped, decided, or moved into `waiting`, which
    // replaces the deque, so the entries left keep their original order.
    if (st.hub.pending.empty()) return;
    // Read once per pass so every entry is judged against the same interface state.
    const bool ui_running = ui_running_now(st.hub);
    std::deque<PendingHubNotification> waiting;
    for (PendingHubNotification& n : st.hub.pending) {
        const std::int64_t chat_id = n.chat_id;
        // Entries with a zero id, entries for the chat the running interface shows, and entries of
        // chats known to be left are dropped silently.
        if (chat_id == 0 || n.message_id == 0 || (ui_running && chat_id == st.history.open_chat_id) ||
            known_not_member(st.chats, chat_id))
            continue;
        bool muted = false;
        // The settled chat skips only the membership wait; an unknown mute state still keeps it
        // waiting.
        if (!chat_mute_state(st, chat_id, muted) || (chat_id != settled_chat && awaits_membership(st, chat_id))) {
            waiting.push_back(std::move(n));
            continue;
        }
        if (muted)
            dbg("HUB_SKIP chat_id=" + std::to_string(chat_id) + " reason=muted_pending");
        else
            emit_hub_notify(st, n);
    }
    // The moved-from originals go with the old deque; only entries still undecided remain.
    st.hub.pending.swap(waiting);
}

// Replaces the value after the first `"key":` (blanks skipped) by `replacement`
// when the value is `expect_a` or `expect_b`; false otherwise.
bool patch_bool_member(std::string& text, const std::string& key) {
    // The search uses the first match anywhere in the text, so a nested member with the same key
    // that comes first would be the one patched.
    std::size_t p = text.find("\"" + key + "\":");
    if (p == std::string::npos) return false;
    // Skips the opening quote, the key, the closing quote and the colon, e.g. 3 + 20 bytes for
    // "use_default_mute_for".
    p += key.size() + 3;
    while (p < text.size() && is_blank_byte(static_cast<unsigned char>(text[p]))) ++p;
    // A true value is rewritten to false; an existing false is accepted unchanged; anything else
    // fails the patch.
    if (text.compare(p, 4, "true") == 0) {
        text.replace(p, 4, "false");
        return true;
    }
    return text.compare(p, 5, "false") == 0;
}

bool patch_number_member(std::string& text, const std::string& key, std::int64_t value) {
    std::size_t p = text.find("\"" + key + "\":");
    if (p == std::string::npos) return false;
    p += key.size() + 3;
    while (p < text.size() && is_blank_byte(static_cast<unsigned char>(text[p]))) ++p;
    // Accepts an optional minus followed by at least one digit; the whole run is replaced, e.g.
    // `"mute_for": 0` becomes `"mute_for": 2147483647`.
    if (p >= text.size()) return false;
    std::size_t end = p;
    if (text[end] == '-') ++end;
    std::size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end == digits) return false;
    text.replace(p, end - p, std::to_string(value));
    return true;
}

}  // namespace

// A marker modified in the future gives a negative age and so still counts as fresh; otherwise an
// age of 15000 ms is fresh and 15001 ms is not.
bool ui_marker_is_fresh(bool stat_ok, std::int64_t mtime_s, bool wall_ok, std::int64_t wall_ms) {
    if (!stat_ok) return false;
    if (!wall_ok || wall_ms < 1) return false;
    return wall_ms - mtime_s * 1000 <= kUiMarkerFreshMs;
}

// The cache is reused only for the same path and a strictly earlier check within the interval,
// e.g. last check 1000, now 1400 reuses it, now 1500 looks again; a monotonic time equal to or
// before the last check also forces a fresh look.
bool is_ui_running_active_at(UiMarkerCache& c, const std::string& path, std::int64_t now_ms) {
    if (c.path == path && c.last_check_ms >= 1 && c.last_check_ms < now_ms &&
        now_ms - c.last_check_ms < kUiMarkerCheckIntervalMs) {
        return c.active;
    }
    // The check time is stored before the stat, so a failing stat is also cached for the interval.
    c.path = path;
    c.last_check_ms = now_ms;
    struct stat sb {};
    const bool stat_ok = ::stat(path.c_str(), &sb) == 0;
    struct timespec wall {};
    const bool wall_ok = ::clock_gettime(CLOCK_REALTIME, &wall) == 0;
    const std::int64_t wall_ms =
        static_cast<std::int64_t>(wall.tv_sec) * 1000 + static_cast<std::int64_t>(wall.tv_nsec) / 1000000;
    // The file's modification time is compared with wall-clock time, while the cache interval uses
    // monotonic time.
    c.active = ui_marker_is_fresh(stat_ok, stat_ok ? static_cast<std::int64_t>(sb.st_mtime) : 0, wall_ok, wall_ms);
    return c.active;
}

std::string hub_notify_text(const std::string& text) {
    std::string out = text;
    // The ellipsis is added only when cut_text_to_bytes reports it shortened the text, so the
    // result can exceed kHubTextLimit by those three bytes.
    if (cut_text_to_bytes(out, kHubTextLimit)) out += "\xE2\x80\xA6";  // "…"
    return out;
}

std::optional<EventLine> format_hub_notify_message_event(std::int64_t chat_id, std::int64_t message_id,
                                                         std::int64_t date, const std::string& chat_title,
                                                         const std::string& sender_name, const std::string& text) {
    // Date, title, sender and text are optional members, each added only when it carries a value.
    if (chat_id == 0 || message_id == 0) return std::nullopt;
    EventLine line(Event::HubNotifyMessage);
    line.i64(EventMember::ChatId, chat_id).i64(EventMember::MessageId, message_id);
    if (date >= 1) line.i64(EventMember::Date, date);
    if (!chat_title.empty()) line.str(EventMember::ChatTitle, chat_title);
    if (!sender_name.empty()) line.str(EventMember::SenderName, sender_name);
    if (!text.empty()) line.str(EventMember::Text, text);
    return line;
}

// Order matters: outgoing, shown-chat and non-member messages never enter the deque; the rest are
// decided now if the mute state is known, else deferred.
void run_hub_decision(EngineView asking, const MessagePreview& m, const std::string& sender_name) {
    HubView st = opened(asking);
    if (m.chat_id == 0 || m.id == 0) return;
    const bool ui_running = ui_running_now(st.hub);
    if (m.outgoing) return;
    if (ui_running && m.chat_id == st.history.open_chat_id) return;
    if (known_not_member(st.chats, m.chat_id)) {
        dbg("HUB_SKIP chat_id=" + std::to_string(m.chat_id) + " reason=not_member");
        return;
    }
    PendingHubNotification n;
    n.chat_id = m.chat_id;
    n.message_id = m.id;
    n.date = m.date;
    n.sender_name = sender_name;
    n.text = hub_notify_text(m.text);
    bool muted = false;
    // chat_mute_state returns false while the mute state cannot be decided yet, which is what
    // sends the message to the deque.
    if (chat_mute_state(st, m.chat_id, muted)) {
        if (muted) {
            dbg("HUB_SKIP chat_id=" + std::to_string(m.chat_id) + " reason=muted");
            return;
        }
        emit_hub_notify(st, n);
        return;
    }
    st.hub.pending.push_back(std::move(n));
    dbg("HUB_DEFER chat_id=" + std::to_string(m.chat_id) + " reason=mute_unknown");
    // The cap counts all chats together; pushing the 2001st entry drops the oldest one of any
    // chat.
    if (st.hub.pending.size() > kMaxPendingHubNotices) {
        dbg("HUB_DROP chat_id=" + std::to_string(st.hub.pending.front().chat_id) + " reason=too_many_deferred");
        st.hub.pending.pop_front();
    }
}

void flush_pending_hub_notifications(EngineView asking) {
    HubView st = opened(asking);
    decide_pending(st, 0);
}

void settle_hub_notifications_of_chat(EngineView asking, std::int64_t chat_id) {
    HubView st = opened(asking);
    // A zero chat id does nothing, not even a general flush.
    if (chat_id != 0) decide_pending(st, chat_id);
}

bool patch_mute_settings(const std::string& settings_json, std::int32_t new_mute_for, std::string& out) {
    std::string text = settings_json;
    // Both members must be patchable; on any failure `out` is left untouched.
    if (!patch_bool_member(text, "use_default_mute_for")) return false;
    if (!patch_number_member(text, "mute_for", new_mute_for)) return false;
    out = text;
    return true;
}

void set_ui_marker_path(HubView st, const std::string& path) { st.hub.ui_marker_path = path; }

void handle_scope_settings_answer(HubView st, const std::string& json, const std::string& tag) {
    const std::int32_t mute_for = clamp_scope_mute_for(extract_json_int_field(json, "mute_for"));
    // The scope word comes from the request tag, not the answer; an unrecognized word stores
    // nothing, yet the pending messages are still flushed.
    const std::string scope = tag_is(Tag::Scope, tag) ? tag_rest(Tag::Scope, tag) : std::string();
    if (scope == "private")
        remember_scope_settings(st, kNotifyScopePrivate, mute_for);
    else if (scope == "group")
        remember_scope_settings(st, kNotifyScopeGroup, mute_for);
    else if (scope == "channel")
        remember_scope_settings(st, kNotifyScopeChannel, mute_for);
    dbg("SCOPE_SETTINGS extra=" + tag + " mute_for=" + std::to_string(mute_for));
    flush_pending_hub_notifications(st);
}

void handle_update_scope_notification_settings(HubView st, const std::string& json, const std::string&) {
    static const struct {
        const char* type;
        int slot;
        const char* word;
    } kScopes[] = {
        {"\"@type\":\"notificationSettingsScopePrivateChats\"", kNotifyScopePrivate, "private"},
        {"\"@type\":\"notificationSettingsScopeGroupChats\"", kNotifyScopeGroup, "group"},
        {"\"@type\":\"notificationSettingsScopeChannelChats\"", kNotifyScopeChannel, "channel"},
    };
    // The first matching scope type wins; an update matching none is still stored, under
    // kNotifyScopeUnknown.
    int slot = kNotifyScopeUnknown;
    const char* word = "unknown";
    for (const auto& s : kScopes) {
        if (json_contains(json, s.type)) {
            slot = s.slot;
            word = s.word;
            break;
        }
    }
    const std::int32_t mute_for = clamp_scope_mute_for(extract_json_int_field(json, "mute_for"));
    remember_scope_settings(st, slot, mute_for);
    dbg(std::string("SCOPE_UPDATE scope=") + word + " mute_for=" + std::to_string(mute_for));
    flush_pending_hub_notifications(st);
}

void handle_update_chat_notification_settings(HubView st, const std::string& json, const std::string&) {
    std::int64_t chat_id = extract_json_int_field(json, "chat_id");
    // A -1 reading is treated like 0, i.e. no usable chat, so the update only flushes.
    if (chat_id == -1) chat_id = 0;
    if (chat_id == 0) {
        flush_pending_hub_notifications(st);
        return;
    }
    // Settings of a chat known to be left are ignored without a flush.
    if (known_not_member(st.chats, chat_id)) return;
    std::int32_t mute_for = 0;
    bool use_default = true;
    if (!extract_chat_notification_settings(json, mute_for, use_default)) {
        flush_pending_hub_notifications(st);
        return;
    }
    // The raw notification_settings object is kept because run_mute_toggle later patches and
    // resends it.
    remember_chat_settings(st, chat_id, mute_for, use_default,
                           extract_json_object_field_raw(json, "notification_settings"));
    dbg("CHAT_NOTIFY chat_id=" + std::to_string(chat_id) + " mute_for=" + std::to_string(mute_for) +
        " use_default_mute_for=" + (use_default ? "1" : "0"));
    bool muted = false;
    const bool known = chat_mute_state(st, chat_id, muted);
    // The event reports the effective mute state, which may come from the scope default, alongside
    // the chat's own values.
    emit_event(EventLine(Event::ChatNotify)
                   .i64(EventMember::ChatId, chat_id)
                   .boolean(EventMember::MutedKnown, known)
                   .boolean(EventMember::Muted, muted)
                   .i64(EventMember::MuteFor, mute_for)
                   .boolean(EventMember::UseDefaultMuteFor, use_default));
    flush_pending_hub_notifications(st);
}

void handle_mute_toggle_ok(HubView, const std::string&, const std::string& tag) {
    const std::vector<std::string> f = tag_fields(Tag::MuteToggle, tag, 2);
    // The tag carries the mute_for that was sent, so the result is read from the request, not the
    // answer: any value of at least 1 means muted.
    const std::int64_t chat_id = request_tag_number(f, 0), mute_for = request_tag_number(f, 1);
    const bool muted = mute_for >= 1;
    if (chat_id != 0) {
        emit_event(
            EventLine(Event::ChatMuteToggled).i64(EventMember::ChatId, chat_id).boolean(EventMember::Muted, muted));
    }
    dbg("TD_OK muteToggle chat_id=" + std::to_string(chat_id) + " muted=" + (muted ? "1" : "0"));
}

void run_mute_toggle(HubView st, const ArgsOf<Command::MuteToggle>& args) {
    const std::int64_t chat_id = COMMAND_ARG(args, "chat_id");
    bool muted = false;
    const bool known = chat_mute_state(st, chat_id, muted);
    // Only a chat known to be muted is unmuted (0); a known unmuted chat or one whose state is
    // unknown is muted for the int32 maximum.
    const std::int32_t new_mute_for = (known && muted) ? 0 : 2147483647;
    auto it = st.notify.chat_settings.find(chat_id);
    const std::string settings = it == st.notify.chat_settings.end() ? std::string() : it->second.settings_json;
    if (settings.empty()) {
        dbg("MUTE_TOGGLE chat_id=" + std::to_string(chat_id) + " missing_notification_settings");
        print_line("ERR mute_toggle_settings_missing");
        return;
    }
    std::string patched;
    if (!patch_mute_settings(settings, new_mute_for, patched)) {
        dbg("MUTE_TOGGLE chat_id=" + std::to_string(chat_id) + " patch_failed");
        print_line("ERR mute_toggle_patch_failed");
        return;
    }
    const std::string request = "{\"@type\":\"setChatNotificationSettings\",\"chat_id\":" + std::to_string(chat_id) +
                                ",\"notification_settings\":" + patched + "}";
    // The tag carries chat id and new mute_for so handle_mute_toggle_ok can report the outcome; OK
    // is printed once the request is sent, before any answer.
    td_send_request(st, json_add_extra(request, make_tag(Tag::MuteToggle, chat_id, new_mute_for)));
    print_line("OK mute_toggle");
    dbg("SEND setChatNotificationSettings (mute_toggle)");
}

// Registers the three settings routes, the toggle answer and the mute_toggle command.
void install_hub_hooks(TopicHooks& hooks) {
    hooks.set_route<handle_scope_settings_answer>(Route::ScopeSettings);
    hooks.set_route<handle_update_scope_notification_settings>(Route::UpdateScopeNotificationSettings);
    hooks.set_route<handle_update_chat_notification_settings>(Route::UpdateChatNotificationSettings);
    hooks.set_route<handle_mute_toggle_ok>(Route::OkMuteToggle);
    hooks.set_command(Command::MuteToggle, cmd_mute_toggle);
}
