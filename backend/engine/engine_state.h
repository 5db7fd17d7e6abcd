// EngineState: everything the backend keeps from start-up to exit. One instance,
// owned by main_impl and touched only by the engine (main) thread; a test builds a
// fresh one for each case. Each member is the state of one subsystem; a topic's state
// is declared in its own "<topic>_state.h" beside the topic's functions, so this header
// includes no topic's functions. A subsystem writes its own part and only reads the others,
// or asks their owner through its functions (docs/ARCHITECTURE.md lists the owners). A topic
// holds its view of this state (topic_state.h), in which every other part is const, so a
// write outside the owner does not build; tests/backend/test_state_owners.cpp checks again.
#pragma once

#include "auth_state.h"
#include "calls_state.h"
#include "chat_list_state.h"
#include "chat_notify_cache_state.h"
#include "command_input.h"
#include "files_state.h"
#include "history_state.h"
#include "host_binding.h"
#include "hub_decisions_state.h"
#include "output_channels.h"
#include "proxies_state.h"
#include "search_state.h"
#include "service_texts_state.h"
#include "startup_settings.h"
#include "user_cache_state.h"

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
void td_send_request(const EngineState& st, const std::string& request);
