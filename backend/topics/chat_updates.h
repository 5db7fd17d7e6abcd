// Chat row updates: last message, main-list position, unread count, outbox read
// mark, members online and title, each as a small event for one field of one row.
// Updates for chats the user is known to have left are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "event_line.h"
#include "records.h"
#include "topic_state.h"

struct TopicHooks;

EventLine format_chat_last_message_event(std::int64_t chat_id, const MessagePreview* last);
// None for chat id 0.
std::optional<EventLine> format_chat_position_event(std::int64_t chat_id, std::int64_t order, bool pinned_known,
                                                    bool pinned);

// The library announces a chat before any other update about it: its unread count then is
// where the chat stood before anything that follows.
void handle_update_new_chat(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_last_message(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_position(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_read_inbox(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_read_outbox(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_online_member_count(EngineView st, const std::string& json, const std::string& tag);
void handle_update_chat_title(EngineView st, const std::string& json, const std::string& tag);
// A chat added to the main list (unarchived): its next main-list order brings its row back.
void handle_update_chat_added_to_list(EngineView st, const std::string& json, const std::string& tag);

void install_chat_update_hooks(TopicHooks& hooks);
