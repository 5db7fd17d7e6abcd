// The loaded ZUVov client and the database lock, kept in EngineState; start-up
// (startup.h) fills them.
#pragma once

#include "td_json_api.h"

// The loaded ZUVov client and the database lock held until exit.
struct HostBinding {
    TdJsonApi td;
    int td_client_id = 0;
    int db_lock_fd = -1;
};
