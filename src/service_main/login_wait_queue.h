#pragma once
// The command lines that need a login, held while a backend that ended while the user was
// logged in is started again: the new backend refuses them until it reports Ready. They go out
// at its Ready in the order they came; at most kMaxLines wait (the oldest dropped).
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace corvid::service {

// Whether the backend runs this line only when logged in (by its first word).
bool command_line_needs_login(const std::string &line);

class LoginWaitQueue {
public:
    static constexpr size_t kMaxLines = 200;

    bool waiting() const { return waiting_; }
    // The backend ended while logged in: from now on the lines that need a login wait. Those
    // already queued for the backend (`queue`) wait too; the others stay there in order.
    void begin(std::deque<std::string> &queue);
    // Keeps the line when the wait is on and the line needs a login; false when it may go now.
    bool hold(const std::string &line);
    // Ends the wait; the held lines, oldest first.
    std::vector<std::string> release();
    size_t size() const { return lines_.size(); }
    // Lines dropped for the bound since the wait began.
    size_t dropped() const { return dropped_; }

private:
    void keep(const std::string &line);

    bool waiting_ = false;
    std::deque<std::string> lines_;
    size_t dropped_ = 0;
};

}  // namespace corvid::service
