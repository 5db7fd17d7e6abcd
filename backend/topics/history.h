// The open chat and its history pages. Every page is one getChatHistory request
// whose tag carries the page's chat, generation, mode, start and limit, so that its
// answer becomes history_clear (for a page that replaces the view), one "message"
// per message and history_end without any other bookkeeping. A first page that
// comes back with at most one message is asked again after 0.7, 1.4 and 2.6 s.
#pragma once

#include <cstdint>
#include <string>

#include "command_args.h"
#include "history_state.h"
#include "topic_state.h"

struct TopicHooks;

// What the history's functions hold of the engine state: its own part writable, the others
// read-only (topic_state.h).
using HistoryView = TopicState<HistoryState>;

// Retry delays of a short first page, by attempt.
constexpr std::int64_t kHistoryRetryDelaysMs[3] = {700, 1400, 2600};

// Asks ZUVov which message of the chat is pinned now; the answer becomes pinned_message or
// pinned_none.
void send_pinned_message_request(EngineView asking, std::int64_t chat_id);

// The history owns the page generation, the open chat and the pinned message the
// thread and pin commands (threads_pins.h) work with; they change them through these.
//
// The generation of the next page (every page request takes a new one).
std::int64_t next_history_gen(EngineView asking);
// The chat shown now: a comment thread is shown as its discussion chat.
void note_open_chat(EngineView asking, std::int64_t chat_id);
// The pinned message of a chat as the last answer reported it; forget_pinned_message
// drops it when ZUVov says the chat has none.
void note_pinned_message(EngineView asking, std::int64_t chat_id, std::int64_t message_id);
void forget_pinned_message(EngineView asking, std::int64_t chat_id);
// The generation of the next pinned-list request.
std::int64_t next_pinned_list_gen(EngineView asking);

// The commands, with their arguments read by the catalog's grammar.
void run_open(HistoryView st, const ArgsOf<Command::Open>& args);
void run_close(HistoryView st, const ArgsOf<Command::Close>& args);
void run_history(HistoryView st, const ArgsOf<Command::History>& args);
void run_history_more(HistoryView st, const ArgsOf<Command::HistoryMore>& args);
void run_history_jump(HistoryView st, const ArgsOf<Command::HistoryJump>& args);
inline constexpr auto cmd_open = &read_then_run<Command::Open, run_open>;
inline constexpr auto cmd_close = &read_then_run<Command::Close, run_close>;
inline constexpr auto cmd_history = &read_then_run<Command::History, run_history>;
inline constexpr auto cmd_history_more = &read_then_run<Command::HistoryMore, run_history_more>;
inline constexpr auto cmd_history_jump = &read_then_run<Command::HistoryJump, run_history_jump>;

// A page answer; `now_ms` is the clock reading used to arm the retry.
void handle_history_answer_at(HistoryView st, const std::string& json, const std::string& tag, std::int64_t now_ms);
void handle_history_answer(HistoryView st, const std::string& json, const std::string& tag);
// A page request ZUVov refused: reported like any error, and the page still ends
// (history_end with count 0) so the interface does not stay loading.
void handle_history_error(HistoryView st, const std::string& json, const std::string& tag);

void run_history_retry_step_at(HistoryView st, std::int64_t now_ms);
void run_history_retry_step(HistoryView st);

void install_history_hooks(TopicHooks& hooks);
