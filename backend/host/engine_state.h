// EngineState: everything the backend keeps from start-up to exit. One instance,
// owned by main_impl and touched only by the engine (main) thread; a test builds a
// fresh one for each case. Each member is the state of one subsystem, declared in
// that subsystem's header; a subsystem writes its own part and only reads the others.
#pragma once

#include "auth.h"
#include "calls.h"
#include "chat_list.h"
#include "chat_notify_cache.h"
#include "command_loop.h"
#include "files.h"
#include "history.h"
#include "hub_decisions.h"
#include "output_channels.h"
#include "proxies.h"
#include "search.h"
#include "service_texts.h"
#include "startup.h"
#include "user_cache.h"

struct EngineState {
    HostBinding host;          // ZUVov client, database lock
    StartupSettings settings;  // read once at start-up
    OutputChannels output;     // status, event and log descriptors
    CommandInput input;        // command framing, keep running
    AuthFlow auth;
    ChatListState chats;
    HistoryState history;  // history pages, threads and pins
    ChatNotifyCache notify;
    HubState hub;
    SearchState search;
    Downloads downloads;
    ProxyState proxies;
    CallState calls;
    UserCache users;
    ServiceTexts texts;
};

// Hands one request to the ZUVov client; nothing when ZUVov is not bound.
void td_send_request(EngineState& st, const std::string& request);
