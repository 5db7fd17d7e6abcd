// The user cache kept in EngineState.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "records.h"

// A failed getUser waiting for its next attempt.
struct UserRetry {
    std::int64_t user_id;
    std::int64_t due_ms;
};

struct UserCache {
    UserCacheMap users;
    // Ids ever queued for a getUser; a failed request takes its id out again so that
    // it can be asked for later (see note_user_request_failed).
    std::unordered_set<std::int64_t> requested;
    // Ids waiting for a getUser; the newest (last) is sent first.
    std::vector<std::int64_t> request_queue;
    // No getUser leaves before this monotonic time (ms); 0 means no wait.
    std::int64_t next_request_at_ms = 0;
    std::vector<UserRetry> retries;
    std::unordered_map<std::int64_t, int> failures;
};
