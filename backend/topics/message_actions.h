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

struct EngineState;
struct TopicHooks;

// Reads blank-separated message ids (each >= 1); false on any other token or none.
bool read_message_id_list(const std::string& text, std::vector<std::int64_t>& ids);
// An emoji token that may go into a request: valid UTF-8 of at most 64 bytes with
// no blank, control or format-direction character.
bool is_acceptable_emoji(const std::string& emoji);

void cmd_forward(EngineState& st, const std::string& rest);
void cmd_delete(EngineState& st, const std::string& rest);
void cmd_react(EngineState& st, const std::string& rest);
void cmd_pin(EngineState& st, const std::string& rest);
void handle_delete_error(EngineState& st, const std::string& json, const std::string& tag);
void handle_react_ok(EngineState& st, const std::string& json, const std::string& tag);
void handle_react_error(EngineState& st, const std::string& json, const std::string& tag);
void handle_pin_ok(EngineState& st, const std::string& json, const std::string& tag);
void handle_pin_error(EngineState& st, const std::string& json, const std::string& tag);

void install_message_action_hooks(TopicHooks& hooks);
