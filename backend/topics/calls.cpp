/*
 * Turns call commands into ZUVov requests that carry a call protocol built from fixed defaults and
 * environment overrides, and turns ZUVov's answers and call updates into event lines. The protocol
 * is read anew each time it is used; CallState only remembers whether the overrides were logged
 * and which peers' updates are held. An updateCall whose peer has no known private chat is held in
 * held_for_chat while a createPrivateChat request goes out. The chat's answer, its error or the
 * periodic wait step then releases the held updates in arrival order through write_call_update.
 * Signalling data is only measured, never passed on.
 */
#include "calls.h"

#include "chat_notify_cache.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "mono_clock.h"
#include "output_channels.h"
#include "request_tags.h"
#include "settings_env.h"
#include "td_requests.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Caps the versions taken from the environment list; items past the 32nd are dropped without
// notice by split_library_versions.
constexpr std::size_t kMaxLibraryVersions = 32;
// How many versions the protocol summary shows before it appends ",...".
constexpr std::size_t kVersionsInSummary = 8;
// Bytes of the raw environment versions text copied into the first-use log line; longer text is
// cut and marked with "...".
constexpr std::size_t kEnvVersionsLogBytes = 120;
// Versions shown in a CALL_READY log line before ",...".
constexpr std::size_t kReadyVersionsShown = 6;
// Most server objects read from a ready state; the counts in CALL_READY cover only these.
constexpr std::size_t kMaxServers = 32;

// Builds a bracketed comma list of the first max_items items and adds ",..." when more exist. For
// example, items a, b, c with max_items 2 give "[a,b,...]", and an empty vector gives "[]". Items
// are neither quoted nor escaped.
std::string join(const std::vector<std::string>& items, std::size_t max_items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size() && i < max_items; ++i) out += (i ? "," : "") + items[i];
    if (items.size() > max_items) out += ",...";
    return out + "]";
}

// Logs the protocol summary, then sends the request head closed with a protocol object; only
// call_start also gets is_video false. request_head must be an open JSON object without its
// closing brace, since this appends the rest. The protocol is built twice here, once for the log
// and once for the request, and each build reads the environment.
void send_with_protocol(CallsView st, const char* word, const char* what, const std::string& request_head,
                        const std::string& tag) {
    dbg(std::string("CALL_PROTO ") + what + " " + call_protocol_summary_for_log(get_call_protocol_spec(st.calls)));
    td_send_request(st, json_add_extra(request_head + ",\"protocol\":" + make_call_protocol(st.calls) +
                                           (std::string(word) == "call_start" ? ",\"is_video\":false}" : "}"),
                                       tag));
}

}  // namespace

// Splits at the separator bytes, trims each piece and keeps only non-empty ones until 32 are held.
// For example, " a, ;b\tc" gives [a, b, c]. Spaces are not separators, so "x y" stays one item.
std::vector<std::string> split_library_versions(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    auto flush = [&] {
        std::string t = trim(item);
        if (!t.empty() && out.size() < kMaxLibraryVersions) out.push_back(t);
        item.clear();
    };
    for (char c : text) {
        if (c == ',' || c == ';' || c == '\t' || c == '\n' || c == '\r') {
            flush();
        } else {
            item.push_back(c);
        }
    }
    // The text after the last separator is still pending, so it is flushed here; a text without
    // separators yields one item.
    flush();
    return out;
}

// Starts from the CallProtocolSpec defaults and applies only the overrides that pass their checks.
// Because the environment is read on every call, a changed environment takes effect on the next
// request.
CallProtocolSpec get_call_protocol_spec(CallState& calls) {
    CallProtocolSpec protocol;
    const std::string env_versions = get_env("NIMBO_CALL_LIBRARY_VERSIONS", "");
    const std::int64_t force_relay = get_env_i64("NIMBO_FORCE_RELAY", 0);
    // protocol_logged makes this log line appear once per CallState, however many calls are made.
    if (!calls.protocol_logged) {
        calls.protocol_logged = true;
        std::string line = "CALL_PROTO_DBG voip=0 tgcalls=0";
        if (!env_versions.empty()) {
            line += " env_versions=" + env_versions.substr(0, kEnvVersionsLogBytes);
            if (env_versions.size() > kEnvVersionsLogBytes) line += "...";
        }
        if (force_relay != 0) line += " force_relay=1";
        dbg(line);
    }
    // The default of -1 means unset. Values outside 0..1000 are ignored and the default layer
    // stays; for example, 2000 leaves min_layer at 65.
    const std::int64_t min_layer = get_env_i64("NIMBO_CALL_MIN_LAYER", -1);
    const std::int64_t max_layer = get_env_i64("NIMBO_CALL_MAX_LAYER", -1);
    if (min_layer >= 0 && min_layer <= 1000) protocol.min_layer = static_cast<std::int32_t>(min_layer);
    if (max_layer >= 0 && max_layer <= 1000) protocol.max_layer = static_cast<std::int32_t>(max_layer);
    // An environment text that splits into no items, because it holds only separators or blanks,
    // keeps the default version list instead of sending an empty one.
    if (!env_versions.empty()) {
        std::vector<std::string> versions = split_library_versions(env_versions);
        if (!versions.empty()) protocol.library_versions = std::move(versions);
    }
    // Any non-zero relay setting turns off direct peer-to-peer UDP; the reflector stays allowed.
    if (force_relay != 0) protocol.udp_p2p = false;
    return protocol;
}

// Serializes a freshly read spec into a callProtocol object; version strings go through
// make_json_string_array and numbers through num.
std::string make_call_protocol(CallState& calls) {
    const CallProtocolSpec protocol = get_call_protocol_spec(calls);
    return std::string("{\"@type\":\"callProtocol\",\"udp_p2p\":") + (protocol.udp_p2p ? "true" : "false") +
           ",\"udp_reflector\":" + (protocol.udp_reflector ? "true" : "false") +
           ",\"min_layer\":" + num(protocol.min_layer) + ",\"max_layer\":" + num(protocol.max_layer) +
           ",\"library_versions\":" + make_json_string_array(protocol.library_versions) + "}";
}

std::string call_protocol_summary_for_log(const CallProtocolSpec& protocol) {
    return "min_layer=" + num(protocol.min_layer) + " max_layer=" + num(protocol.max_layer) +
           " versions=" + join(protocol.library_versions, kVersionsInSummary);
}

// ---- commands ----

void run_call_start(CallsView st, const ArgsOf<Command::CallStart>& args) {
    // Sends createCall tagged with the user id, so handle_call_created can report which user the
    // new call belongs to. OK is printed as soon as the request is sent, before ZUVov answers.
    const std::int64_t user_id = COMMAND_ARG(args, "user_id");
    send_with_protocol(st, "call_start", "create", "{\"@type\":\"createCall\",\"user_id\":" + num(user_id),
                       make_tag(Tag::CallStart, user_id));
    print_line("OK call_start");
    dbg("SEND createCall user_id=" + num(user_id));
}

// acceptCall is tagged with the call id; its errors come back through handle_call_error with this
// tag.
void run_call_accept(CallsView st, const ArgsOf<Command::CallAccept>& args) {
    const std::int64_t call_id = COMMAND_ARG(args, "call_id");
    send_with_protocol(st, "call_accept", "accept", "{\"@type\":\"acceptCall\",\"call_id\":" + num(call_id),
                       make_tag(Tag::CallAccept, call_id));
    print_line("OK call_accept");
    dbg("SEND acceptCall call_id=" + num(call_id));
    // The peer will hear nothing: say so wherever the call is followed.
    dbg("CALL_NO_AUDIO call_id=" + num(call_id) + " signalling only, this build has no audio path");
}

// Muting always fails, and no request is sent.
void run_call_mute(CallsView, const ArgsOf<Command::CallMute>&) {
    print_line("ERR voip_disabled");
    dbg("ERR call_mute voip_disabled");
}

// OK is printed before the request is sent, unlike start and accept. The request reports a zero
// duration and connection id. A "Call not found" answer to this tag is turned into a gone event by
// handle_call_error.
void run_call_discard(CallsView st, const ArgsOf<Command::CallDiscard>& args) {
    const std::int64_t call_id = COMMAND_ARG(args, "call_id");
    print_line("OK call_discard");
    td_send_request(st, json_add_extra("{\"@type\":\"discardCall\",\"call_id\":" + num(call_id) +
                                           ",\"is_disconnected\":false,\"invite_link\":\"\",\"duration\":0,"
                                           "\"is_video\":false,\"connection_id\":0}",
                                       make_tag(Tag::CallDiscard, call_id)));
    dbg("SEND discardCall call_id=" + num(call_id) + " duration=0 conn_id=0");
}

// ---- answers and updates ----

void handle_call_created(CallsView, const std::string& json, const std::string& tag) {
    // The user id is read back from the CallStart tag; a missing or negative call id is reported
    // as 0.
    const std::int64_t user_id = tag_single_number(Tag::CallStart, tag);
    std::int64_t call_id = extract_json_int_field(json, "id");
    if (call_id < 0) call_id = 0;
    emit_event(EventLine(Event::CallCreated).i64(EventMember::UserId, user_id).i64(EventMember::CallId, call_id));
    dbg("TD_OK createCall user_id=" + num(user_id) + " call_id=" + num(call_id));
}

// A discard that fails with 400 "Call not found" is reported as CallDiscardGone instead of as an
// error. Any other failure of any call request becomes CallError, which carries the raw tag.
void handle_call_error(CallsView, const std::string& json, const std::string& tag) {
    const TdErrorFields e = read_td_error(json);
    if (tag_is(Tag::CallDiscard, tag) && e.code == 400 && e.message == "Call not found") {
        emit_event(
            EventLine(Event::CallDiscardGone).i64(EventMember::CallId, tag_single_number(Tag::CallDiscard, tag)));
        dbg("TD_OK discardCall already_gone extra=" + tag);
        return;
    }
    emit_event(EventLine(Event::CallError).str(EventMember::Extra, tag).error(e.code, e.message));
    dbg("TD_ERROR call extra=" + tag + " code=" + num(e.code));
}

namespace {

// Logs the negotiated layers, versions and server kinds of a ready call. Versions are read under
// either member spelling. Servers with no type are counted in no group and unknown types count as
// other, so reflector+webrtc+other can be below servers.
void log_call_ready(std::int64_t call_id, const std::string& state) {
    const std::string protocol = extract_json_object_field_raw(state, "protocol");
    std::vector<std::string> versions = extract_json_string_array_field(protocol, "library_versions");
    if (versions.empty()) versions = extract_json_string_array_field(protocol, "libraryVersions");
    int reflector = 0, webrtc = 0, other = 0;
    const std::vector<std::string> servers = extract_json_object_array_field_raw(state, "servers", kMaxServers);
    for (const std::string& server : servers) {
        const std::string type = extract_json_string_field(extract_json_object_field_raw(server, "type"), "@type");
        if (type == "callServerTypeTelegramReflector") {
            ++reflector;
        } else if (type == "callServerTypeWebrtc") {
            ++webrtc;
        } else if (!type.empty()) {
            ++other;
        }
    }
    dbg("CALL_READY call_id=" + num(call_id) + " min_layer=" + num(extract_json_int_field(protocol, "min_layer")) +
        " max_layer=" + num(extract_json_int_field(protocol, "max_layer")) + " versions=" +
        join(versions, kReadyVersionsShown) + " servers=" + num(static_cast<std::int64_t>(servers.size())) +
        " reflector=" + num(reflector) + " webrtc=" + num(webrtc) + " other=" + num(other));
}

// How long call updates wait for their peer's private chat before they go without it: a
// ringing call must reach the user even when the library does not answer.
constexpr std::int64_t kCallChatWaitMs = 3000;

// Ids of a call object, clamped to 0 when missing or negative, so callers can test them with < 1.
struct CallFields {
    std::int64_t call_id = 0;
    std::int64_t user_id = 0;
};

CallFields read_call_fields(const std::string& call) {
    CallFields f;
    f.call_id = extract_json_int_field(call, "id");
    f.user_id = extract_json_int_field(call, "user_id");
    if (f.call_id < 0) f.call_id = 0;
    if (f.user_id < 0) f.user_id = 0;
    return f;
}

// A peer's chat counts as known only when the notify cache maps its user id; the chat id itself is
// not checked here.
bool peer_chat_known(const EngineState& st, std::int64_t user_id) {
    return st.notify.peer_user_chat_id.count(user_id) != 0;
}

// The error of a call in callStateError: its code and message.
TdErrorFields call_state_error(const std::string& state) {
    return read_td_error(extract_json_object_field_raw(state, "error"));
}

// The log lines of a call's state, written when its update arrives.
void log_call_state(std::int64_t call_id, const std::string& state) {
    // Only ready and error states produce log lines; other states are reported by the update event
    // alone.
    const std::string state_type = extract_json_string_field(state, "@type");
    if (state_type == "callStateReady") {
        log_call_ready(call_id, state);
    } else if (state_type == "callStateError") {
        const TdErrorFields e = call_state_error(state);
        std::string line = "CALL_ERROR call_id=" + num(call_id) + " code=" + num(e.code);
        if (!e.message.empty()) line += " message=" + e.message;
        dbg(line);
        // This one error message gets an extra hint line after the error line.
        if (e.message == "CALL_PROTOCOL_COMPAT_LAYER_INVALID") {
            dbg("CALL_ERROR_HINT compat_layer_invalid: peer likely doesn't support libtgvoip-only protocol; "
                "may require tgcalls/webrtc");
        }
    }
}

// The "call_update" of one updateCall, with the peer's chat as it is known now.
void write_call_update(CallsView st, const std::string& json) {
    // Looks up the peer's chat and title at write time, so updates released from hold use whatever
    // the chat lookup stored in the meantime. Missing pieces are simply left out of the event.
    const std::string call = extract_json_object_field_raw(json, "call");
    const auto [call_id, user_id] = read_call_fields(call);
    bool outgoing = false;
    extract_json_bool_field(call, "is_outgoing", outgoing);
    const std::string state = extract_json_object_field_raw(call, "state");
    const std::string state_type = extract_json_string_field(state, "@type");
    std::int64_t code = 0;
    std::string message;
    if (state_type == "callStateError") {
        const TdErrorFields e = call_state_error(state);
        code = e.code;
        message = e.message;
    }
    std::int64_t chat_id = 0;
    std::string user_name, chat_title;
    // A user id below 1 skips both lookups.
    if (user_id >= 1) {
        auto peer = st.notify.peer_user_chat_id.find(user_id);
        if (peer != st.notify.peer_user_chat_id.end()) chat_id = peer->second;
        auto user = st.users.users.find(user_id);
        if (user != st.users.users.end()) user_name = user_display_name(user->second);
    }
    if (chat_id >= 1) {
        auto title = st.notify.chat_titles.find(chat_id);
        if (title != st.notify.chat_titles.end()) chat_title = title->second;
    }
    // An update without a positive call id writes nothing.
    if (call_id < 1) return;
    EventLine ev(Event::CallUpdate);
    ev.i64(EventMember::CallId, call_id);
    if (user_id >= 1) ev.i64(EventMember::UserId, user_id);
    if (chat_id >= 1) ev.i64(EventMember::ChatId, chat_id);
    if (!chat_title.empty()) ev.str(EventMember::ChatTitle, chat_title);
    if (!user_name.empty()) ev.str(EventMember::UserName, user_name);
    // Outgoing is written on every event, unlike the optional members around it.
    ev.boolean(EventMember::Outgoing, outgoing);
    if (!state_type.empty()) ev.str(EventMember::State, state_type);
    // A code is set only for callStateError, so codes below 1 are left out.
    if (code >= 1) ev.i64(EventMember::Code, code);
    if (!message.empty()) ev.str(EventMember::Message, message);
    emit_event(ev);
}

// Writes the updates held for a peer, in their order, with whatever is known of its chat.
void release_calls_held_for_chat(CallsView st, std::int64_t user_id) {
    // The entry is moved out and erased before writing. While the updates are written, the map
    // holds nothing for this peer, and a later update starts a new wait.
    auto held = st.calls.held_for_chat.find(user_id);
    if (held == st.calls.held_for_chat.end()) return;
    const std::vector<std::string> updates = std::move(held->second.updates);
    st.calls.held_for_chat.erase(held);
    for (const std::string& update : updates) write_call_update(st, update);
}

}  // namespace

// Ignores updates without a call object or without a positive call id. Each update is logged on
// arrival. It then joins an existing hold for its peer, or starts a new hold with a chat request,
// or is written at once when the chat is known or the user id is 0.
void handle_update_call(CallsView st, const std::string& json, const std::string&) {
    const std::string call = extract_json_object_field_raw(json, "call");
    if (call.empty()) return;
    const auto [call_id, user_id] = read_call_fields(call);
    if (call_id < 1) return;
    log_call_state(call_id, extract_json_object_field_raw(call, "state"));
    auto held = st.calls.held_for_chat.find(user_id);
    if (held != st.calls.held_for_chat.end()) {
        // Behind the updates that wait already, so the receivers see them in order.
        held->second.updates.push_back(json);
        // If the chat became known while the hold was open, this update and all earlier ones are
        // written now, without waiting for the answer or the deadline.
        if (peer_chat_known(st, user_id)) release_calls_held_for_chat(st, user_id);
        return;
    }
    // A user id of 0 never waits, since there is no chat to ask for.
    if (user_id >= 1 && !peer_chat_known(st, user_id)) {
        // A backend started again knows no chats until they are loaded: the peer's private
        // chat is asked for, so that the call still names it (a call alert opens that chat).
        CallsHeldForChat& wait = st.calls.held_for_chat[user_id];
        wait.updates.push_back(json);
        // The deadline is set only when the hold starts, and later updates join it without
        // extending it. For example, a hold started at 10000 ms is released at 13000 ms however
        // many updates arrive.
        wait.deadline_ms = mono_ms() + kCallChatWaitMs;
        // Tagged with the user id, so the answer or the error finds this hold.
        td_send_request(st, json_add_extra(make_create_private_chat(user_id), make_tag(Tag::CallChat, user_id)));
        dbg("CALL_CHAT_LOOKUP user_id=" + num(user_id) + " call_id=" + num(call_id));
        return;
    }
    write_call_update(st, json);
}

// Remembers the chat only when the answer is a private chat with a non-zero id, then releases the
// hold whatever the answer was. If the chat was not remembered, the held updates go out without
// chat members.
void handle_call_chat_answer(CallsView st, const std::string& json, const std::string& tag) {
    const std::int64_t user_id = tag_single_number(Tag::CallChat, tag);
    const std::int64_t chat_id = extract_json_int_field(json, "id");
    if (chat_id != 0 && json_contains(json, "\"@type\":\"chatTypePrivate\""))
        remember_chat_notify_fields(st, chat_id, extract_json_string_field(json, "title"), "private", json);
    dbg("CALL_CHAT user_id=" + num(user_id) + " chat_id=" + num(chat_id));
    release_calls_held_for_chat(st, user_id);
}

// A failed chat request still releases the hold, so the call updates are written, without chat
// members.
void handle_call_chat_error(CallsView st, const std::string& json, const std::string& tag) {
    const std::int64_t user_id = tag_single_number(Tag::CallChat, tag);
    const TdErrorFields e = read_td_error(json);
    dbg("CALL_CHAT_ERROR user_id=" + num(user_id) + " code=" + num(e.code) + " msg=" + e.message);
    release_calls_held_for_chat(st, user_id);
}

// Collects the expired peers first, because release erases map entries, which would invalidate the
// loop's iterators. A hold is due once now_ms reaches its deadline exactly.
void run_call_chat_wait_step_at(CallsView st, std::int64_t now_ms) {
    std::vector<std::int64_t> expired;
    for (const auto& [user_id, held] : st.calls.held_for_chat)
        if (now_ms >= held.deadline_ms) expired.push_back(user_id);
    for (std::int64_t user_id : expired) {
        dbg("CALL_CHAT_TIMEOUT user_id=" + num(user_id));
        release_calls_held_for_chat(st, user_id);
    }
}

// Reads the clock only when something is held.
void run_call_chat_wait_step(CallsView st) {
    if (!st.calls.held_for_chat.empty()) run_call_chat_wait_step_at(st, mono_ms());
}

// Only the size of the data text is reported, as B64Len; the data itself goes nowhere. Updates
// without a positive call id or with empty data are dropped.
void handle_call_signaling(CallsView, const std::string& json, const std::string&) {
    const std::int64_t call_id = extract_json_int_field(json, "call_id");
    const std::string data = extract_json_string_field(json, "data");
    if (call_id < 1 || data.empty()) return;
    emit_event(EventLine(Event::CallSignaling)
                   .i64(EventMember::CallId, call_id)
                   .i64(EventMember::B64Len, static_cast<std::int64_t>(data.size())));
}

// Registers the four commands, the six answer and update routes, and the wait step through which
// deadlines release held updates.
void install_call_hooks(TopicHooks& hooks) {
    hooks.set_command(Command::CallStart, cmd_call_start);
    hooks.set_command(Command::CallAccept, cmd_call_accept);
    hooks.set_command(Command::CallMute, cmd_call_mute);
    hooks.set_command(Command::CallDiscard, cmd_call_discard);
    hooks.set_route<handle_call_created>(Route::CallCreated);
    hooks.set_route<handle_call_error>(Route::ErrorCall);
    hooks.set_route<handle_update_call>(Route::UpdateCall);
    hooks.set_route<handle_call_signaling>(Route::UpdateNewCallSignalingData);
    hooks.set_route<handle_call_chat_answer>(Route::CallChat);
    hooks.set_route<handle_call_chat_error>(Route::ErrorCallChat);
    hooks.call_chat_wait_step = &pass_step_hook<run_call_chat_wait_step>;
}
