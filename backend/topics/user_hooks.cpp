/*
 * Connects the user cache to the engine's routes. User updates and getUser answers both go to
 * take_user_object, and a getUser error is logged and recorded for a delayed retry. Each loop pass
 * may send the one getUser the cache says is due.
 */
#include "user_hooks.h"

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "service_texts.h"
#include "td_requests.h"
#include "topic_hooks.h"
#include "user_cache.h"

void handle_user_update(EngineView st, const std::string& json, const std::string&) { take_user_object(st, json); }

void handle_get_user_answer(EngineView st, const std::string& json, const std::string&) { take_user_object(st, json); }

void handle_get_user_error(EngineView st, const std::string& json, const std::string& tag) {
    std::int64_t user_id = 0;
    // The id follows the GetUser prefix of the tag; if it fails to parse it stays 0, which
    // note_user_request_failed ignores.
    parse_i64(tag_rest(Tag::GetUser, tag), user_id);
    dbg("TD_ERROR getUser user_id=" + std::to_string(user_id) + " code=" +
        std::to_string(extract_json_int_field(json, "code")) + " msg=" + extract_json_string_field(json, "message"));
    note_user_request_failed(st, user_id, mono_ms());
}

void run_user_request_step_at(EngineView st, std::int64_t now_ms) {
    std::int64_t id = take_due_user_request(st, now_ms);
    if (id == 0) return;
    // The id goes into the tag so the error handler can tell which user failed.
    td_send_request(st, json_add_extra(make_get_user(id), make_tag(Tag::GetUser, id)));
    dbg("SEND getUser " + std::to_string(id));
}

void run_user_request_step(EngineView st) { run_user_request_step_at(st, mono_ms()); }

void install_user_hooks(TopicHooks& hooks) {
    hooks.set_route<handle_user_update>(Route::UpdateUser);
    hooks.set_route<handle_get_user_answer>(Route::GetUser);
    hooks.set_route<handle_get_user_error>(Route::ErrorGetUser);
    hooks.user_request_step = &pass_step_hook<run_user_request_step>;
}
