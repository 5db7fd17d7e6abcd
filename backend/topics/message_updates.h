// Live message updates from ZUVov turned into events: new messages (with the Hub
// decision), reply counts and reactions, the progress of outgoing messages,
// edited contents, deletions and the connection state.
#pragma once

#include <string>
#include "topic_state.h"

struct TopicHooks;

void handle_update_new_message(EngineView st, const std::string& json, const std::string& tag);
void handle_update_message_interaction_info(EngineView st, const std::string& json, const std::string& tag);
void handle_update_message_send_acknowledged(EngineView st, const std::string& json, const std::string& tag);
void handle_update_message_send_succeeded(EngineView st, const std::string& json, const std::string& tag);
void handle_update_message_send_failed(EngineView st, const std::string& json, const std::string& tag);
void handle_update_message_content(EngineView st, const std::string& json, const std::string& tag);
void handle_update_connection_state(EngineView st, const std::string& json, const std::string& tag);
void handle_update_delete_messages(EngineView st, const std::string& json, const std::string& tag);

// "ready", "waiting_for_network", "connecting", "connecting_to_proxy", "updating"
// or "unknown" for an updateConnectionState text.
const char* connection_state_word(const std::string& json);

void install_message_update_hooks(TopicHooks& hooks);
