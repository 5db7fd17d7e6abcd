// The backend's three output channels.
//
// - Status lines on standard output (print_line). While an events file is
//   configured ("quiet mode") command replies ("OK ...", "ERR ...", "PONG",
//   "BYE", "TD_ERROR ...") are not written; login and fatal lines always are.
// - Events: one JSON object per line in the events file, built by EventLine from a
//   type of the event catalog and written by emit_event (emit_event_json_line is the
//   raw line writer under it). In hub mode only the few event types the service
//   reacts to are written.
// - Log lines: "[backend] " lines from dbg and "[tdlib:N] " lines from ZUVov's
//   log callback, to the log file, its mirror and (optionally) standard error.
//
// Status and log lines are best effort: a failing or would-block write loses the
// rest of its line and nobody is told. Descriptors 0-2 are non-blocking. Event lines
// go in whole or not at all, and the ones the file does not take are held and tried
// again (events_file_writer.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "event_line.h"

// Output descriptors and flags, set at start-up on the main thread. EngineState
// owns them (opens and closes the descriptors); the writers below, which run deep
// inside every subsystem, on ZUVov's log threads and in the crash handlers, read
// the copy start-up publishes into the crash state (publish_output_channels).
struct OutputChannels {
    int log_fd = -1;
    int log_mirror_fd = -1;
    bool log_to_stderr = false;
    int events_fd = -1;
    bool verbose_stdout = true;
    bool hub_mode = false;
};

// Writes the whole buffer, continuing after partial writes and EINTR; stops
// silently on 0 or any other error (EAGAIN included).
void write_best_effort(int fd, const char* data, std::size_t len);

// prefix + text + LF through one 2048-byte buffer (at most 2047 bytes; a longer
// entry is cut and then lacks its line feed). Nothing for a negative descriptor.
void write_line_best_effort(int fd, const char* prefix, const char* text);
void write_whole_line(int fd, std::string_view line);

// Control bytes in a log entry would let outside text (chat titles, names) start
// a line of its own and pass for a status line in the log the interface scans;
// they are written as \n, \r or \xHH instead.
std::string escape_log_controls(std::string_view text);

// "[backend] " log line.
void dbg(std::string_view text);

// ZUVov's log callback; may run on any ZUVov thread.
extern "C" void log_cb(int level, const char* text);

// True when print_line would drop this line in quiet mode.
bool is_quiet_mode_reply(std::string_view line);

// One status line on standard output.
void print_line(std::string_view line);

// True when an event of this type may be written in hub mode: the few the service
// reacts to (auth_state, chat_unread, call_update, hub_notify_message, td_error).
bool hub_mode_passes(Event type);

// The "type" member's value of a finished line ("" when not found).
std::string event_type_of(std::string_view line);

// The hub filter for a line given as text: one without a "type" passes, one with a
// type outside the catalog does not, any other as its type does.
bool hub_mode_passes(std::string_view line);

// One event line given as text (the text without its line feed).
void emit_event_json_line(std::string_view line);

// The line an EventLine built; in hub mode the filter decides by the line's type.
void emit_event(const EventLine& event);

// The event lines the file did not take are tried again (each pass of the loop).
void retry_held_event_lines();

// {"type":"<type>","<member>":"<value>"}, the value escaped. A type outside the
// event catalog is not written.
void emit_event_type_state(std::string_view type, EventMember member, std::string_view value);

// For the crash handlers, before they write their backend_fatal line: from now on no
// event line is written, and a line another thread is writing at this moment is
// waited for (at most about 100 ms), so that the fatal line is the file's last one.
// Async-signal-safe.
void close_events_for_fatal_report();
// Opens them again (tests only: a process that closed them ends right after).
void reopen_events_after_fatal_report_for_tests();
