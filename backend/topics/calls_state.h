// The calls' state kept in EngineState.
#pragma once

struct CallState {
    bool protocol_logged = false;  // the protocol's environment overrides went to the log
};
