/*
 * Lookups and id bookkeeping over the World maps, plus the chat-list sort key. The finders return
 * a pointer into a map, or nullptr when the id is absent.
 */
#include "world.h"

namespace zsim {

ChatRecord* World::chat(int64_t id) {
    auto it = chats.find(id);
    return it == chats.end() ? nullptr : &it->second;
}

UserRecord* World::user(int64_t id) {
    auto it = users.find(id);
    return it == users.end() ? nullptr : &it->second;
}

FileRecord* World::file(int32_t id) {
    auto it = files.find(id);
    return it == files.end() ? nullptr : &it->second;
}

// Private and secret chats have no group, so they get nullptr.
GroupRecord* World::group_of(const ChatRecord& c) {
    if (c.kind == "basic") {
        auto it = basic_groups.find(c.group_id);
        return it == basic_groups.end() ? nullptr : &it->second;
    }
    if (c.kind == "supergroup" || c.kind == "channel") {
        auto it = supergroups.find(c.group_id);
        return it == supergroups.end() ? nullptr : &it->second;
    }
    return nullptr;
}

int64_t World::last_message_id(const ChatRecord& c) const {
    return c.messages.empty() ? 0 : c.messages.rbegin()->first;
}

int64_t World::next_message_id(const ChatRecord& c) const {
    int64_t last = last_message_id(c);
    // Rounds down to a step multiple and adds one step: a last id of 3·2^20+5 gives 4·2^20, and an
    // empty chat gives 2^20.
    return (last / kMessageIdStep + 1) * kMessageIdStep;
}

int64_t World::private_chat_with(int64_t user_id) const {
    // Map order makes the lowest matching chat id win.
    for (const auto& [id, c] : chats) {
        if (c.kind == "private" && c.user_id == user_id) return id;
    }
    return 0;
}

int32_t World::add_file(const std::string& kind, const std::string& name, int64_t size, uint32_t seed) {
    FileRecord f;
    f.id = next_file_id++;
    f.kind = kind;
    f.name = name;
    f.size = size;
    f.seed = seed;
    files[f.id] = f;
    return f.id;
}

int64_t chat_order(const World& world, const ChatRecord& c) {
    if (!c.in_main_list) return 0;
    // A lower pin_rank gives a larger key, which still exceeds the key of every dated chat.
    if (c.is_pinned) return INT64_C(9000000000000000000) - c.pin_rank;
    int64_t date = 0;
    // Date 1000 and id -5 give 1000·2^20+5.
    if (!c.messages.empty()) date = json_i64(c.messages.rbegin()->second, "date");
    (void)world;
    // Date in the high bits, a per-chat tie breaker below, as the real ordering does.
    return (date << 20) + ((c.id < 0 ? -c.id : c.id) & 0xFFFFF);
}

}  // namespace zsim
