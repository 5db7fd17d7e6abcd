// The chat list: "chats" loads the main list as chats_begin, one "chat" event per
// row and chats_end, fetching the chats one at a time in list order. Chats the user
// has left are filtered out after a membership check of their basic group or
// supergroup. Chats first seen in updates are fetched one by one ("live" chats).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command_args.h"
#include "chat_list_state.h"
#include "event_line.h"
#include "records.h"
#include "topic_state.h"

struct TopicHooks;

// What the chat list's functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using ChatListView = TopicState<ChatListState>;

// The chat object without its "last_message" value: the message sits ahead of the
// chat's own counters and settings and carries look-alike members (a reply info's
// last_read_outbox_message_id, a title change's "title").
std::string chat_text_without_last_message(const std::string& chat_json);

ChatFields read_chat_fields(ChatListView st, std::int64_t tag_chat_id, const std::string& chat_json);

std::string parse_chat_type(const std::string& json);
std::int64_t extract_chat_id_from_chat_object(const std::string& json);
bool extract_chat_main_order_known(const std::string& json, std::int64_t& order);
std::int64_t extract_chat_main_order(const std::string& json);
std::int64_t extract_chat_photo_small_file_id(const std::string& json);
bool chat_member_status_is_member(const std::string& json);
std::string chat_member_status_kind(const std::string& json);

EventLine format_chat_event(std::int64_t chat_id, const std::string& title, const std::string& chat_type,
                            std::int64_t unread_count, std::int64_t last_read_outbox_message_id,
                            const MessagePreview* last_message, std::int64_t photo_small_id, std::int64_t order,
                            bool muted_known, bool muted);
void emit_chat_event(ChatListView st, const ChatFields& chat);

// Remembers a chat object's title, scope and notification settings (chat_notify_cache.h)
// and decides the Hub messages that waited for them.
void remember_chat(EngineView asking, std::int64_t chat_id, const std::string& title, const std::string& chat_type,
                   const std::string& chat_json);

// The interface has been shown the chat: it is no longer fetched as a live chat.
void note_chat_shown(EngineView asking, std::int64_t chat_id);

// Fetches a chat first seen in an update, unless a load runs or it is known.
void request_live_chat(EngineView asking, std::int64_t chat_id);

// A chat as the library announces it (updateNewChat), before any other update about it: its
// unread count then is where the chat stood before anything that follows.
void note_announced_chat(EngineView asking, std::int64_t chat_id, const std::string& chat_type,
                         std::int64_t unread_count);

// A chat's unread count; `arrived` (written when at least 1) tells how far it rose above the
// count the library told before: messages that have just arrived, which a reader who sees the
// chat's count for the first time tells from the unread messages the chat held before.
EventLine format_chat_unread_event(std::int64_t chat_id, std::int64_t unread_count, std::int64_t arrived);
// Writes a chat's unread count as the library tells it now ("chat_unread"), with how many of it
// have just arrived. The count of a group or channel whose membership is being asked waits for
// the answer, and then says nothing arrived when the user is not a member.
void report_unread_count(EngineView asking, std::int64_t chat_id, std::int64_t count);

// A chat's main-list order as an update gives it: order 0 takes the interface's row away;
// a later order other than 0 reports the chat again (asked for once any load is over).
void note_main_list_order(EngineView asking, std::int64_t chat_id, std::int64_t order);
// The chat was added to the main list; the order that follows reports it, row and all.
void note_added_to_main_list(EngineView asking, std::int64_t chat_id);

void run_chats(ChatListView st, const ArgsOf<Command::Chats>& args);
inline constexpr auto cmd_chats = &read_then_run<Command::Chats, run_chats>;
void handle_get_chats_answer(ChatListView st, const std::string& json, const std::string& tag);
// A failed getChats ends the load: chats_end carries the error's code and message.
void handle_get_chats_error(ChatListView st, const std::string& json, const std::string& tag);
void handle_get_chat_answer(ChatListView st, const std::string& json, const std::string& tag);
void handle_get_chat_error(ChatListView st, const std::string& json, const std::string& tag);
// A failed live fetch is reported; the chat may be asked for again by a later update.
void handle_live_get_chat_error(ChatListView st, const std::string& json, const std::string& tag);
void handle_member_answer(ChatListView st, const std::string& json, const std::string& tag);
void handle_live_member_answer(ChatListView st, const std::string& json, const std::string& tag);
void handle_member_error(ChatListView st, const std::string& json, const std::string& tag);
void handle_live_get_chat_answer(ChatListView st, const std::string& json, const std::string& tag);

void install_chat_list_hooks(TopicHooks& hooks);
