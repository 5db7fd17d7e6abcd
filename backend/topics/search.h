// Searches for the interface: public chats on the server (search_server64), the
// messages of one chat that hold a text (chat_search64) and one chat's shared
// photos, videos, files or links (shared64). Each carries a request id chosen by
// the sender and becomes a begin event, items with a dense "idx" and an end event;
// a search that fails or whose chats never arrive still ends.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "command_args.h"
#include "search_state.h"
#include "topic_state.h"

struct TopicHooks;

// What the searches' functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using SearchView = TopicState<SearchState>;

// A public search still waiting for chats after this long ends anyway.
constexpr std::int64_t kSearchChatsTimeoutMs = 15000;

void run_search_server64(SearchView st, const ArgsOf<Command::SearchServer64>& args);
inline constexpr auto cmd_search_server64 = &read_then_run<Command::SearchServer64, run_search_server64>;
void run_chat_search64(SearchView st, const ArgsOf<Command::ChatSearch64>& args);
inline constexpr auto cmd_chat_search64 = &read_then_run<Command::ChatSearch64, run_chat_search64>;
void run_shared64(SearchView st, const ArgsOf<Command::Shared64>& args);
// A kind with no filter of its own: "ERR shared64 bad_kind". With the rest of its usage, it
// is answered ahead of the login gate.
bool check_shared64_kind(SearchView st, const std::string& rest, const ArgsOf<Command::Shared64>& args);
using Shared64Reading = CommandReading<Command::Shared64, run_shared64, check_shared64_kind>;
inline constexpr auto cmd_shared64 = &Shared64Reading::run;

void handle_search_server_answer(SearchView st, const std::string& json, const std::string& tag);
void handle_search_chat_answer(SearchView st, const std::string& json, const std::string& tag);
void handle_chat_search_answer(SearchView st, const std::string& json, const std::string& tag);
void handle_shared_answer(SearchView st, const std::string& json, const std::string& tag);
void handle_search_error(SearchView st, const std::string& json, const std::string& tag);
void handle_shared_error(SearchView st, const std::string& json, const std::string& tag);

// Ends the public searches whose deadline passed by `now_ms`.
void run_search_timeout_step_at(SearchView st, std::int64_t now_ms);

void install_search_hooks(TopicHooks& hooks);
