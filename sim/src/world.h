// The account as the simulated library knows it: users, groups, chats with their
// messages, files, proxies and settings. One World per client; only the worker
// thread touches it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "json_util.h"
#include "message_history.h"

namespace zsim {

struct UserRecord {
    int64_t id = 0;
    std::string first_name;
    std::string last_name;
    std::string username;
    std::string phone;
    std::string bio;
    std::string status = "recently";  // online | offline | recently | last_week | last_month | empty
    int32_t photo_small = 0;          // file ids, 0 when the user has no photo
    int32_t photo_big = 0;
    bool is_contact = false;
    bool is_bot = false;
};

struct GroupRecord {
    int64_t id = 0;
    bool is_super = false;
    bool is_channel = false;
    std::string status = "member";  // creator | administrator | member | restricted | left | banned
    int32_t member_count = 0;
    std::string description;
    std::string username;
    int64_t linked_chat_id = 0;
    int32_t date = 0;
    std::vector<int64_t> members;
};

struct FileRecord {
    int32_t id = 0;
    int64_t size = 0;
    std::string kind;  // photo | video | voice | video_note | document | avatar | thumb | audio
    std::string name;  // file name used when it is "downloaded"
    std::string local_path;
    int64_t downloaded_size = 0;
    bool downloading = false;
    int64_t stop_at = -1;  // the running download gives up at this many bytes (an injected fault)
    bool completed = false;
    uint32_t seed = 0;  // drives the generated content (colour of an image, bytes of a file)
};

struct ChatRecord {
    int64_t id = 0;
    std::string kind;  // private | secret | basic | supergroup | channel
    int64_t user_id = 0;
    int64_t group_id = 0;
    int32_t secret_id = 0;
    std::string title;
    int32_t photo_small = 0;
    int32_t photo_big = 0;
    bool is_pinned = false;
    int32_t pin_rank = 0;
    bool in_main_list = true;
    int32_t unread_count = 0;
    int64_t last_read_inbox = 0;
    int64_t last_read_outbox = 0;
    bool use_default_mute_for = true;
    int32_t mute_for = 0;
    std::vector<std::string> reactions;  // empty: every reaction allowed (unless reactions_off)
    bool reactions_off = false;          // the chat allows no reaction at all
    MessageHistory messages;             // message objects by id, file objects inside them by id
    bool opened = false;
};

struct ProxyRecord {
    int32_t id = 0;
    std::string server;
    int32_t port = 0;
    std::string secret;
    bool enabled = false;
    int32_t last_used_date = 0;
};

struct CallRecord {
    int32_t id = 0;
    int64_t user_id = 0;
    bool is_outgoing = false;
    std::string state;  // pending | exchanging | ready | hanging_up | discarded | error
    // The error an "error" state carries.
    int32_t error_code = 400;
    std::string error_message = "CALL_PROTOCOL_COMPAT_LAYER_INVALID";
};

struct World {
    int64_t me = 0;
    std::map<int64_t, UserRecord> users;
    std::map<int64_t, GroupRecord> basic_groups;
    std::map<int64_t, GroupRecord> supergroups;
    std::map<int64_t, ChatRecord> chats;
    std::map<int32_t, FileRecord> files;
    std::vector<ProxyRecord> proxies;
    std::map<int32_t, CallRecord> calls;
    int32_t scope_mute[3] = {0, 0, 0};  // private, group, channel
    int32_t next_file_id = 1;
    int32_t next_proxy_id = 1;
    int32_t next_call_id = 1;

    ChatRecord* chat(int64_t id);
    UserRecord* user(int64_t id);
    FileRecord* file(int32_t id);
    GroupRecord* group_of(const ChatRecord& chat);
    int64_t last_message_id(const ChatRecord& chat) const;
    int64_t next_message_id(const ChatRecord& chat) const;
    // The private chat with a user, 0 when there is none.
    int64_t private_chat_with(int64_t user_id) const;
    int32_t add_file(const std::string& kind, const std::string& name, int64_t size, uint32_t seed);
};

// Chat-list order: pinned chats first, then by the date of the last message.
int64_t chat_order(const World& world, const ChatRecord& chat);

// Server message ids are multiples of 2^20, as the real service hands them out.
constexpr int64_t kMessageIdStep = int64_t{1} << 20;

}  // namespace zsim
