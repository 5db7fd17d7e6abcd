// Single messages and threads of an open chat: comment threads of channel posts
// (thread_open finds the discussion chat and thread, opens it and loads its first
// page; thread_more pages back), the pinned message and the list of pinned
// messages (asked again when the pinned one is deleted or unpinned), and per-message queries: what the user may do with
// a message (props), its text for a reply preview (preview) and a read mark (read). Thread pages are history pages:
// their answers go through the history page handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_args.h"
#include "topic_state.h"

struct TopicHooks;

// The commands, with their arguments read by the catalog's grammar.
void run_thread_open(EngineView st, const ArgsOf<Command::ThreadOpen>& args);
void run_thread_more(EngineView st, const ArgsOf<Command::ThreadMore>& args);
void run_pinned_list(EngineView st, const ArgsOf<Command::PinnedList>& args);
void run_props(EngineView st, const ArgsOf<Command::Props>& args);
void run_preview(EngineView st, const ArgsOf<Command::Preview>& args);
void run_read(EngineView st, const ArgsOf<Command::Read>& args);
inline constexpr auto cmd_thread_open = &read_then_run<Command::ThreadOpen, run_thread_open>;
inline constexpr auto cmd_thread_more = &read_then_run<Command::ThreadMore, run_thread_more>;
inline constexpr auto cmd_pinned_list = &read_then_run<Command::PinnedList, run_pinned_list>;
inline constexpr auto cmd_props = &read_then_run<Command::Props, run_props>;
inline constexpr auto cmd_preview = &read_then_run<Command::Preview, run_preview>;
inline constexpr auto cmd_read = &read_then_run<Command::Read, run_read>;

void handle_thread_info(EngineView st, const std::string& json, const std::string& tag);
void handle_thread_open_error(EngineView st, const std::string& json, const std::string& tag);
void handle_pinned_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_pinned_error(EngineView st, const std::string& json, const std::string& tag);
// The open chat's pinned message, as last reported, is among messages that were deleted or
// unpinned: the banner must not keep showing it, so the backend asks which one is pinned now.
void refresh_pinned_if_gone(EngineView st, std::int64_t chat_id, const std::vector<std::int64_t>& gone_ids);
// updateMessageIsPinned: an unpin of the pinned message refreshes it.
void handle_update_message_is_pinned(EngineView st, const std::string& json, const std::string& tag);
void handle_pinned_list_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_pinned_list_error(EngineView st, const std::string& json, const std::string& tag);
void handle_properties_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_properties_error(EngineView st, const std::string& json, const std::string& tag);
void handle_preview_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_read_ok(EngineView st, const std::string& json, const std::string& tag);

void install_thread_pin_hooks(TopicHooks& hooks);
