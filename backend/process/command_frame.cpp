#include "command_frame.h"

#include <optional>
#include <string>

#include "engine_state.h"
#include "json_text.h"
#include "output_channels.h"
#include "topic_hooks.h"

void frame_input(std::string& pending, bool& discarding, std::string_view chunk, std::vector<InputLine>& lines,
                 std::size_t max_line) {
    while (!chunk.empty()) {
        std::size_t lf = chunk.find('\n');
        std::string_view piece = chunk.substr(0, lf);
        if (discarding) {
            if (lf == std::string_view::npos) return;
            discarding = false;  // the overlong line ends here
        } else if (pending.size() + piece.size() > max_line) {
            std::string head = pending.substr(0, kRefusedLineHeadBytes);
            head.append(piece.substr(0, kRefusedLineHeadBytes - head.size()));
            pending.clear();
            lines.push_back(InputLine{std::move(head), true});
            if (lf == std::string_view::npos) {
                discarding = true;
                return;
            }
        } else if (lf == std::string_view::npos) {
            pending.append(piece);
            return;
        } else {
            pending.append(piece);
            lines.push_back(InputLine{std::move(pending), false});
            pending.clear();
        }
        chunk.remove_prefix(lf + 1);
    }
}

bool frame_runs_itself(Command command) {
    return command == Command::Quit || command == Command::Ping || command == Command::State;
}

namespace {

// The login gate's answer to a command that needs a finished login: "ERR not_ready", and
// the log line "ERR <word> not_ready".
void refuse_before_login(std::string_view word) {
    print_line("ERR not_ready");
    std::string log = "ERR ";
    log += word;
    log += " not_ready";
    dbg(log);
}

// The refused line's command word (only a catalog word) and, when its first argument
// is a whole number, the chat id. `cut`: the text is only the line's first bytes, so
// a number at its very end may be cut short and is not taken.
void emit_command_refused(std::string_view text, bool cut, std::string_view reason) {
    EventLine event(Event::CommandRefused);
    std::string word;
    std::string rest;
    split_once(trim(text), ' ', word, rest);
    if (const std::optional<Command> command = corvid::command_from_word(word)) {
        event.str(EventMember::Command, corvid::command_word(*command));
        const std::size_t end = rest.find(' ');
        std::int64_t chat_id = 0;
        if ((end != std::string::npos || !cut) && parse_i64(rest.substr(0, end), chat_id))
            event.i64(EventMember::ChatId, chat_id);
    }
    event.str(EventMember::Error, reason);
    if (cut) event.i64(EventMember::Limit, static_cast<std::int64_t>(kMaxCommandLineBytes));
    emit_event(event);
}

void run_state_command(EngineState& st) {
    emit_event(EventLine(Event::BackendReady).i64(EventMember::ClientId, st.host.td_client_id));
    emit_event(EventLine(Event::AuthState).str(EventMember::State, auth_state_name(st.auth.state)));
    dbg("CMD state");
}

}  // namespace

LineResult run_command_line(EngineState& st, const TopicHooks& hooks, const InputLine& line) {
    if (line.overlong) {
        print_line("ERR line_too_long");
        dbg("CMD_REJECTED line_too_long max_bytes=" + std::to_string(kMaxCommandLineBytes));
        emit_command_refused(line.text, true, "line_too_long");
        return LineResult::Ran;
    }
    std::string trimmed = trim(line.text);
    if (trimmed.empty()) return LineResult::Skipped;
    if (trimmed.find('\0') != std::string::npos) {
        print_line("ERR bad_line nul_byte");
        dbg("CMD_REJECTED nul_byte");
        emit_command_refused(trimmed, false, "nul_byte");
        return LineResult::Ran;
    }
    if (!is_valid_utf8(trimmed)) {
        print_line("ERR bad_line invalid_utf8");
        dbg("CMD_REJECTED invalid_utf8");
        emit_command_refused(trimmed, false, "invalid_utf8");
        return LineResult::Ran;
    }
    if (trimmed == corvid::command_word(Command::Quit)) {
        print_line("BYE");
        st.input.keep_running = false;
        return LineResult::Quit;
    }
    std::string word;
    std::string rest;
    split_once(trimmed, ' ', word, rest);
    word = trim(word);
    rest = trim(rest);

    const std::optional<Command> command = corvid::command_from_word(word);
    if (command == Command::Ping) {
        print_line("PONG");
        dbg("CMD ping");
        return LineResult::Ran;
    }
    if (command == Command::State) {
        run_state_command(st);
        return LineResult::Ran;
    }
    // "quit" with more on its line is no command at all.
    if (!command || *command == Command::Quit || hooks.command(*command).run == nullptr) {
        print_line("ERR unknown_command");
        return LineResult::Ran;
    }
    const CommandHook& hook = hooks.command(*command);
    if (corvid::command_needs_ready(*command) && st.auth.state != kAuthReady) {
        // A command that answers its usage ahead of the gate reads its line for that alone:
        // a line is read once, here or by the handler.
        if (hook.answer_usage_first == nullptr || hook.answer_usage_first(st, rest)) refuse_before_login(word);
        return LineResult::Ran;
    }
    hook.run(st, rest);
    return LineResult::Ran;
}
