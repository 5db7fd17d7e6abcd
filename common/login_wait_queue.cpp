/*
 * Decides which command lines must wait for a login and keeps them, in arrival order, in a bounded
 * queue. begin starts the wait, and hold keeps only lines whose first word names a command needing
 * Ready. release ends the wait and hands the lines out oldest first, while drop ends it and
 * discards them.
 */
#include "common/login_wait_queue.h"

#include "common/command_catalog.h"

#include <iterator>
#include <optional>

namespace corvid {

bool command_line_needs_login(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    const std::size_t end = line.find_first_of(" \t", start);
    const std::optional<Command> command =
        command_from_word(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    return command && command_needs_ready(*command);
}

void LoginWaitQueue::begin() {
    // The drop count resets only when a new wait starts, so calling begin again during a wait
    // keeps the count.
    if (!waiting_) dropped_ = 0;
    waiting_ = true;
}

LoginWaitQueue::Hold LoginWaitQueue::hold(const std::string &line, WhenFull whenFull) {
    if (!waiting_ || !command_line_needs_login(line)) return Hold::GoesNow;
    // KeepPastTheBound passes both bound checks, so the queue may grow past kMaxLines.
    if (lines_.size() >= kMaxLines && whenFull == WhenFull::RefuseTheLine) return Hold::Refused;
    lines_.push_back(line);
    if (whenFull == WhenFull::DropTheOldest) {
        while (lines_.size() > kMaxLines) {
            lines_.pop_front();
            ++dropped_;
        }
    }
    return Hold::Held;
}

std::vector<std::string> LoginWaitQueue::release() {
    waiting_ = false;
    std::vector<std::string> out(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.clear();
    return out;
}

std::size_t LoginWaitQueue::drop() {
    waiting_ = false;
    const std::size_t dropped = lines_.size();
    lines_.clear();
    return dropped;
}

bool LoginWaitQueue::overdue(std::int64_t startedMs, std::int64_t nowMs, std::int64_t limitMs) const {
    return waiting_ && startedMs > 0 && nowMs - startedMs > limitMs;
}

}  // namespace corvid
