// Wiring of the user cache into the engine: user updates and getUser answers feed
// the cache, failed getUser answers are retried later, and one paced getUser
// request leaves per loop pass.
#pragma once

#include <cstdint>
#include <string>
#include "topic_state.h"

struct TopicHooks;

void handle_user_update(EngineView st, const std::string& json, const std::string& tag);
void handle_get_user_answer(EngineView st, const std::string& json, const std::string& tag);
void handle_get_user_error(EngineView st, const std::string& json, const std::string& tag);
// Sends the queued getUser due at `now_ms`, if any.
void run_user_request_step_at(EngineView st, std::int64_t now_ms);
void run_user_request_step(EngineView st);

void install_user_hooks(TopicHooks& hooks);
