// Chat actions: clear_history, join, leave and delete_chat, each one ZUVov request
// reported as "history_cleared", "chat_joined", "chat_left" or "chat_deleted" once
// ZUVov confirms it, or as "action_error" (which also reports failed mute toggles
// and read marks). Join and leave keep the membership map up to date. A deletion
// is reported only when ZUVov did delete: for a chat the user already left, the
// request is sent all the same and its failure stays a failure.
#pragma once

#include <string>

#include "command_args.h"
#include "topic_state.h"

struct TopicHooks;

void run_clear_history(EngineView st, const ArgsOf<Command::ClearHistory>& args);
inline constexpr auto cmd_clear_history = &read_then_run<Command::ClearHistory, run_clear_history>;
void run_join(EngineView st, const ArgsOf<Command::Join>& args);
inline constexpr auto cmd_join = &read_then_run<Command::Join, run_join>;
void run_leave(EngineView st, const ArgsOf<Command::Leave>& args);
inline constexpr auto cmd_leave = &read_then_run<Command::Leave, run_leave>;
void run_delete_chat(EngineView st, const ArgsOf<Command::DeleteChat>& args);
inline constexpr auto cmd_delete_chat = &read_then_run<Command::DeleteChat, run_delete_chat>;
void handle_chat_action_ok(EngineView st, const std::string& json, const std::string& tag);
void handle_action_error(EngineView st, const std::string& json, const std::string& tag);

void install_chat_action_hooks(TopicHooks& hooks);
