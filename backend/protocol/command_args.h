// A command's arguments read by its catalog grammar (common/command_catalog.h) in one
// place, before its handler runs: the handler gets the values, typed, and never sees a
// line that does not fit. The frame applies the login gate first, as for every command.
// A line that does not fit is answered here, with the grammar's usage text ("ERR usage
// history <chat_id> [limit]") or the error its parameter names ("ERR bad_call_id", also
// logged as "ERR <word> <error>").
//
// Reading: the text after the word is trimmed; every parameter but the last takes the next
// word (up to the next space), the last takes what is left of the line. A number parameter
// reads its text as one decimal integer; an optional one whose text is missing or no
// number takes its fallback; a list reads every word left, at least one. A pick's value is
// the index of its word among those its name lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/command_grammar.h"

struct EngineState;

using corvid::Command;

// The values of one command line, by the position of their parameter in the grammar.
class CommandArgValues {
public:
    std::int64_t number(std::size_t i) const { return numbers_[i]; }
    // A text parameter's text; a number's word as the line wrote it (empty when it had none),
    // for a handler that logs it; a pick's word.
    const std::string& text(std::size_t i) const { return texts_[i]; }
    // The list parameter's numbers (the grammar's last).
    const std::vector<std::int64_t>& list() const { return list_; }

private:
    friend bool read_command_args(Command command, const std::string& rest, CommandArgValues& out, std::size_t& failed);
    std::array<std::int64_t, corvid::kMaxCommandParams> numbers_{};
    std::array<std::string, corvid::kMaxCommandParams> texts_;
    std::vector<std::int64_t> list_;
};

// Reads `rest` (the text after the command's word) by the command's grammar. False when it
// does not fit: the reply is written and `out` is not to be used.
bool read_command_args(Command command, const std::string& rest, CommandArgValues& out);

// The same without the reply: false with `failed`, the index of the parameter that did not
// fit; `out` holds the values read before it.
bool read_command_args(Command command, const std::string& rest, CommandArgValues& out, std::size_t& failed);

// The reply to a line that does not fit at parameter `failed`, as the grammar says it.
void refuse_command_args(Command command, std::size_t failed);

// Replies the command's usage text, "ERR usage <word> ...", as its grammar makes it: for a
// handler that reads a line the grammar cannot say all of (a word whose meaning depends
// on how many follow, a text that must decode) and answers it as a line that does not fit.
void reply_command_usage(Command command);

// Runs a command from its typed values.
using TypedCommandFn = void (*)(EngineState& st, const CommandArgValues& args);

// Answers a line that does not fit, for a command whose answer is more than the grammar's
// reply (a log line, a counter that every line advances): `rest` is the text after the word,
// `read` the values before parameter `failed`.
using RefuseCommandFn = void (*)(EngineState& st, const std::string& rest, const CommandArgValues& read,
                                 std::size_t failed);

// The grammar's reply, the refusal of every command that names no other.
template <Command C>
void refuse_by_grammar(EngineState&, const std::string&, const CommandArgValues&, std::size_t failed) {
    refuse_command_args(C, failed);
}

// The handler a topic registers for a command read by its grammar: it reads the text after
// the word and runs `Run` with the values, or answers the line that does not fit (through
// `Refuse` when it names one). A topic names it in its header, cmd_<word>, so that tests
// run a command from its text:
//     inline constexpr auto cmd_close = &read_then_run<Command::Close, run_close>;
template <Command C, TypedCommandFn Run, RefuseCommandFn Refuse = &refuse_by_grammar<C>>
void read_then_run(EngineState& st, const std::string& rest) {
    CommandArgValues args;
    std::size_t failed = 0;
    if (read_command_args(C, rest, args, failed)) {
        Run(st, args);
    } else {
        Refuse(st, rest, args, failed);
    }
}
