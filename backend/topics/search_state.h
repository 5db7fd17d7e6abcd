// The searches' state kept in EngineState.
#pragma once

#include <cstdint>
#include <unordered_map>

// The public searches still waiting for chats, by request id.
struct SearchState {
    std::unordered_map<std::int64_t, std::int32_t> pending_chats;
    // Monotonic time (ms) after which a public search still waiting for chats ends.
    std::unordered_map<std::int64_t, std::int64_t> pending_deadline_ms;
};
