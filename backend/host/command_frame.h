// The command frame: how bytes on standard input become command lines, and how
// one line becomes a command word and its arguments.
//
// Framing: a line feed ends a line (and is not part of it). A line is capped at
// kMaxCommandLineBytes; once the held bytes pass the cap, the line is reported
// as overlong once, its bytes are dropped and everything up to its line feed is
// dropped as well, so a sender that never ends a line cannot grow the process.
// A last line without a line feed stays held until its line feed arrives.
//
// Words: the line is trimmed of blanks (space, tab, CR, LF); an empty line is
// skipped; "quit" is the whole line; otherwise the word ends at the first space
// (only a space: a tab after the word makes it part of the word) and the rest is
// trimmed. Lines with a NUL byte or invalid UTF-8 are refused as a whole.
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

struct InputLine {
    std::string text;
    bool overlong = false;  // text is empty; the line was dropped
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
// word's command (src/common/command_catalog.h); "ERR unknown_command" for a word
// outside the catalog or without a handler. For a command whose catalog row needs
// Ready, the frame applies the login gate before the handler runs (after the
// command's argument check, for the few registered with one).
LineResult run_command_line(EngineState& st, const TopicHooks& hooks, const InputLine& line);
