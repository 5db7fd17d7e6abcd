// The chat list's state kept in EngineState.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records.h"

template <class... Own>
class TopicState;

// The fields of one ZUVov chat object as the rows use them.
struct ChatFields {
    std::int64_t chat_id = 0;
    std::string title;
    std::string chat_type;
    std::int64_t unread_count = 0;
    std::int64_t last_read_outbox_message_id = 0;
    std::int64_t order = 0;
    bool has_last_message = false;
    MessagePreview last_message;
    std::int64_t photo_small_id = 0;
    std::int64_t group_id = 0;  // basic group or supergroup id, 0 when none
};

// A membership check waiting for ZUVov's group answer: the chat as read from its
// chat object, shown or filtered once the answer comes.
struct PendingMemberCheck {
    std::int64_t gen = 0;  // the chat list load that asked; 0 for a chat first seen in an update
    ChatFields chat;
};

// The latest unread count of a chat held back until the user's membership of it is known, and
// how many messages arrived while it was held.
struct HeldUnreadCount {
    std::int64_t count = 0;
    std::int64_t arrived = 0;
};

// The chat list load in progress, the membership known per chat and which chats
// the interface has been shown.
struct ChatListState {
    std::int64_t list_gen = 0;
    std::vector<std::int64_t> list_ids;
    std::uint32_t next_index = 0;
    std::int64_t remaining = 0;
    std::optional<PendingMemberCheck> load_member_check;  // at most one at a time
    std::unordered_map<std::int64_t, PendingMemberCheck> live_member_checks;
    std::unordered_map<std::int64_t, bool> is_member;
    std::unordered_set<std::int64_t> shown;
    std::unordered_set<std::int64_t> live_requested;
    // Chats whose row the interface dropped (their main-list order went to 0) or never had
    // (added to the main list after the load): the next main-list order asks for them again.
    std::unordered_set<std::int64_t> awaiting_main_order;
    // Chats that came back to the main list while a load ran, asked for when it ends.
    std::vector<std::int64_t> back_after_load;
    // Chats the running load counts as reported: a row written or filtered since its
    // chats_begin, by the load or by a live fetch (updates that arrive before the getChats
    // answer start live fetches of the same chats). The load asks for none of them again.
    std::unordered_set<std::int64_t> load_reported;
    // The load's next chat while a live fetch of it is under way (0: none): the live
    // answer finishes it for the load instead of a second getChat.
    std::int64_t load_waits_for_live = 0;
    // Each chat's unread count as the library last told it (the chat it announced, then its
    // read-inbox updates), so that a rise tells how many messages have just arrived.
    std::unordered_map<std::int64_t, std::int64_t> unread_counts;
    // Chats the library announced as groups or channels: their membership may be in question.
    std::unordered_set<std::int64_t> announced_groups;
    // Counts of groups and channels whose membership is being asked: written once it is known,
    // so that messages of a chat the user has left never count as new.
    std::unordered_map<std::int64_t, HeldUnreadCount> held_unread;
};

// The chat list owns what is known of the user's membership of each chat; other topics
// ask and tell it through these two (they sit here, beneath every topic, so that a topic
// below the chat list may ask too).
//
// True when the user is known to have left the chat (or never joined it).
inline bool known_not_member(const ChatListState& chats, std::int64_t chat_id) {
    auto it = chats.is_member.find(chat_id);
    return it != chats.is_member.end() && !it->second;
}
// What a join, a leave or a group's answer said of the user's membership (the asking
// topic hands its view of the engine state: topic_state.h).
void set_membership(const TopicState<>& asking, std::int64_t chat_id, bool member);
