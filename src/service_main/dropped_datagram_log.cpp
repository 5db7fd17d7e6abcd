/*
 * Rate-limits drop reports per verdict: note logs the first drop of a reason and opens a
 * one-second window, later drops in that window only raise its count, and takeDue, called once
 * nextDueAt is reached, turns each finished window's count into one line and opens a new window.
 */
#include "service_main/dropped_datagram_log.h"

namespace corvid::service {

std::string DroppedDatagramLog::note(DatagramVerdict verdict, size_t bytes, int64_t nowMs) {
    Reason &r = reasons_[size_t(verdict)];
    // A drop within 1000 ms of the window start is only counted: with a window opened at 5000, a
    // drop at 5400 is counted and a drop at 6000 opens a new window and is logged.
    if (r.windowStart >= 0 && nowMs - r.windowStart < kWindowMs) {
        ++r.counted;
        return {};
    }
    r.windowStart = nowMs;
    r.counted = 0;
    return std::string("cmd datagram dropped: ") + datagram_verdict_text(verdict) + " (" + std::to_string(bytes) +
           " bytes)";
}

std::vector<std::string> DroppedDatagramLog::takeDue(int64_t nowMs) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < kReasons; ++i) {
        Reason &r = reasons_[i];
        // Reasons with no open window, or whose window is still running, are left alone.
        if (r.windowStart < 0 || nowMs - r.windowStart < kWindowMs) continue;
        // A window that ended with nothing counted is closed, so the next drop for that reason is
        // logged at once.
        if (r.counted == 0) {
            r.windowStart = -1;
            continue;
        }
        lines.push_back(std::string("cmd datagram dropped: ") + datagram_verdict_text(DatagramVerdict(i)) + ", " +
                        std::to_string(r.counted) + " more in the last second");
        r.windowStart = nowMs;
        r.counted = 0;
    }
    return lines;
}

int64_t DroppedDatagramLog::nextDueAt() const {
    int64_t due = -1;
    for (const Reason &r : reasons_) {
        if (r.counted == 0) continue;
        const int64_t at = r.windowStart + kWindowMs;
        if (due < 0 || at < due) due = at;
    }
    return due;
}

}  // namespace corvid::service
