// The cache of the users the backend has seen, the paced getUser requests for
// users it still lacks, and the readers of user ids out of ZUVov objects.
// Touched only by the engine thread.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records.h"
#include "user_cache_state.h"
#include "topic_state.h"

// What the user cache's functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using UserCacheView = TopicState<UserCache>;

// Minimum spacing of two getUser requests.
constexpr std::int64_t kUserRequestSpacingMs = 60;
// A failed getUser is asked again after this delay, doubled per failure, at most
// kUserRequestMaxRetries times.
constexpr std::int64_t kUserRetryBaseDelayMs = 2000;
constexpr int kUserRequestMaxRetries = 4;

// first_name [+ " " + last_name], else username, else "".
std::string user_display_name(const UserInfo& user);

// Takes the first user object of `text` into the cache. `user_id` gets the id
// when it is >= 1, else 0. True only when the entry is new or changed.
bool update_user_cache_from_json(UserCache& cache, const std::string& text, std::int64_t& user_id);

// The "user" event line of a cached user; empty for an id below 1 or not cached.
std::string format_user_event(const UserCache& cache, std::int64_t user_id);
void emit_user_event(const UserCache& cache, std::int64_t user_id);

void queue_user_request(UserCache& cache, std::int64_t user_id);

// Name for a service text: "Someone" for an id below 1, the cached display name,
// or "User <id>" (the id is then added to `missing_user_ids` and queued).
std::string resolve_user_name(UserCache& cache, std::int64_t user_id, std::vector<std::int64_t>& missing_user_ids);

std::int64_t extract_service_user_id(const std::string& text, const std::string& content_type);
std::int64_t extract_user_profile_photo_small_file_id(const std::string& text, std::size_t from);
std::string extract_first_active_username(const std::string& text);
std::string extract_username_guess(const std::string& text);
std::int64_t extract_sender_user_id(const std::string& text);

// The user who sent a message, as its rows show it: id (0 when a chat sent it), cached name
// and small picture. A sender not cached yet is queued for a getUser; the "user" event that
// follows its answer names it.
struct MessageSender {
    std::int64_t user_id = 0;
    std::string name;
    std::int64_t photo_small_id = 0;
};
MessageSender look_up_message_sender(UserCache& cache, const std::string& message_json);

// The next getUser request due at `now_ms`, or 0 when none may leave yet. Removes
// the id from the queue and sets the pacing time; the caller sends the request.
std::int64_t take_due_user_request(UserCache& cache, std::int64_t now_ms);

// A getUser answer was an error: the user stays unknown for now and is asked for
// again after a growing delay, a bounded number of times.
void note_user_request_failed(UserCache& cache, std::int64_t user_id, std::int64_t now_ms);

// The user cache asked by another topic, which hands its view of the engine state
// (topic_state.h): the same as the functions above on the cache itself.
bool update_user_cache_from_json(EngineView asking, const std::string& text, std::int64_t& user_id);
std::string resolve_user_name(EngineView asking, std::int64_t user_id, std::vector<std::int64_t>& missing_user_ids);
MessageSender look_up_message_sender(EngineView asking, const std::string& message_json);
std::int64_t take_due_user_request(EngineView asking, std::int64_t now_ms);
void note_user_request_failed(EngineView asking, std::int64_t user_id, std::int64_t now_ms);
