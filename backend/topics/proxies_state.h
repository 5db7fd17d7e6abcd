// The proxies' state kept in EngineState.
#pragma once

#include <cstdint>

// The counter that numbers proxy lines given without their own seq.
struct ProxyState {
    std::int64_t seq_counter = 0;
};
