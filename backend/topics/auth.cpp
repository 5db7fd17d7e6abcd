/*
 * Drives login from the library's authorization states: each new state is stored and reported as a
 * status line, a log line and an event. The input that state waits for is then sent if the user
 * already gave it, or asked for with a NEED line. The phone, code, password and params commands
 * only store a value or a flag in the login state. The state handler and run_login_step, a
 * loop-pass step, do the sending, and each clears what it sent so it goes out once. At Ready,
 * getMe and three scope notification settings are requested, and install_login_hooks wires all of
 * this into the hook table.
 */
#include "auth.h"

#include <cstdlib>

#include "db_key.h"
#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "request_tags.h"
#include "service_texts.h"
#include "td_requests.h"
#include "topic_hooks.h"
#include "user_cache.h"

// Names used in logs and the auth_state event; any state outside the seven known ones gives
// "Unknown".
const char* auth_state_name(int state) {
    switch (state) {
        case kAuthWaitParameters:
            return "WaitZuvovParameters";
        case kAuthWaitPhoneNumber:
            return "WaitPhoneNumber";
        case kAuthWaitCode:
            return "WaitCode";
        case kAuthWaitPassword:
            return "WaitPassword";
        case kAuthReady:
            return "Ready";
        case kAuthClosing:
            return "Closing";
        case kAuthClosed:
            return "Closed";
        default:
            return "Unknown";
    }
}

namespace {

// Asks for missing input on all three outputs at once: a "NEED <what>" status line, the same text
// in the debug log, and a need event whose What member is the name.
void need(const char* what) {
    std::string line = std::string("NEED ") + what;
    print_line(line);
    dbg(line);
    emit_event(EventLine(Event::Need).str(EventMember::What, what));
}

// Built anew for each send, so the Base64 database key comes from load_or_create_database_key on
// db_dir at that moment.
std::string params_request(const EngineState& st) {
    return make_set_zuvov_parameters(st.settings.db_dir, st.settings.files_dir, st.settings.api_id,
                                     st.settings.api_hash, st.settings.use_test_dc, st.settings.use_file_database,
                                     st.settings.use_chat_info_database, st.settings.use_message_database,
                                     st.settings.use_secret_chats, load_or_create_database_key(st.settings.db_dir));
}

// The builder leaves setAuthenticationPhoneNumber untagged, so the SetPhone tag is added here for
// both places that send a phone.
void send_phone(AuthView st, const std::string& phone) {
    td_send_request(st, json_add_extra(make_set_auth_phone_number(phone), tag_text(Tag::SetPhone)));
}

}  // namespace

// " +1 (555) 010-99" gives "+155501099"; a '+' is kept only before anything else was kept, and
// blank text or text with no digits gives "", which callers treat as no phone.
std::string normalize_phone_number(const std::string& text) {
    std::string t = trim(text);
    if (t.empty()) return t;
    std::string out;
    for (char c : t) {
        if (c >= '0' && c <= '9')
            out += c;
        else if (c == '+' && out.empty())
            out += c;
    }
    return out;
}

std::string code_delivery_of(const std::string& json) {
    static const struct {
        const char* type;
        const char* word;
    } kTypes[] = {
        {"\"authenticationCodeTypeTelegramMessage\"", "telegram_message"},
        {"\"authenticationCodeTypeSms\"", "sms"},
        {"\"authenticationCodeTypeCall\"", "call"},
        {"\"authenticationCodeTypeFlashCall\"", "flash_call"},
        {"\"authenticationCodeTypeMissedCall\"", "missed_call"},
    };
    // The object also names the next delivery type; only the current one counts.
    std::string info = extract_json_object_field_raw(json, "code_info");
    std::string current = extract_json_object_field_raw(info.empty() ? json : info, "type");
    // Without a current type the search falls back to the whole object, so the first table entry
    // found there wins; nothing found gives "unknown".
    const std::string& scope = current.empty() ? json : current;
    for (const auto& t : kTypes)
        if (json_contains(scope, t.type)) return t.word;
    return "unknown";
}

// Length is read from the current type and timeout from code_info, each falling back to the whole
// object when its container is missing; only values of 0 or more are written. For an SMS code of
// length 5 with a 60-second timeout, the log is "CODE_INFO type=sms length=5 timeout=60".
EventLine code_info_event(const std::string& json, std::string& log) {
    std::string delivery = code_delivery_of(json);
    std::string info = extract_json_object_field_raw(json, "code_info");
    std::string current = extract_json_object_field_raw(info.empty() ? json : info, "type");
    std::int64_t length = extract_json_int_field(current.empty() ? json : current, "length");
    std::int64_t timeout = extract_json_int_field(info.empty() ? json : info, "timeout");
    log = "CODE_INFO type=" + delivery;
    EventLine ev(Event::CodeInfo);
    ev.str(EventMember::Delivery, delivery);
    if (length >= 0) {
        log += " length=" + std::to_string(length);
        ev.i64(EventMember::Length, length);
    }
    if (timeout >= 0) {
        log += " timeout=" + std::to_string(timeout);
        ev.i64(EventMember::Timeout, timeout);
    }
    return ev;
}

std::string format_code_info_event(const std::string& json, std::string& log) {
    return code_info_event(json, log).line();
}

// The id is taken only when the answer starts exactly with {"@type":"user","id":, reading digits
// (a '-' allowed first) up to the first other byte, so "id":42, gives 42; any other layout leaves
// id 0.
MeAnswer format_me_line(const std::string& json) {
    std::int64_t id = 0;
    const std::string prefix = "{\"@type\":\"user\",\"id\":";
    if (json.compare(0, prefix.size(), prefix) == 0) {
        std::int64_t v = 0;
        std::size_t end = prefix.size();
        while (end < json.size() &&
               ((json[end] >= '0' && json[end] <= '9') || (end == prefix.size() && json[end] == '-')))
            ++end;
        if (parse_i64(std::string_view(json).substr(prefix.size(), end - prefix.size()), v)) id = v;
    }
    std::string first = extract_json_string_field(json, "first_name");
    std::string last = extract_json_string_field(json, "last_name");
    std::string username = extract_json_string_field(json, "editable_username");
    std::string phone = extract_json_string_field(json, "phone_number");
    // The fallback 0 means no photo; only ids of 1 or more reach the event.
    std::int64_t photo = extract_user_profile_photo_small_file_id(json, 0);

    // Names are outside text: control bytes are escaped so that a name can never
    // start a status line of its own.
    std::string line = "ME id=" + std::to_string(id);
    if (!username.empty()) line += " username=" + escape_log_controls(username);
    // The last name is written only after a first name, so a user with only a last name shows no
    // name in the status line.
    if (!first.empty()) {
        line += " name=" + escape_log_controls(first);
        if (!last.empty()) line += " " + escape_log_controls(last);
    }
    // The event carries the raw texts and the phone, while the status line holds only id, username
    // and name.
    EventLine me(Event::Me);
    me.i64(EventMember::Id, id);
    if (!username.empty()) me.str(EventMember::Username, username);
    if (!phone.empty()) me.str(EventMember::Phone, phone);
    if (photo >= 1) me.i64(EventMember::PhotoSmallId, photo);
    if (!first.empty()) me.str(EventMember::FirstName, first);
    if (!last.empty()) me.str(EventMember::LastName, last);
    return MeAnswer{line, me};
}

namespace {

// Keeps the exact event text so on_auth_state_repeated can tell whether a repeated WaitCode brings
// different code details.
void report_code_info(AuthView st, const EventLine& ev, const std::string& log) {
    dbg(log);
    emit_event(ev);
    st.auth.code_info_reported = ev.line();
}

}  // namespace

// The state is stored first, and WaitCode reports its code info before the switch, so that report
// comes ahead of sending any stored code.
void on_auth_state_changed(AuthView st, int s, const std::string& json) {
    st.auth.state = s;
    const std::string name = auth_state_name(s);
    print_line("AUTH_STATE " + name);
    dbg("AUTH_STATE " + name);
    emit_event(EventLine(Event::AuthState).str(EventMember::State, name));
    if (s == kAuthWaitCode) {
        std::string log;
        const EventLine ev = code_info_event(json, log);
        report_code_info(st, ev, log);
    }
    switch (s) {
        case kAuthWaitParameters:
            // With auto_set_params the wait turns into an immediate send; otherwise a params
            // command given earlier sends now, and without either a NEED line waits for the
            // command, which run_login_step then serves.
            if (st.settings.auto_set_params) st.auth.params_requested = true;
            if (st.auth.params_requested) {
                dbg("SEND setZuvovParameters");
                td_send_request(st, params_request(st));
                st.auth.params_requested = false;
            } else {
                need("params");
            }
            break;
        case kAuthWaitPhoneNumber:
            // A phone given by command before this state wins over TG_PHONE_NUMBER; the
            // environment is read only when auto_send_phone is set, and a value that normalizes to
            // empty still asks for the phone.
            if (!st.auth.pending_phone.empty()) {
                std::string phone = st.auth.pending_phone;
                st.auth.pending_phone.clear();
                dbg("SEND setAuthenticationPhoneNumber");
                send_phone(st, phone);
            } else if (st.settings.auto_send_phone) {
                const char* env = getenv("TG_PHONE_NUMBER");
                std::string phone = normalize_phone_number(env ? env : "");
                if (!phone.empty()) {
                    dbg("SEND setAuthenticationPhoneNumber (from env)");
                    send_phone(st, phone);
                } else {
                    need("phone");
                }
            } else {
                need("phone");
            }
            break;
        case kAuthWaitCode:
            // A code or password typed before its state arrived is sent once and cleared; the
            // builders add the checkCode or checkPassword tag.
            if (!st.auth.pending_code.empty()) {
                std::string code = st.auth.pending_code;
                st.auth.pending_code.clear();
                td_send_request(st, make_check_auth_code(code));
            } else {
                need("code");
            }
            break;
        case kAuthWaitPassword:
            if (!st.auth.pending_password.empty()) {
                std::string password = st.auth.pending_password;
                st.auth.pending_password.clear();
                td_send_request(st, make_check_auth_password(password));
            } else {
                need("password");
            }
            break;
        case kAuthReady:
            // In hub mode nothing is requested here, and me_requested, set only below, keeps a
            // later Ready from sending getMe and the scope requests again.
            if (st.output.hub_mode || st.auth.me_requested) break;
            dbg("SEND getMe");
            td_send_request(st, json_add_extra("{\"@type\":\"getMe\"}", tag_text(Tag::GetMe)));
            // Each scope request is tagged Scope with private, group or channel, so the three
            // answers can be told apart.
            td_send_request(
                st, json_add_extra(make_get_scope_notification_settings("notificationSettingsScopePrivateChats"),
                                   make_tag(Tag::Scope, "private")));
            td_send_request(st,
                            json_add_extra(make_get_scope_notification_settings("notificationSettingsScopeGroupChats"),
                                           make_tag(Tag::Scope, "group")));
            td_send_request(
                st, json_add_extra(make_get_scope_notification_settings("notificationSettingsScopeChannelChats"),
                                   make_tag(Tag::Scope, "channel")));
            dbg("SEND getScopeNotificationSettings");
            st.auth.me_requested = true;
            break;
        case kAuthClosed:
            print_line("TD_CLOSED");
            dbg("TD_CLOSED");
            emit_event(EventLine(Event::TdClosed));
            // Closed asks end_loop_after_this_pass to stop the loop after the current pass.
            end_loop_after_this_pass(st);
            break;
        default:
            break;
    }
}

void on_auth_state_repeated(AuthView st, int s, const std::string& json) {
    if (s != kAuthWaitCode) return;
    std::string log;
    // The whole event is built before comparing, so a change in delivery, length or timeout alone
    // counts as news.
    const EventLine ev = code_info_event(json, log);
    // The library says the state again; only a code that now comes another way (or with
    // another length or wait) is news for the user.
    if (ev.line() == st.auth.code_info_reported) return;
    report_code_info(st, ev, log);
}

// Sends at most one request per call, checking params, phone, code and password in that order and
// returning after the first, so a pending phone and code go out on successive passes.
void run_login_step(AuthView st) {
    if (st.auth.state == kAuthWaitParameters && st.auth.params_requested) {
        dbg("SEND setZuvovParameters (manual)");
        td_send_request(st, params_request(st));
        st.auth.params_requested = false;
        return;
    }
    // A pending phone is sent in WaitCode as well as WaitPhoneNumber.
    if (!st.auth.pending_phone.empty() && (st.auth.state == kAuthWaitPhoneNumber || st.auth.state == kAuthWaitCode)) {
        std::string phone = st.auth.pending_phone;
        st.auth.pending_phone.clear();
        dbg("SEND setAuthenticationPhoneNumber");
        send_phone(st, phone);
        return;
    }
    if (st.auth.state == kAuthWaitCode && !st.auth.pending_code.empty()) {
        std::string code = st.auth.pending_code;
        st.auth.pending_code.clear();
        dbg("SEND checkAuthenticationCode");
        td_send_request(st, make_check_auth_code(code));
        return;
    }
    if (st.auth.state == kAuthWaitPassword && !st.auth.pending_password.empty()) {
        std::string password = st.auth.pending_password;
        st.auth.pending_password.clear();
        dbg("SEND checkAuthenticationPassword");
        td_send_request(st, make_check_auth_password(password));
    }
}

// me_received is set before anything else, and the answer is also passed to take_user_object so
// the account's own user joins the user cache.
void handle_get_me_answer(AuthView st, const std::string& json, const std::string&) {
    st.auth.me_received = true;
    const MeAnswer me = format_me_line(json);
    print_line(me.line);
    dbg(me.line);
    emit_event(me.event);
    take_user_object(st, json);
}

// Stores the number without sending it; the state handler or the next login step sends it. Input
// with no digits stores "", which means no pending phone.
void run_phone(AuthView st, const ArgsOf<Command::Phone>& args) {
    st.auth.pending_phone = normalize_phone_number(COMMAND_ARG(args, "phone_number"));
    print_line("OK phone");
    dbg("CMD phone");
}

// Code and password are stored as read and sent by the state handler or login step; the reply says
// only "OK".
void run_code(AuthView st, const ArgsOf<Command::Code>& args) {
    st.auth.pending_code = COMMAND_ARG(args, "code");
    print_line("OK code");
    dbg("CMD code");
}

void run_password(AuthView st, const ArgsOf<Command::Password>& args) {
    st.auth.pending_password = COMMAND_ARG(args, "password");
    print_line("OK password");
    dbg("CMD password");
}

// Only sets the flag; the send happens in run_login_step while the state is WaitParameters, or at
// the next WaitParameters change.
void run_params(AuthView st, const ArgsOf<Command::Params>&) {
    st.auth.params_requested = true;
    print_line("OK params");
    dbg("CMD params");
}

// Sent at once whatever the state, tagged Resend; unlike the other login commands, nothing is
// stored.
void run_resend(AuthView st, const ArgsOf<Command::Resend>&) {
    td_send_request(st, json_add_extra("{\"@type\":\"resendAuthenticationCode\"}", tag_text(Tag::Resend)));
    print_line("OK resend");
    dbg("SEND resendAuthenticationCode");
}

// Installs both auth-state hooks, the login pass step, the GetMe route and five commands; each
// set_command also counts one registration for that command.
void install_login_hooks(TopicHooks& hooks) {
    hooks.auth_state_changed = &auth_state_hook<on_auth_state_changed>;
    hooks.auth_state_repeated = &auth_state_hook<on_auth_state_repeated>;
    hooks.login_step = &pass_step_hook<run_login_step>;
    hooks.set_route<handle_get_me_answer>(Route::GetMe);
    hooks.set_command(Command::Phone, cmd_phone);
    hooks.set_command(Command::Code, cmd_code);
    hooks.set_command(Command::Password, cmd_password);
    hooks.set_command(Command::Params, cmd_params);
    hooks.set_command(Command::Resend, cmd_resend);
}
