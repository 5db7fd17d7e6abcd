// Actions on existing messages: forward (as forwards, captions kept), delete for
// oneself or for everyone, react (add or take back an emoji) and pin. Each sends
// one request; its answer becomes delete_error, reaction_ok/reaction_error or
// pin_ok/pin_error, and a successful pin asks again for the chat's pinned message.
// The emoji travels raw on the command line, so it is checked first: blanks and
// control characters are refused before anything reaches ZUVov.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_args.h"
#include "topic_state.h"

struct TopicHooks;

// Reads blank-separated message ids (each >= 1); false on any other token or none.
bool read_message_id_list(const std::string& text, std::vector<std::int64_t>& ids);
// An emoji token that may go into a request: valid UTF-8 of at most 64 bytes with
// no blank, control or format-direction character.
bool is_acceptable_emoji(const std::string& emoji);

void run_forward(EngineView st, const ArgsOf<Command::Forward>& args);
inline constexpr auto cmd_forward = &read_then_run<Command::Forward, run_forward>;
void run_delete(EngineView st, const ArgsOf<Command::Delete>& args);
inline constexpr auto cmd_delete = &read_then_run<Command::Delete, run_delete>;
void run_react(EngineView st, const ArgsOf<Command::React>& args);
// An emoji that may not go into a request is refused like a line that does not fit: with
// the usage, and the line in the log.
bool check_react_emoji(EngineView st, const std::string& rest, const ArgsOf<Command::React>& args);
void refuse_react(EngineView st, const std::string& rest, const ArgsOf<Command::React>& read);
inline constexpr auto cmd_react = &read_check_then_run<Command::React, run_react, check_react_emoji, refuse_react>;
void run_pin(EngineView st, const ArgsOf<Command::Pin>& args);
inline constexpr auto cmd_pin = &read_then_run<Command::Pin, run_pin>;
void handle_delete_error(EngineView st, const std::string& json, const std::string& tag);
void handle_react_ok(EngineView st, const std::string& json, const std::string& tag);
void handle_react_error(EngineView st, const std::string& json, const std::string& tag);
void handle_pin_ok(EngineView st, const std::string& json, const std::string& tag);
void handle_pin_error(EngineView st, const std::string& json, const std::string& tag);

void install_message_action_hooks(TopicHooks& hooks);
