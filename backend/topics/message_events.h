// The two events that carry whole messages: "message" (a history row, or the message
// that replaced a temporary one after a send) and "message_new" (a new message).
// Optional members are left out when they do not apply.
#pragma once

#include <cstdint>
#include <string>

#include "event_line.h"
#include "records.h"

// gen >= 1 is written; sender values come from the user cache (0/"" for none).
std::string format_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m,
                                 std::int64_t sender_user_id, const std::string& sender_name,
                                 std::int64_t sender_photo_small_id);
std::string format_message_new_event(const MessagePreview& m, std::int64_t sender_user_id,
                                     const std::string& sender_name, std::int64_t sender_photo_small_id);

void emit_message_event(std::int64_t chat_id, std::int64_t gen, const MessagePreview& m, std::int64_t sender_user_id,
                        const std::string& sender_name, std::int64_t sender_photo_small_id);
void emit_message_new_event(const MessagePreview& m, std::int64_t sender_user_id, const std::string& sender_name,
                            std::int64_t sender_photo_small_id);

// Closes a list of message rows (search results, pinned messages): `end` names the list, this adds
// how many rows were written and how many the library holds in all, and the log line says the same
// after `log_head`.
void emit_message_list_end(EventLine end, const std::string& log_head, std::uint32_t count, std::int64_t total);
