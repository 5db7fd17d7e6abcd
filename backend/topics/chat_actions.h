// Chat actions: clear_history, join, leave and delete_chat, each one ZUVov request
// reported as "history_cleared", "chat_joined", "chat_left" or "chat_deleted" once
// ZUVov confirms it, or as "action_error" (which also reports failed mute toggles
// and read marks). Join and leave keep the membership map up to date. A deletion
// is reported only when ZUVov did delete: for a chat the user already left, the
// request is sent all the same and its failure stays a failure.
#pragma once

#include <string>

struct EngineState;
struct TopicHooks;

void cmd_clear_history(EngineState& st, const std::string& rest);
void cmd_join(EngineState& st, const std::string& rest);
void cmd_leave(EngineState& st, const std::string& rest);
void cmd_delete_chat(EngineState& st, const std::string& rest);
void handle_chat_action_ok(EngineState& st, const std::string& json, const std::string& tag);
void handle_action_error(EngineState& st, const std::string& json, const std::string& tag);

void install_chat_action_hooks(TopicHooks& hooks);
