#pragma once
// How the command socket tells of the datagrams it drops without letting a flood fill the log:
// for each reason, the first drop is told at once with its size, and further drops for that
// reason within the next second are only counted and told as one line when the second is over
// (again one line a second while they keep coming). Time is passed in.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "service_main/command_datagram.h"

namespace corvid::service {

class DroppedDatagramLog {
public:
    static constexpr int64_t kWindowMs = 1000;

    // A datagram was dropped: the line to log now, or empty when it is only counted.
    std::string note(DatagramVerdict verdict, size_t bytes, int64_t nowMs);
    // The lines for the counts whose second is over; each starts a new second for its reason.
    std::vector<std::string> takeDue(int64_t nowMs);
    // When takeDue next has something to tell; -1 when nothing is counted.
    int64_t nextDueAt() const;

private:
    struct Reason {
        int64_t windowStart = -1;  // -1: nothing told within the last second
        int64_t counted = 0;       // drops since windowStart not told yet
    };
    static constexpr size_t kReasons = size_t(DatagramVerdict::InvalidUtf8) + 1;
    std::array<Reason, kReasons> reasons_{};
};

}  // namespace corvid::service
