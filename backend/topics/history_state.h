// The open chat's history state kept in EngineState.
#pragma once

#include <cstdint>

// The one history page request that may be repeated.
struct HistoryRetryState {
    std::int64_t chat_id = 0;
    std::int64_t gen = 0;
    std::int64_t from_message_id = 0;
    std::int32_t offset = 0;
    std::int32_t limit = 0;
    std::int32_t attempt = 0;
    std::int64_t deadline_ms = 0;  // 0: no retry pending
};

// The open chat, the generation of its pages and of the pinned lists.
struct HistoryState {
    std::int64_t gen = 0;
    std::int64_t open_chat_id = 0;
    HistoryRetryState retry;
    std::int64_t pinned_seq = 0;
    std::int64_t pinned_list_gen = 0;
    // The pinned message the last pinned-message answer reported, and its chat (0: none).
    std::int64_t pinned_chat_id = 0;
    std::int64_t pinned_message_id = 0;
};
