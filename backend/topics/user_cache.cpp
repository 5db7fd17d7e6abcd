/*
 * Keeps a map of users read from JSON texts, turns cached users into "user" event lines, and paces
 * getUser requests for ids it lacks. Name lookups queue an unknown id once. take_due_user_request
 * then hands ids out one at a time, newest first, at least kUserRequestSpacingMs apart. A failed
 * request goes on a retry list with a doubling delay and is moved back into the queue once due.
 * The EngineView overloads at the end open the cache through the write key declared here and
 * forward to the same functions.
 */
#include "user_cache.h"

#include <algorithm>
#include <optional>

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"

// Only the user cache's own file opens its part of the engine state (topic_state.h).
template <>
struct WriteKey<UserCache> {};

namespace {

// Compares the fields this file fills; a false result is what lets update_user_cache_from_json
// report a change.
bool same_user(const UserInfo& a, const UserInfo& b) {
    return a.first_name == b.first_name && a.last_name == b.last_name && a.username == b.username &&
           a.photo_small_id == b.photo_small_id && a.status_type == b.status_type && a.was_online == b.was_online &&
           a.expires == b.expires;
}

// Reads the first "status" member at or after `from` and maps its @type to a short word; an
// absent, non-object or unknown status leaves `user` untouched. The 9 skipped bytes are the length
// of the "status": key.
void read_status(const std::string& text, std::size_t from, UserInfo& user) {
    std::size_t k = text.find("\"status\":", from);
    if (k == std::string::npos) return;
    std::size_t v = k + 9;
    while (v < text.size() && is_blank_byte(static_cast<unsigned char>(text[v]))) ++v;
    if (v >= text.size() || text[v] != '{') return;
    std::string status = extract_json_object_raw_at(text, v);
    if (status.empty()) return;
    // Only online and offline carry a time, expires and was_online respectively; the other types
    // leave both at their defaults.
    if (json_contains(status, "\"@type\":\"userStatusOnline\"")) {
        user.status_type = "online";
        user.expires = extract_json_int_field(status, "expires");
    } else if (json_contains(status, "\"@type\":\"userStatusOffline\"")) {
        user.status_type = "offline";
        user.was_online = extract_json_int_field(status, "was_online");
    } else if (json_contains(status, "\"@type\":\"userStatusRecently\"")) {
        user.status_type = "recently";
    } else if (json_contains(status, "\"@type\":\"userStatusLastWeek\"")) {
        user.status_type = "last_week";
    } else if (json_contains(status, "\"@type\":\"userStatusLastMonth\"")) {
        user.status_type = "last_month";
    } else if (json_contains(status, "\"@type\":\"userStatusEmpty\"")) {
        user.status_type = "empty";
    }
}

}  // namespace

// Example: first "Ada" with no last name gives "Ada"; an empty first name with last "Lee" gives
// "Lee" with no leading space; both empty falls back to the username, which may be empty too.
std::string user_display_name(const UserInfo& user) {
    std::string name = user.first_name;
    if (!user.last_name.empty()) {
        if (!name.empty()) name += ' ';
        name += user.last_name;
    }
    if (name.empty()) name = user.username;
    return name;
}

// The id comes from the first exact `"@type":"user","id":` marker, so key order and spacing must
// match. Names are read from the whole text, while photo and status are searched from the marker
// on. The new entry replaces the old one whole, so a text without a status stores an empty one.
bool update_user_cache_from_json(UserCache& cache, const std::string& text, std::int64_t& user_id) {
    user_id = 0;
    const std::string marker = "\"@type\":\"user\",\"id\":";
    std::size_t p = text.find(marker);
    if (p == std::string::npos) return false;
    std::int64_t id = 0;
    if (!read_int_at(text, p + marker.size(), id)) return false;
    UserInfo user;
    const JsonMembers members(text, {"first_name", "last_name", "editable_username", "username"});
    user.first_name = members.string_field("first_name");
    user.last_name = members.string_field("last_name");
    user.username = members.string_field("editable_username");
    if (user.username.empty()) user.username = members.string_field("username");
    if (user.username.empty()) user.username = extract_first_active_username(text);
    user.photo_small_id = extract_user_profile_photo_small_file_id(text, p);
    read_status(text, p, user);
    // The id is checked only after parsing: an id of 0 or below is never stored and user_id stays
    // 0.
    if (id < 1) return false;
    user_id = id;
    auto it = cache.users.find(id);
    // An unchanged entry returns false with user_id already set, unlike an unreadable text, which
    // leaves it 0.
    if (it != cache.users.end() && same_user(it->second, user)) return false;
    cache.users[id] = user;
    return true;
}

namespace {
// Members are added only when set, so a user with no name, no photo and no status gives a line
// with just the id.
std::optional<EventLine> user_event(const UserCache& cache, std::int64_t user_id) {
    if (user_id < 1) return std::nullopt;
    auto it = cache.users.find(user_id);
    if (it == cache.users.end()) return std::nullopt;
    const UserInfo& u = it->second;
    EventLine line(Event::User);
    line.i64(EventMember::Id, user_id);
    std::string name = user_display_name(u);
    if (!name.empty()) line.str(EventMember::Name, name);
    if (u.photo_small_id >= 1) line.i64(EventMember::PhotoSmallId, u.photo_small_id);
    if (!u.status_type.empty()) line.str(EventMember::StatusType, u.status_type);
    if (u.was_online >= 1) line.i64(EventMember::WasOnline, u.was_online);
    if (u.expires >= 1) line.i64(EventMember::Expires, u.expires);
    return line;
}
}  // namespace

std::string format_user_event(const UserCache& cache, std::int64_t user_id) {
    const std::optional<EventLine> line = user_event(cache, user_id);
    return line ? line->line() : std::string();
}

void emit_user_event(const UserCache& cache, std::int64_t user_id) {
    const std::optional<EventLine> line = user_event(cache, user_id);
    if (line) emit_event(*line);
}

// Cached or already queued ids are skipped, so repeated lookups of one unknown sender cost one
// request.
void queue_user_request(UserCache& cache, std::int64_t user_id) {
    if (user_id < 1) return;
    if (cache.users.count(user_id) || cache.requested.count(user_id)) return;
    cache.requested.insert(user_id);
    cache.request_queue.push_back(user_id);
}

// Example: uncached id 42 gives "User 42" and is added to missing_user_ids only once. A cached
// user whose display name is empty also gets "User <id>", but no request is queued because the id
// is cached.
std::string resolve_user_name(UserCache& cache, std::int64_t user_id, std::vector<std::int64_t>& missing_user_ids) {
    if (user_id < 1) return "Someone";
    auto it = cache.users.find(user_id);
    if (it != cache.users.end()) {
        std::string name = user_display_name(it->second);
        if (!name.empty()) return name;
    }
    if (std::find(missing_user_ids.begin(), missing_user_ids.end(), user_id) == missing_user_ids.end())
        missing_user_ids.push_back(user_id);
    queue_user_request(cache, user_id);
    return "User " + std::to_string(user_id);
}

// The content's @type must be followed directly by user_id; any mismatch or unreadable number
// gives 0.
std::int64_t extract_service_user_id(const std::string& text, const std::string& content_type) {
    const std::string marker = "\"content\":{\"@type\":\"" + content_type + "\",\"user_id\":";
    std::size_t p = text.find(marker);
    if (p == std::string::npos) return 0;
    std::int64_t v = 0;
    if (!read_int_at(text, p + marker.size(), v)) return 0;
    return v;
}

// Takes the first "id" after the first "small" object after the first "profile_photo" at or after
// `from`; 5 is the length of "id":. Any missing step gives 0.
std::int64_t extract_user_profile_photo_small_file_id(const std::string& text, std::size_t from) {
    std::size_t a = text.find("\"profile_photo\":{", from);
    if (a == std::string::npos) return 0;
    std::size_t b = text.find("\"small\":{", a);
    if (b == std::string::npos) return 0;
    std::size_t c = text.find("\"id\":", b);
    if (c == std::string::npos) return 0;
    std::int64_t v = 0;
    if (!read_int_at(text, c + 5, v)) return 0;
    return v;
}

std::string extract_first_active_username(const std::string& text) {
    const std::string marker = "\"active_usernames\":[\"";
    std::size_t p = text.find(marker);
    if (p == std::string::npos) return std::string();
    std::string out;
    if (!extract_json_string_from_pos(text, p + marker.size(), out)) return std::string();
    return out;
}

std::string extract_username_guess(const std::string& text) {
    std::string name = extract_json_string_field(text, "editable_username");
    if (name.empty()) name = extract_json_string_field(text, "username");
    if (name.empty()) name = extract_first_active_username(text);
    // Only one leading '@' is removed.
    if (!name.empty() && name[0] == '@') name.erase(0, 1);
    return name;
}

std::int64_t extract_sender_user_id(const std::string& text) {
    const std::string marker = "\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":";
    std::size_t p = text.find(marker);
    if (p == std::string::npos) return 0;
    std::int64_t v = 0;
    if (!read_int_at(text, p + marker.size(), v)) return 0;
    return v;
}

// Queuing before the lookup is harmless because queue_user_request ignores cached ids. An unknown
// sender keeps an empty name and picture until the answer's "user" event.
MessageSender look_up_message_sender(UserCache& cache, const std::string& message_json) {
    MessageSender sender;
    const std::int64_t id = extract_sender_user_id(message_json);
    if (id < 1) return sender;
    sender.user_id = id;
    queue_user_request(cache, id);
    auto it = cache.users.find(id);
    if (it != cache.users.end()) {
        sender.name = user_display_name(it->second);
        sender.photo_small_id = it->second.photo_small_id;
    }
    return sender;
}

std::int64_t take_due_user_request(UserCache& cache, std::int64_t now_ms) {
    // Failed requests whose delay has passed join the queue again.
    for (std::size_t i = 0; i < cache.retries.size();) {
        if (cache.retries[i].due_ms <= now_ms) {
            std::int64_t id = cache.retries[i].user_id;
            // i is not advanced after an erase, since the next entry has moved into slot i; an id
            // cached meanwhile is dropped instead of requeued.
            cache.retries.erase(cache.retries.begin() + static_cast<std::ptrdiff_t>(i));
            if (!cache.users.count(id)) cache.request_queue.push_back(id);
        } else {
            ++i;
        }
    }
    if (cache.request_queue.empty()) return 0;
    // Example: a request taken at 1000 sets the gate to 1060; a call at 1030 returns 0, and one at
    // 1060 returns an id and moves the gate to 1120. Due retries are still requeued on blocked
    // calls.
    if (cache.next_request_at_ms != 0 && now_ms < cache.next_request_at_ms) return 0;
    // The back holds the most recently queued id, so newly seen users are asked for before older
    // ones.
    std::int64_t id = cache.request_queue.back();
    cache.request_queue.pop_back();
    cache.next_request_at_ms = now_ms + kUserRequestSpacingMs;
    return id;
}

void note_user_request_failed(UserCache& cache, std::int64_t user_id, std::int64_t now_ms) {
    if (user_id < 1 || cache.users.count(user_id)) return;
    // The count grows even when a retry for this id is already pending.
    int failures = ++cache.failures[user_id];
    if (failures > kUserRequestMaxRetries) return;  // stays requested: given up for good
    // Failures 1 to 4 give delays of 2000, 4000, 8000 and 16000 ms; a fifth returns above and adds
    // no retry.
    std::int64_t delay = kUserRetryBaseDelayMs << (failures - 1);
    for (const UserRetry& r : cache.retries)
        if (r.user_id == user_id) return;
    cache.retries.push_back({user_id, now_ms + delay});
}

namespace {

// Opens the writable cache by handing the view the write key specialised at the top of this file.
UserCache& opened(EngineView asking) { return UserCacheView(asking, WriteKey<UserCache>{}).users; }

}  // namespace

// Each overload opens the cache and forwards to the function of the same name above.
bool update_user_cache_from_json(EngineView asking, const std::string& text, std::int64_t& user_id) {
    return update_user_cache_from_json(opened(asking), text, user_id);
}

std::string resolve_user_name(EngineView asking, std::int64_t user_id, std::vector<std::int64_t>& missing_user_ids) {
    return resolve_user_name(opened(asking), user_id, missing_user_ids);
}

MessageSender look_up_message_sender(EngineView asking, const std::string& message_json) {
    return look_up_message_sender(opened(asking), message_json);
}

std::int64_t take_due_user_request(EngineView asking, std::int64_t now_ms) {
    return take_due_user_request(opened(asking), now_ms);
}

void note_user_request_failed(EngineView asking, std::int64_t user_id, std::int64_t now_ms) {
    note_user_request_failed(opened(asking), user_id, now_ms);
}
