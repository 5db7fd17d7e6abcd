#pragma once
// Which sealed command datagrams are new (event_link/service_command_seal.h): for each sender
// session, the highest counter taken so far in this run of the service. A datagram whose
// counter is not above it was played again or came after a later one, and is refused. Only
// datagrams with a right MAC reach this, so only holders of the token add sessions; at most
// kMaxSessions are kept, and the one unused for longest is forgotten first (a session lives as
// long as its sender's process, and copies of its datagrams are worth nothing once the service
// run they name has ended).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvid::service {

class CommandReplayGuard {
public:
    static constexpr size_t kMaxSessions = 64;

    // True, and the counter remembered as the session's highest, when it is above the
    // session's highest so far (any counter is, for a session not seen yet).
    bool accept(std::string_view session, uint64_t counter);
    size_t sessions() const { return sessions_.size(); }

private:
    struct Session {
        std::string id;
        uint64_t highest = 0;
        uint64_t lastUse = 0;
    };
    std::vector<Session> sessions_;
    uint64_t uses_ = 0;
};

}  // namespace corvid::service
