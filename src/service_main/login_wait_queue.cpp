/*
 * Sorts command lines into those that must wait until a restarted backend is logged in again and
 * those that may go now. begin moves the waiting lines out of the backend's queue, hold catches
 * later lines while the wait is on, and release returns the held lines oldest first and ends the
 * wait. keep serves both paths and enforces the kMaxLines bound.
 */
#include "service_main/login_wait_queue.h"

#include "common/command_catalog.h"

#include <utility>

namespace corvid::service {

// Only the first word, split on spaces or tabs, decides: "  send x" looks up "send", and a blank
// line needs no login.
bool command_line_needs_login(const std::string &line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    const size_t end = line.find_first_of(" \t", start);
    const std::string word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::optional<Command> command = command_from_word(word);
    return command && command_needs_ready(*command);
}

void LoginWaitQueue::begin(std::deque<std::string> &queue) {
    // The drop count restarts only when a new wait begins; a second begin during a wait keeps
    // counting.
    if (!waiting_) dropped_ = 0;
    waiting_ = true;
    std::deque<std::string> rest;
    for (std::string &line : queue) {
        if (command_line_needs_login(line))
            keep(line);
        else
            rest.push_back(std::move(line));
    }
    queue = std::move(rest);
}

bool LoginWaitQueue::hold(const std::string &line) {
    if (!waiting_ || !command_line_needs_login(line)) return false;
    keep(line);
    return true;
}

void LoginWaitQueue::keep(const std::string &line) {
    lines_.push_back(line);
    while (lines_.size() > kMaxLines) {
        lines_.pop_front();
        ++dropped_;
    }
}

std::vector<std::string> LoginWaitQueue::release() {
    waiting_ = false;
    std::vector<std::string> out(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.clear();
    return out;
}

}  // namespace corvid::service
