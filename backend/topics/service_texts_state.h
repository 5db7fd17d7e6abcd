// The service texts' state kept in EngineState.
#pragma once

#include "records.h"

// The service texts still naming users the cache lacks, by (chat id, message id).
struct ServiceTexts {
    PendingServiceMessageMap pending;
};
