// Texts for messages without text of their own: one English line for the member,
// title and pin service messages, and a placeholder for every other content type.
// A service text that names a user the cache lacks is written with "User <id>" and
// kept, so that it can be rewritten (a "message_update" event) once the name is known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records.h"
#include "service_texts_state.h"
#include "topic_state.h"

// What the service texts' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using ServiceTextsView = TopicState<ServiceTexts>;

struct UserCache;

// "[photo]", "[video]", ..., "[<type>]" for other types, "" for an empty type.
std::string message_preview_fallback(const std::string& content_type);

bool is_service_content_type(const std::string& content_type);

// The service text of a message object; "" for content types without one.
std::string format_service_message_text(UserCache& users, const std::string& content_type,
                                        const std::string& message_json, std::vector<std::int64_t>& missing_user_ids);

// The row text of a message without its own text: the service text (remembered for
// re-rendering while a named user is unknown) or the placeholder.
std::string format_message_preview_and_track(ServiceTexts& texts, UserCache& users, std::int64_t chat_id,
                                             std::int64_t message_id, const std::string& content_type,
                                             const std::string& message_json);
// The same, asked by another topic, which hands its view of the engine state (topic_state.h).
std::string format_message_preview_and_track(EngineView asking, std::int64_t chat_id, std::int64_t message_id,
                                             const std::string& content_type, const std::string& message_json);

// {"type":"message_update","chat_id":..,"id":..,"text":".."}; "" when an id is 0 or
// the text is empty.
std::string format_message_update_event(std::int64_t chat_id, std::int64_t id, const std::string& text);
void emit_message_update_event(std::int64_t chat_id, std::int64_t id, const std::string& text);

// Re-renders every pending service text after a change of the user cache; writes a
// message_update for each changed text and forgets entries whose users are all known.
void update_pending_service_messages(EngineView asking);

// Cache intake of a complete user object (user_cache.h): store, and on change write the
// user event and re-render the pending service texts.
void take_user_object(EngineView asking, const std::string& text);
