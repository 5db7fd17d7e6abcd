#pragma once
// Marker files ("ui_running.txt", "ui_alive.txt"): one line with the time of writing in
// milliseconds since the epoch. Readers take that time and fall back to the file's
// modification time when the line is not a positive number.
#include <cstdint>
#include <optional>
#include <string>

namespace corvid {

// A stamp this far ahead of the reader's clock is accepted as "now" (two processes on one
// clock disagree by scheduling only); further ahead it comes from a clock that was
// corrected since, and the marker counts as stale instead of fresh until that time.
constexpr int64_t kMarkerFutureToleranceMs = 5000;

int64_t wall_clock_ms();

// The first line as a positive decimal stamp; empty when missing, unreadable or not a number.
std::optional<int64_t> read_marker_stamp(const std::string &path);

// Whether the marker at path was written at most limitMs before nowMs.
bool marker_is_fresh(const std::string &path, int64_t limitMs, int64_t nowMs);

// Rewrites the marker (mode 0600) with nowMs and a line feed, over the old stamp in place.
bool write_marker_file(const std::string &path, int64_t nowMs);

}  // namespace corvid
