/*
 * Keeps, per sender session, the highest counter accepted and a use stamp that decides which
 * session is forgotten first.
 */
#include "service_main/command_replay_guard.h"

#include <algorithm>

namespace corvid::service {

bool CommandReplayGuard::accept(std::string_view session, uint64_t counter) {
    auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session &s) { return s.id == session; });
    if (it == sessions_.end()) {
        // With 64 sessions kept, the one with the smallest lastUse goes; a session whose first
        // counter was refused has lastUse 0 and goes first.
        if (sessions_.size() >= kMaxSessions)
            sessions_.erase(std::min_element(sessions_.begin(), sessions_.end(),
                                             [](const Session &a, const Session &b) { return a.lastUse < b.lastUse; }));
        sessions_.push_back(Session{std::string(session), 0, 0});
        it = sessions_.end() - 1;
    }
    // A new session starts at highest 0, so its first counter must be at least 1.
    if (counter <= it->highest) return false;
    it->highest = counter;
    // uses_ grows only on an accepted counter, so lastUse orders sessions by their last accepted
    // datagram.
    it->lastUse = ++uses_;
    return true;
}

}  // namespace corvid::service
