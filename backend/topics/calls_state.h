// The calls' state kept in EngineState.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Call updates of one peer whose private chat the backend does not know yet (a backend
// started again has not loaded the chats): held, in order, until the chat is asked for and
// known, so that "call_update" names the chat as it did before.
struct CallsHeldForChat {
    std::vector<std::string> updates;  // updateCall objects, oldest first
    std::int64_t deadline_ms = 0;      // monotonic time after which they are written without it
};

struct CallState {
    bool protocol_logged = false;  // the protocol's environment overrides went to the log
    std::unordered_map<std::int64_t, CallsHeldForChat> held_for_chat;  // by the peer's user id
};
