// A command's arguments read by its catalog grammar (common/command_catalog.h) in one
// place, before its handler runs: the handler gets the values, typed, by the names the
// grammar gives them, and never sees a line that does not fit. A line that does not fit is
// answered here, with the grammar's usage text ("ERR usage history <chat_id> [limit]") or
// the error its parameter names ("ERR bad_call_id", also logged as "ERR <word> <error>").
//
// Reading: the text after the word is trimmed; every parameter but the last takes the next
// word (up to the next space), the last takes what is left of the line. A number parameter
// reads its text as one decimal integer; an optional one whose text is missing or no
// number takes its fallback; a list reads every word left, at least one. A pick's value is
// its word, one of those its name lists. A b64 word is decoded into its text, which is
// checked as the grammar says; one that does not check out is answered "ERR <word>
// <refusal>" with the refusal its parameter names ("ERR send64 bad_utf8").
//
// The order of the answers: the login gate (which the frame applies), the grammar's words,
// the command's own check of them when it declares one (read_check_then_run), then the
// decoding of its b64 words, then the handler. A command whose usage (its words and its own
// check) is answered ahead of the gate registers CommandReading::answer_usage beside its
// handler; the frame calls it only while the gate is closed, so a line is read once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/command_grammar.h"

struct EngineState;

using corvid::Command;

template <Command C>
class ArgsOf;

// The values of one command line, by the position of their parameter in the grammar. Only
// the reader and ArgsOf see the positions; a handler reads by name.
class CommandArgValues {
private:
    template <Command C>
    friend class ArgsOf;
    friend bool read_command_words(Command command, const std::string& rest, CommandArgValues& out,
                                   std::size_t& failed);
    friend bool decode_command_texts(Command command, CommandArgValues& out);
    std::int64_t numbers_[corvid::kMaxCommandParams] = {};
    // A text parameter's text (a b64 one's decoded text once decoded); a number's word as
    // the line wrote it (empty when it had none); a pick's word.
    std::string texts_[corvid::kMaxCommandParams];
    std::vector<std::int64_t> list_;  // the list parameter's numbers (the grammar's last)
};

// Reads `rest` (the text after the command's word) by the command's grammar into words and
// numbers. False when it does not fit, with `failed`, the index of the parameter that did
// not; `out` holds the values read before it. Writes nothing.
bool read_command_words(Command command, const std::string& rest, CommandArgValues& out, std::size_t& failed);

// Decodes the command's b64 words into their texts and checks them. False when one does
// not check out: its refusal is written and `out` is not to be used.
bool decode_command_texts(Command command, CommandArgValues& out);

// Both, with the grammar's replies: false when the line does not fit or a text does not
// check out (the reply is written).
bool read_command_args(Command command, const std::string& rest, CommandArgValues& out);

// The reply to a line that does not fit at parameter `failed`, as the grammar says it.
void refuse_command_args(Command command, std::size_t failed);

// Replies the command's usage text, "ERR usage <word> ...", as its grammar makes it: for a
// handler that reads a line the grammar cannot say all of and answers it as a line that
// does not fit.
void reply_command_usage(Command command);

// A command's grammar, read while the backend builds.
template <Command C>
inline constexpr corvid::GrammarParams kCommandParams = corvid::read_grammar_params(corvid::command_grammar_text(C));

// The values of one line of command C, read by name (COMMAND_ARG below). A name its grammar
// does not give fails the build.
template <Command C>
class ArgsOf {
    static constexpr const corvid::GrammarParams& kParams = kCommandParams<C>;
    static_assert(kParams.ok, "the command's grammar does not read");

public:
    static constexpr std::size_t kNoSuchArg = corvid::kMaxCommandParams;

    // The position of the argument the grammar names `name`; kNoSuchArg when none.
    static constexpr std::size_t index(std::string_view name) {
        for (std::size_t i = 0; i < kParams.count; ++i)
            if (kParams.params[i].name == name) return i;
        return kNoSuchArg;
    }

    // The argument's value, typed by its kind: a number (std::int64_t), a list's numbers, or
    // a text (a b64 word's decoded text, a token, a pick's word, the rest of the line).
    template <std::size_t I>
    decltype(auto) value() const {
        static_assert(I < kParams.count, "the command's grammar gives no argument this name");
        if constexpr (I >= kParams.count) {
            return 0;
        } else if constexpr (kParams.params[I].list) {
            return static_cast<const std::vector<std::int64_t>&>(values_.list_);
        } else if constexpr (corvid::is_number_kind(kParams.params[I].kind)) {
            return std::int64_t{values_.numbers_[I]};
        } else {
            return static_cast<const std::string&>(values_.texts_[I]);
        }
    }

    // A number argument's word as the line wrote it (empty when it had none): for a handler
    // that logs it, or a refusal that tells a missing word from a bad one.
    template <std::size_t I>
    const std::string& word() const {
        static_assert(I < kParams.count, "the command's grammar gives no argument this name");
        if constexpr (I < kParams.count) {
            static_assert(corvid::is_number_kind(kParams.params[I].kind) && !kParams.params[I].list,
                          "only a number argument has a word besides its value");
        }
        return values_.texts_[I < kParams.count ? I : 0];
    }

    // For a refusal: whether the line did not fit at this argument.
    template <std::size_t I>
    bool failed_at() const {
        static_assert(I < kParams.count, "the command's grammar gives no argument this name");
        return failed_ == I;
    }

    // The position at which the line did not fit.
    std::size_t failed() const { return failed_; }

    // The reader's steps (read_check_then_run): the words, then the texts.
    bool read_words(const std::string& rest) { return read_command_words(C, rest, values_, failed_); }
    bool decode_texts() { return decode_command_texts(C, values_); }

private:
    CommandArgValues values_;
    std::size_t failed_ = 0;
};

// The value of the argument of `args` (an ArgsOf) that its command's grammar names `name`,
// a string literal: COMMAND_ARG(args, "chat_id"). The name is looked up while the backend
// builds; one the grammar lacks does not build.
#define COMMAND_ARG(args, name) ((args).template value<std::decay_t<decltype(args)>::index(name)>())
// A number argument's word as the line wrote it.
#define COMMAND_ARG_WORD(args, name) ((args).template word<std::decay_t<decltype(args)>::index(name)>())
// In a refusal: whether the line did not fit at the argument of this name.
#define COMMAND_ARG_FAILED(args, name) ((args).template failed_at<std::decay_t<decltype(args)>::index(name)>())

// The grammar's reply, the refusal of every command that names no other. A refusal of its
// own (a log line, a counter that every line advances) has the same shape: `rest` is the
// text after the word, `read` the values read before the argument that did not fit.
template <Command C>
void refuse_by_grammar(EngineState&, const std::string&, const ArgsOf<C>& read) {
    refuse_command_args(C, read.failed());
}

// The reading of command C for its handler `Run` (st, const ArgsOf<C>&): `run` reads the
// text after the word and runs `Run` with the values, or answers the line that does not fit
// (through `Refuse` when it names one). `Check` (st, rest, const ArgsOf<C>&) is the command's
// own check of the words the grammar read (a kind among its own, an emoji that may go into
// a request): false when it has answered the line itself.
template <Command C, auto Run, auto Check = nullptr, auto Refuse = &refuse_by_grammar<C>>
struct CommandReading {
    static void run(EngineState& st, const std::string& rest) {
        ArgsOf<C> args;
        if (!read_usage(st, rest, args) || !args.decode_texts()) return;
        Run(st, args);
    }

    // The usage alone (the words and the check), for a command that answers it ahead of the
    // login gate: true when the line fits; else it has been answered.
    static bool answer_usage(EngineState& st, const std::string& rest) {
        ArgsOf<C> args;
        return read_usage(st, rest, args);
    }

private:
    static bool read_usage(EngineState& st, const std::string& rest, ArgsOf<C>& args) {
        if (!args.read_words(rest)) {
            Refuse(st, rest, args);
            return false;
        }
        if constexpr (std::is_same_v<decltype(Check), std::nullptr_t>) {
            return true;
        } else {
            return Check(st, rest, args);
        }
    }
};

// The handler a topic registers for a command read by its grammar. A topic names it in its
// header, cmd_<word>, so that tests run a command from its text:
//     inline constexpr auto cmd_close = &read_then_run<Command::Close, run_close>;
template <Command C, auto Run, auto Refuse = &refuse_by_grammar<C>>
void read_then_run(EngineState& st, const std::string& rest) {
    CommandReading<C, Run, nullptr, Refuse>::run(st, rest);
}

// The same for a command with a check of its own.
template <Command C, auto Run, auto Check, auto Refuse = &refuse_by_grammar<C>>
void read_check_then_run(EngineState& st, const std::string& rest) {
    CommandReading<C, Run, Check, Refuse>::run(st, rest);
}
