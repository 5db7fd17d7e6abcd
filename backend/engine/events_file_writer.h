// How event lines reach the events file: each line whole or not at all.
//
// Readers cut the file at line feeds. A line stopped part-way (a full disk, a file
// size limit) would have the next line glued onto it, and the reader would drop both
// as one line it cannot parse. So a write that stops part-way is cut back to where its
// line began, and the line is held in memory, in order with the ones after it, until
// the file takes them again: they are tried before every new line and on every pass
// of the loop. The held lines are bounded; what does not fit is counted as lost.
//
// The failure is reported once per spell, on standard error, as a status line
// ("EVENTS_WRITE_FAILED err=<text>") and in the log; the end of the spell likewise
// ("EVENTS_WRITE_RESUMED written=<n> lost=<m>": the held lines written, the lines lost).
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

struct LineWriteResult {
    bool written = false;
    int error = 0;      // errno of the write that stopped (ENOSPC when it wrote nothing)
    bool torn = false;  // part of the line stayed in the file: it could not be cut back
};

// Writes `len` bytes (a line with its line feed) at the end of what `fd` holds, whole or
// not at all: a write that stops part-way is cut back to the line's start. Uses only
// write, lseek and ftruncate, so the crash handlers may call it.
LineWriteResult write_line_whole(int fd, const char* data, std::size_t len);

// The lines not written yet, in order. Used by the engine thread only.
class HeldEventLines {
public:
    static constexpr std::size_t kDefaultMaxHeldBytes = 4u << 20;

    explicit HeldEventLines(std::size_t max_held_bytes = kDefaultMaxHeldBytes) : max_held_bytes_(max_held_bytes) {}

    // One line (without its line feed): written after the held ones, or held.
    void write(int fd, std::string_view line);
    // Writes what is held; true when nothing is held any more.
    bool retry(int fd);

    std::size_t held_lines() const { return held_.size(); }
    std::size_t held_bytes() const { return held_bytes_; }
    std::size_t lost_lines() const { return lost_total_; }
    void forget();

private:
    bool write_one(int fd, const std::string& line);
    void hold(std::string line);
    void report_failure(int error);
    void report_resumed();

    std::size_t max_held_bytes_;
    std::deque<std::string> held_;  // each with its line feed
    std::size_t held_bytes_ = 0;
    bool failing_ = false;
    bool terminate_torn_line_ = false;  // a torn line could not be cut back: end it first
    std::size_t written_in_spell_ = 0;
    std::size_t lost_in_spell_ = 0;
    std::size_t lost_total_ = 0;
};

// The process's held lines, behind emit_event (retry_held_event_lines, output_channels.h,
// gives them their chance on each pass of the loop).
HeldEventLines& held_event_lines();

// At start-up, for a file opened to append to (`fd`, at `path`): a last line without its
// line feed (left by a backend that ended in the middle of it) is ended, so the first new
// line is not glued onto it; readers lose only that line.
void end_torn_last_line(int fd, const std::string& path);
