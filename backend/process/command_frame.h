// The command frame: how bytes on standard input become command lines, and how
// one line becomes a command word and its arguments.
//
// Framing: a line feed ends a line (and is not part of it). A line is capped at
// kMaxCommandLineBytes; once the held bytes pass the cap, the line is reported
// as overlong once, its bytes are dropped (but for its first few, which name the
// command) and everything up to its line feed is dropped as well, so a sender that
// never ends a line cannot grow the process. A last line without a line feed stays
// held until its line feed arrives.
//
// Words: the line is trimmed of blanks (space, tab, CR, LF); an empty line is
// skipped; "quit" is the whole line; otherwise the word ends at the first space
// (only a space: a tab after the word makes it part of the word) and the rest is
// trimmed. Lines with a NUL byte or invalid UTF-8 are refused as a whole.
//
// A refused line (overlong, NUL byte, invalid UTF-8) is also told by the event
// "command_refused" (the command word when it is one, the chat id when the first
// argument is one, the reason, and for an overlong line the cap), so a sender that
// reads only events learns of it: the interface gives a refused text back.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_catalog.h"
#include "common/utf8.h"

struct EngineState;
struct TopicHooks;

using corvid::Command;

constexpr std::size_t kMaxCommandLineBytes = 1024 * 1024;
// How much of a dropped overlong line is kept: enough for the word and a chat id.
constexpr std::size_t kRefusedLineHeadBytes = 64;

struct InputLine {
    std::string text;
    bool overlong = false;  // the line was dropped; text holds its first bytes only
};

// Appends `chunk` to `pending`, moving every complete line into `lines`.
// `discarding` is true while the rest of an overlong line is being dropped.
void frame_input(std::string& pending, bool& discarding, std::string_view chunk, std::vector<InputLine>& lines,
                 std::size_t max_line = kMaxCommandLineBytes);

// Command lines and the texts decoded from them are checked with the shared validator.
using corvid::is_valid_utf8;

// The words the frame answers itself (quit, ping, state); every other catalog command
// runs the handler its topic registered.
bool frame_runs_itself(corvid::Command command);

enum class LineResult { Ran, Skipped, Quit };

// Runs one framed line: quit, ping, state, or the handler registered for the
// word's command (common/command_catalog.h); "ERR unknown_command" for a word
// outside the catalog or without a handler. For a command whose catalog row needs
// Ready, the frame applies the login gate before the handler runs (after the
// command's argument check, for the few registered with one).
LineResult run_command_line(EngineState& st, const TopicHooks& hooks, const InputLine& line);
