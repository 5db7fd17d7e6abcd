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

void handle_user_update(EngineState& st, const std::string& json, const std::string&) { take_user_object(st, json); }

void handle_get_user_answer(EngineState& st, const std::string& json, const std::string&) {
    take_user_object(st, json);
}

void handle_get_user_error(EngineState& st, const std::string& json, const std::string& tag) {
    std::int64_t user_id = 0;
    parse_i64(tag_rest(Tag::GetUser, tag), user_id);
    dbg("TD_ERROR getUser user_id=" + std::to_string(user_id) + " code=" +
        std::to_string(extract_json_int_field(json, "code")) + " msg=" + extract_json_string_field(json, "message"));
    note_user_request_failed(st.users, user_id, mono_ms());
}

void run_user_request_step_at(EngineState& st, std::int64_t now_ms) {
    std::int64_t id = take_due_user_request(st.users, now_ms);
    if (id == 0) return;
    td_send_request(st, json_add_extra(make_get_user(id), make_tag(Tag::GetUser, id)));
    dbg("SEND getUser " + std::to_string(id));
}

void run_user_request_step(EngineState& st) { run_user_request_step_at(st, mono_ms()); }

void install_user_hooks(TopicHooks& hooks) {
    hooks.set_route(Route::UpdateUser, handle_user_update);
    hooks.set_route(Route::GetUser, handle_get_user_answer);
    hooks.set_route(Route::ErrorGetUser, handle_get_user_error);
    hooks.user_request_step = run_user_request_step;
}
