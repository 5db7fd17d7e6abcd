// Plain records the backend keeps while it runs: one parsed message, one cached
// user, and a service message whose text still waits for user names, kept in a
// hash table under a (chat id, message id) key. All strings are UTF-8 byte
// strings, ids are ZUVov's signed 64-bit ids, times are Unix seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

// The fields of one message as the backend needs them. Created empty (numbers 0,
// flags false, strings empty), filled by the message reader, copied by value.
struct MessagePreview {
    std::int64_t chat_id = 0;
    std::int64_t id = 0;
    std::int64_t reply_to_message_id = 0;
    std::int64_t message_thread_id = 0;
    std::int32_t reply_count = 0;
    bool forwarded = false;
    bool outgoing = false;
    std::int64_t date = 0;
    std::string sending_state;   // "", "pending" or "failed"
    std::string content_type;    // ZUVov content @type, e.g. "messageText"
    std::string text;            // text, caption, service text or placeholder
    std::string reactions_json;  // [{"emoji":..,"count":..,"chosen":..},...] or ""
    std::string media_type;      // "photo", "voice", "video", "file", "video_note" or ""
    std::int64_t media_file_id = 0;
    std::int64_t media_thumb_file_id = 0;
    std::int32_t media_w = 0;
    std::int32_t media_h = 0;
    std::int32_t media_duration = 0;
    std::string media_name;
    std::int64_t media_size = 0;
};

// One cached user.
struct UserInfo {
    std::string first_name;
    std::string last_name;
    std::string username;  // editable, else plain, else first active username
    std::int64_t photo_small_id = 0;
    std::string status_type;  // "online", "offline", "recently", ... or "" when unknown
    std::int64_t was_online = 0;
    std::int64_t expires = 0;
};

using UserCacheMap = std::unordered_map<std::int64_t, UserInfo>;

// Key of a tracked service message.
struct MsgKey {
    std::int64_t chat_id = 0;
    std::int64_t message_id = 0;
};

// Only the low 32 bits of both ids take part; equality compares all 64 bits, so
// keys that differ only in their high halves share a bucket but stay distinct.
struct MsgKeyHash {
    static std::uint32_t hash32(const MsgKey& key);
    std::size_t operator()(const MsgKey& key) const { return hash32(key); }
};

struct MsgKeyEq {
    bool operator()(const MsgKey& a, const MsgKey& b) const {
        return a.chat_id == b.chat_id && a.message_id == b.message_id;
    }
};

// A service message whose rendered text still names a user the cache lacks.
struct PendingServiceMessage {
    std::int64_t chat_id = 0;
    std::int64_t message_id = 0;
    std::string content_type;
    std::string message_json;  // the message object, to render the text again later
    std::string text;          // the text last rendered and reported
};

// The table type of ServiceTexts::pending. Because MsgKeyHash's call operator
// is not noexcept, the standard table stores each node's hash code and compares it
// before the keys, on lookups and when rehashing.
using PendingServiceMessageMap = std::unordered_map<MsgKey, PendingServiceMessage, MsgKeyHash, MsgKeyEq>;
