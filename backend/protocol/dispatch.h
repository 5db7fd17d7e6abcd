// Routing of every object ZUVov hands back (answers and updates).
//
// The backend has no JSON parser: an object is classified by substring tests on
// its text and by the request tag found in its "@extra" member, in a fixed order
// of steps; the first test that matches decides:
//   1. updateFile anywhere
//   2. error answers: by tag prefix, "proxyGet", else the generic error path
//   3. ok answers: by tag prefix; the login answers are logged "TD_OK <tag>"
//   4. the proxy list answer ("proxyGet")
//   5. tagged answers that must be recognised early
//   6. authorization states (only a change of state ends the dispatch)
//   7. the account's own user (getMe) while it is awaited
//   8. tagged answers by answer type and tag prefix
//   9. updates by type
// An object nothing matches is dropped silently.
#pragma once

#include <string>

#include "topic_hooks.h"

struct EngineState;

// What the dispatcher decided for one object (for logs and tests).
struct DispatchOutcome {
    enum Kind { Dropped, Routed, AuthStateChange, GenericError, LoggedOk } kind = Dropped;
    Route route = Route::Count;  // for Routed
    int auth_state = 0;          // for AuthStateChange
};

// The request tag of an object: the unescaped value of its first "@extra"
// member, "" when absent.
std::string extract_request_tag(const std::string& json);

// The authorization state an object names (1..7), 0 when none.
int auth_state_in_object(const std::string& json);

// Classifies one object and runs its handler.
DispatchOutcome dispatch_td_object(EngineState& st, const TopicHooks& hooks, const std::string& json);

// The path of errors nobody claims: log line, a copy on standard error, the
// "TD_ERROR <json>" status line and the "td_error" event.
void handle_generic_td_error(const std::string& json);
