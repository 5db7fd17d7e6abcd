// Status lines and log lines, the two text channels beneath the events.
//
// - Status lines on standard output (print_line). While an events file is
//   configured ("quiet mode") command replies ("OK ...", "ERR ...", "PONG",
//   "BYE", "TD_ERROR ...") are not written; login and fatal lines always are.
// - Log lines: "[backend] " lines from dbg and "[tdlib:N] " lines from ZUVov's
//   log callback, to the log file, its mirror and (optionally) standard error.
//
// Status and log lines are best effort: a failing or would-block write loses the
// rest of its line and nobody is told. Descriptors 0-2 are non-blocking. The event
// writers (output_channels.h, events_file_writer.h) and the crash handlers sit above
// this file, so that none of them needs another to report a failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Output descriptors and flags, set at start-up on the main thread. EngineState
// owns them (opens and closes the descriptors); the writers below, which run deep
// inside every subsystem, on ZUVov's log threads and in the crash handlers, read
// the copy start-up publishes (publish_output_channels).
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

// The process-wide copy of the output channels: the signal
// handlers, ZUVov's log threads and the line writers cannot reach the EngineState
// that owns them. Start-up publishes after every change (main thread only); a
// member is written only when it changes, so readers on other threads never see a
// write to a member they use.
void publish_output_channels(const OutputChannels& channels);
const OutputChannels& published_output_channels();
