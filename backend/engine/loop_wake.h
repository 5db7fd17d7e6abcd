// Waking the engine thread out of its wait on ZUVov. The only way to end a
// td_receive wait early is an object from ZUVov, so the stdin reader sends a
// no-op request (testCallEmpty, which ZUVov answers at any time, before login
// too) carrying a tag of its own. Its answer, "ok" or an error, is recognised by
// that tag and dropped before the dispatcher: no handler ever sees it.
#pragma once

#include <string>
#include <string_view>

constexpr const char* kLoopWakeTag = "loopWake";

// The request text: {"@type":"testCallEmpty","@extra":"loopWake"}.
std::string loop_wake_request();

// True for ZUVov's answer (ok or error) to the wake request.
bool is_loop_wake_answer(std::string_view object);
