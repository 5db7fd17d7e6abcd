// What the backend knows about each chat's notification settings, scope, title and
// (for private chats) peer user, so that it can tell whether a chat is muted.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "chat_notify_cache_state.h"
#include "topic_state.h"

// What the chat notify cache's functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using NotifyCacheView = TopicState<ChatNotifyCache>;

// Reads "mute_for" and "use_default_mute_for" from a settings text. False (outputs
// untouched) when neither is usable.
bool extract_chat_notification_settings(const std::string& json, std::int32_t& mute_for, bool& use_default);

// private/secret -> private, basic_group/supergroup -> group, channel, else unknown.
NotifyScope notify_scope_of_chat_type(const std::string& chat_type);

// True when the mute state of the chat is known; `muted` then tells it.
bool chat_mute_state(const EngineState& st, std::int64_t chat_id, bool& muted);

// Fills the maps from one chat object (title, scope, settings, peer user). The chat
// list's remember_chat (chat_list.h) also decides the Hub messages that waited for them.
void remember_chat_notify_fields(EngineView asking, std::int64_t chat_id, const std::string& title,
                                 const std::string& chat_type, const std::string& chat_json);

// A chat's new title.
void remember_chat_title(EngineView asking, std::int64_t chat_id, const std::string& title);

// A chat's settings as an update gives them; `settings_json` ("" when absent) is kept for
// the mute toggle.
void remember_chat_settings(EngineView asking, std::int64_t chat_id, std::int32_t mute_for, bool use_default,
                            const std::string& settings_json);

// The mute time of a notification scope (kNotifyScopePrivate, ...Group, ...Channel);
// nothing for another slot.
void remember_scope_settings(EngineView asking, int slot, std::int32_t mute_for);
