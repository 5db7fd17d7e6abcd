/*
 * Implements one simulated client. receive_request parses each request, applies any matching fault
 * rule, checks the authorization state, and calls a handler from a table keyed by @type. Handlers
 * reply through answer() or fail() and send updates through emit() or emit_now(). All of these go
 * to Service::post, timed either by the request's delay (service latency plus fault delay) or by
 * an explicit delay. Authorization moves between AuthState values through set_auth_state, which
 * also posts each change. setTdlibParameters copies the scenario's world and account, then replays
 * the journal from the database directory through apply(), so ops written with record() carry over
 * to a later session.
 */
#include "session.h"

#include <ctime>

#include "service.h"
#include "tl_objects.h"

namespace zsim {

namespace {
constexpr const char* kVersion = "1.8.61";

// Digits are kept, and only +, space, -, and parentheses are accepted as separators. Any other
// character, or fewer than 5 or more than 15 digits, sets ok to false. The result always starts
// with +, so "(555) 123-4567" gives "+5551234567" with ok true.
std::string normalized_phone(const std::string& raw, bool& ok) {
    std::string digits;
    ok = true;
    for (char c : raw) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (c != '+' && c != ' ' && c != '-' && c != '(' && c != ')') {
            ok = false;
        }
    }
    if (digits.size() < 5 || digits.size() > 15) ok = false;
    return "+" + digits;
}
}  // namespace

ClientSession::ClientSession(Service& service, int client_id) : service_(service), client_id_(client_id) {}

// The table is built once, on first use. A type missing here gets the Unknown class error in
// receive_request. A new handler needs an entry here, and also one in allowed_before_login if it
// must work before sign-in.
const std::unordered_map<std::string, ClientSession::Handler>& ClientSession::handlers() {
    static const std::unordered_map<std::string, Handler> table = {
        {"getAuthorizationState", &ClientSession::on_get_authorization_state},
        {"setTdlibParameters", &ClientSession::on_set_parameters},
        {"setAuthenticationPhoneNumber", &ClientSession::on_set_phone},
        {"checkAuthenticationCode", &ClientSession::on_check_code},
        {"checkAuthenticationPassword", &ClientSession::on_check_password},
        {"resendAuthenticationCode", &ClientSession::on_resend_code},
        {"logOut", &ClientSession::on_log_out},
        {"close", &ClientSession::on_close},
        {"destroy", &ClientSession::on_destroy},
        {"setOption", &ClientSession::on_set_option},
        {"getOption", &ClientSession::on_get_option},
        {"setLogVerbosityLevel", &ClientSession::on_set_log_verbosity},
        {"testCallEmpty", &ClientSession::on_test_call_empty},
        {"getMe", &ClientSession::on_get_me},
        {"getUser", &ClientSession::on_get_user},
        {"getUserFullInfo", &ClientSession::on_get_user_full_info},
        {"getBasicGroup", &ClientSession::on_get_basic_group},
        {"getSupergroup", &ClientSession::on_get_supergroup},
        {"getBasicGroupFullInfo", &ClientSession::on_get_basic_group_full_info},
        {"getSupergroupFullInfo", &ClientSession::on_get_supergroup_full_info},
        {"getChats", &ClientSession::on_get_chats},
        {"loadChats", &ClientSession::on_load_chats},
        {"getChat", &ClientSession::on_get_chat},
        {"getChatMember", &ClientSession::on_get_chat_member},
        {"openChat", &ClientSession::on_open_chat},
        {"closeChat", &ClientSession::on_close_chat},
        {"getChatHistory", &ClientSession::on_get_chat_history},
        {"getMessage", &ClientSession::on_get_message},
        {"getChatPinnedMessage", &ClientSession::on_get_chat_pinned_message},
        {"viewMessages", &ClientSession::on_view_messages},
        {"getMessageThread", &ClientSession::on_get_message_thread},
        {"getMessageThreadHistory", &ClientSession::on_get_message_thread_history},
        {"searchChatMessages", &ClientSession::on_search_chat_messages},
        {"getMessageProperties", &ClientSession::on_get_message_properties},
        {"createPrivateChat", &ClientSession::on_create_private_chat},
        {"searchPublicChat", &ClientSession::on_search_public_chat},
        {"searchPublicChats", &ClientSession::on_search_public_chats},
        {"sendMessage", &ClientSession::on_send_message},
        {"editMessageText", &ClientSession::on_edit_message_text},
        {"forwardMessages", &ClientSession::on_forward_messages},
        {"deleteMessages", &ClientSession::on_delete_messages},
        {"addMessageReaction", &ClientSession::on_add_reaction},
        {"removeMessageReaction", &ClientSession::on_remove_reaction},
        {"pinChatMessage", &ClientSession::on_pin_message},
        {"unpinChatMessage", &ClientSession::on_unpin_message},
        {"setChatNotificationSettings", &ClientSession::on_set_chat_notification_settings},
        {"getScopeNotificationSettings", &ClientSession::on_get_scope_notification_settings},
        {"setScopeNotificationSettings", &ClientSession::on_set_scope_notification_settings},
        {"deleteChatHistory", &ClientSession::on_delete_chat_history},
        {"joinChat", &ClientSession::on_join_chat},
        {"leaveChat", &ClientSession::on_leave_chat},
        {"downloadFile", &ClientSession::on_download_file},
        {"cancelDownloadFile", &ClientSession::on_cancel_download},
        {"getFile", &ClientSession::on_get_file},
        {"addProxy", &ClientSession::on_add_proxy},
        {"getProxies", &ClientSession::on_get_proxies},
        {"enableProxy", &ClientSession::on_enable_proxy},
        {"disableProxy", &ClientSession::on_disable_proxy},
        {"removeProxy", &ClientSession::on_remove_proxy},
        {"pingProxy", &ClientSession::on_ping_proxy},
        {"createCall", &ClientSession::on_create_call},
        {"acceptCall", &ClientSession::on_accept_call},
        {"discardCall", &ClientSession::on_discard_call},
    };
    return table;
}

// These are the requests allowed before the state is Ready. Any other known type gets 400 while
// parameters are awaited, and 401 in the other states before Ready.
bool ClientSession::allowed_before_login(const std::string& type) {
    static const std::set<std::string> allowed = {"getAuthorizationState",
                                                  "setTdlibParameters",
                                                  "setAuthenticationPhoneNumber",
                                                  "checkAuthenticationCode",
                                                  "checkAuthenticationPassword",
                                                  "resendAuthenticationCode",
                                                  "logOut",
                                                  "close",
                                                  "destroy",
                                                  "setOption",
                                                  "getOption",
                                                  "setLogVerbosityLevel",
                                                  "testCallEmpty",
                                                  "addProxy",
                                                  "getProxies",
                                                  "enableProxy",
                                                  "disableProxy",
                                                  "removeProxy",
                                                  "pingProxy"};
    return allowed.count(type) != 0;
}

void ClientSession::receive_request(const std::string& text) {
    // On the session's first request, the version options and the first authorization state are
    // posted with zero delay before the request is handled, so they come out ahead of its answer.
    if (!started_) {
        started_ = true;
        emit_now(update_option("version", option_string(kVersion)));
        emit_now(update_option("commit_hash", option_string("5e3e0c4b0a8a5f0e9b1c7d2f0000000000000000")));
        set_auth_state(nullptr, AuthState::WaitParameters);
    }
    Json body = Json::parse(text, nullptr, false);
    // A body that is not a JSON object gets an error without @extra, since none could be read.
    if (body.is_discarded() || !body.is_object()) {
        service_.log(1, "client " + std::to_string(client_id_) + ": request is not a JSON object");
        emit_now(tl_error(400, "Failed to parse JSON object as TDLib request: expected an object"));
        return;
    }
    Request req;
    req.type = json_str(body, "@type");
    req.has_extra = body.contains("@extra");
    if (req.has_extra) req.extra = body["@extra"];
    req.body = std::move(body);
    // Fault rules are matched on the type and on @extra. A matched rule's delay adds to the
    // service latency for every reply this request produces.
    req.fault = service_.faults().match(req.type, req.extra);
    req.delay_ms = service_.latency_ms() + req.fault.delay_ms;
    service_.log(4, "client " + std::to_string(client_id_) + ": " + (req.type.empty() ? "?" : req.type));

    // The checks run in a fixed order. A drop yields no answer at all, and a forced error replaces
    // any answer. Only after those are the type, the closed state, the handler table and the login
    // state checked, so a fault rule can fail even a request that would be refused before sign-in.
    if (req.fault.drop) {
        service_.log(2, "dropping " + req.type + " as told");
        return;
    }
    if (!req.fault.error.is_null()) {
        service_.log(2, "failing " + req.type + " as told");
        answer(req, req.fault.error);
        return;
    }
    if (req.type.empty()) {
        fail(req, 400, "Failed to parse JSON object as TDLib request: Can't find field \"@type\"");
        return;
    }
    // Once the state is Closed, every request, getAuthorizationState included, gets 500.
    if (state_ == AuthState::Closed) {
        fail(req, 500, "Request aborted");
        return;
    }
    auto it = handlers().find(req.type);
    if (it == handlers().end()) {
        service_.log(2, "unsupported request " + req.type);
        fail(req, 400, "Failed to parse JSON object as TDLib request: Unknown class \"" + req.type + "\"");
        return;
    }
    if (state_ != AuthState::Ready && !allowed_before_login(req.type)) {
        if (state_ == AuthState::WaitParameters) {
            fail(req, 400, "Initialization parameters are needed: call setTdlibParameters first");
        } else {
            fail(req, 401, "Unauthorized");
        }
        return;
    }
    // Any exception from a handler becomes one 400 answer, so the worker loop keeps running.
    try {
        (this->*(it->second))(req);
    } catch (const std::exception& e) {
        // A member of the wrong JSON type: answer like a request that failed to parse.
        fail(req, 400, std::string("Invalid request: ") + e.what());
    }
}

// Updates tied to a request share its delay plus extra_delay, so they arrive alongside its answer.
// Posting order settles ties between items due at the same time.
void ClientSession::emit(const Request& req, const Json& update, int64_t extra_delay) {
    service_.post(client_id_, req.delay_ms + extra_delay, update);
}

// The service latency and any fault delay are ignored here; this is used where no request drives
// the update.
void ClientSession::emit_now(const Json& update, int64_t delay_ms) { service_.post(client_id_, delay_ms, update); }

// The caller's @extra is attached when it sent one. The object is taken by value, so the caller's
// copy is left unchanged.
void ClientSession::answer(Request& req, Json object) {
    if (req.has_extra) object["@extra"] = req.extra;
    service_.post(client_id_, req.delay_ms, object);
}

void ClientSession::fail(Request& req, int code, const std::string& message) { answer(req, tl_error(code, message)); }

// The state object is built from the session's fields. WaitCode uses the current phone and code
// types, so it reflects a resend.
Json ClientSession::auth_state_object() const {
    switch (state_) {
        case AuthState::WaitParameters:
            return simple_object("authorizationStateWaitTdlibParameters");
        case AuthState::WaitPhoneNumber:
            return simple_object("authorizationStateWaitPhoneNumber");
        case AuthState::WaitCode:
            return auth_state_wait_code(phone_, code_type_, account_.code_length, next_code_type_,
                                        account_.code_timeout);
        case AuthState::WaitPassword:
            return auth_state_wait_password(account_.password_hint);
        case AuthState::Ready:
            return simple_object("authorizationStateReady");
        case AuthState::LoggingOut:
            return simple_object("authorizationStateLoggingOut");
        case AuthState::Closing:
            return simple_object("authorizationStateClosing");
        case AuthState::Closed:
            return simple_object("authorizationStateClosed");
    }
    return simple_object("authorizationStateClosed");
}

// The state changes at once. The update is posted with the request's delay when a request is
// given, and immediately otherwise. Posting order settles ties, so calling this after answer()
// puts the update after the answer.
void ClientSession::set_auth_state(const Request* req, AuthState state) {
    state_ = state;
    Json u = simple_object("updateAuthorizationState");
    u["authorization_state"] = auth_state_object();
    if (req) {
        emit(*req, u);
    } else {
        emit_now(u);
    }
    service_.log(3, "client " + std::to_string(client_id_) + ": " + json_str(u["authorization_state"], "@type"));
}

// ---- authorization ----

void ClientSession::on_get_authorization_state(Request& req) { answer(req, auth_state_object()); }

// This is accepted only while parameters are awaited, and needs a positive api_id, a non-empty
// api_hash and a scenario that built. database_directory defaults to "." and files_directory to
// the database directory. The journal is replayed over a fresh copy of the scenario world, so an
// earlier recorded sign-in sets authorized_ and leads straight to Ready with the world announced.
void ClientSession::on_set_parameters(Request& req) {
    if (state_ != AuthState::WaitParameters) {
        fail(req, 400, "Unexpected setTdlibParameters");
        return;
    }
    if (json_i64(req.body, "api_id") <= 0 || json_str(req.body, "api_hash").empty()) {
        fail(req, 400, "Valid api_id must be provided. Can be obtained at https://my.telegram.org");
        return;
    }
    const Scenario* scenario = service_.scenario();
    if (!scenario) {
        fail(req, 500, "The simulated account could not be loaded");
        return;
    }
    database_dir_ = json_str(req.body, "database_directory");
    if (database_dir_.empty()) database_dir_ = ".";
    files_dir_ = json_str(req.body, "files_directory");
    if (files_dir_.empty()) files_dir_ = database_dir_;
    std::vector<Json> entries;
    std::string error;
    if (!journal_.open(database_dir_, entries, error)) {
        fail(req, 400, "Can't open database: " + error);
        return;
    }
    world_ = scenario->world;
    account_ = scenario->account;
    first_page_limit_ = scenario->first_page_limit;
    // Replay runs before any state is posted, so authorized_ is known when choosing the next
    // state.
    for (const Json& op : entries) apply(op);

    answer(req, tl_ok());
    Json connecting = simple_object("updateConnectionState");
    connecting["state"] = simple_object("connectionStateConnecting");
    emit(req, connecting);
    if (authorized_) {
        set_auth_state(&req, AuthState::Ready);
        announce_world(&req);
    } else {
        set_auth_state(&req, AuthState::WaitPhoneNumber);
    }
    Json ready = simple_object("updateConnectionState");
    ready["state"] = simple_object("connectionStateReady");
    // The ready connection state is posted 50 ms after the other updates for this request.
    emit(req, ready, 50);
}

// This is also allowed while a code is awaited, so the number can be changed. When the account
// fixes a phone, both sides are normalized before comparing, so "+1 555 0100" matches "15550100".
void ClientSession::on_set_phone(Request& req) {
    if (state_ != AuthState::WaitPhoneNumber && state_ != AuthState::WaitCode) {
        fail(req, 400, "Call to setAuthenticationPhoneNumber unexpected");
        return;
    }
    bool ok = false;
    std::string phone = normalized_phone(json_str(req.body, "phone_number"), ok);
    if (!ok) {
        fail(req, 400, "PHONE_NUMBER_INVALID");
        return;
    }
    if (!account_.phone.empty()) {
        bool expected_ok = false;
        if (normalized_phone(account_.phone, expected_ok) != phone) {
            fail(req, 400, "PHONE_NUMBER_INVALID");
            return;
        }
    }
    phone_ = phone;
    code_type_ = account_.code_type;
    next_code_type_ = account_.next_code_type;
    answer(req, tl_ok());
    set_auth_state(&req, AuthState::WaitCode);
}

// An empty code and a wrong code fail with different errors. The state stays WaitCode after a
// failure, so the client may retry. With a password set, success leads to WaitPassword without
// recording sign-in.
void ClientSession::on_check_code(Request& req) {
    if (state_ != AuthState::WaitCode) {
        fail(req, 400, "Call to checkAuthenticationCode unexpected");
        return;
    }
    std::string code = json_str(req.body, "code");
    if (code.empty()) {
        fail(req, 400, "PHONE_CODE_EMPTY");
        return;
    }
    if (code != account_.code) {
        fail(req, 400, "PHONE_CODE_INVALID");
        return;
    }
    answer(req, tl_ok());
    if (!account_.password.empty()) {
        set_auth_state(&req, AuthState::WaitPassword);
        return;
    }
    // The same op goes to apply and to the journal, so replaying the journal repeats this sign-in.
    Json op = {{"op", "auth"}, {"phone", phone_}};
    apply(op);
    record(op);
    set_auth_state(&req, AuthState::Ready);
    announce_world(&req);
}

// The password is compared as an exact string with the account password. A failure leaves the
// state at WaitPassword.
void ClientSession::on_check_password(Request& req) {
    if (state_ != AuthState::WaitPassword) {
        fail(req, 400, "Call to checkAuthenticationPassword unexpected");
        return;
    }
    if (json_str(req.body, "password") != account_.password) {
        fail(req, 400, "PASSWORD_HASH_INVALID");
        return;
    }
    answer(req, tl_ok());
    Json op = {{"op", "auth"}, {"phone", phone_}};
    apply(op);
    record(op);
    set_auth_state(&req, AuthState::Ready);
    announce_world(&req);
}

// Only one resend is possible: the next type becomes current and is cleared, so a second resend
// fails. The WaitCode update is posted again with the new code type.
void ClientSession::on_resend_code(Request& req) {
    if (state_ != AuthState::WaitCode) {
        fail(req, 400, "Call to resendAuthenticationCode unexpected");
        return;
    }
    if (next_code_type_.empty()) {
        fail(req, 400, "Authentication code can't be resent");
        return;
    }
    code_type_ = next_code_type_;
    next_code_type_.clear();
    answer(req, tl_ok());
    set_auth_state(&req, AuthState::WaitCode);
}

// This is refused while parameters are awaited, or while already logging out or closing. Otherwise
// it clears authorized_ and the journal, then posts LoggingOut, the answer and Closed in that
// order. After that, receive_request answers every request with 500.
void ClientSession::on_log_out(Request& req) {
    if (state_ == AuthState::WaitParameters || state_ == AuthState::LoggingOut || state_ == AuthState::Closing) {
        fail(req, 400, "Unexpected logOut");
        return;
    }
    authorized_ = false;
    journal_.clear();
    set_auth_state(&req, AuthState::LoggingOut);
    answer(req, tl_ok());
    set_auth_state(&req, AuthState::Closed);
}

// Unlike logOut and destroy, this leaves authorized_ and the journal untouched.
void ClientSession::on_close(Request& req) {
    set_auth_state(&req, AuthState::Closing);
    answer(req, tl_ok());
    set_auth_state(&req, AuthState::Closed);
}

void ClientSession::on_destroy(Request& req) {
    authorized_ = false;
    journal_.clear();
    set_auth_state(&req, AuthState::Closing);
    answer(req, tl_ok());
    set_auth_state(&req, AuthState::Closed);
}

// Only the fault delay is kept, so a fault rule can still slow this answer.
void ClientSession::on_test_call_empty(Request& req) {
    // Answered inside the library, like the real one: no network round trip.
    req.delay_ms = req.fault.delay_ms;
    answer(req, tl_ok());
}

// version, my_id and commit_hash are read-only. A missing value is stored as null, which getOption
// reports as empty because it returns only stored objects.
void ClientSession::on_set_option(Request& req) {
    std::string name = json_str(req.body, "name");
    if (name.empty()) {
        fail(req, 400, "Option name must be non-empty");
        return;
    }
    if (name == "version" || name == "my_id" || name == "commit_hash") {
        fail(req, 400, "Option can't be set");
        return;
    }
    options_[name] = req.body.contains("value") ? req.body["value"] : Json(nullptr);
    answer(req, tl_ok());
}

// my_id is given only once the state is Ready. An option never set, or stored as anything but a
// JSON object, gives optionValueEmpty.
void ClientSession::on_get_option(Request& req) {
    std::string name = json_str(req.body, "name");
    if (name == "version") {
        answer(req, option_string(kVersion));
    } else if (name == "my_id" && state_ == AuthState::Ready) {
        answer(req, option_integer(world_.me));
    } else if (options_.count(name) && options_[name].is_object()) {
        answer(req, options_[name]);
    } else {
        answer(req, simple_object("optionValueEmpty"));
    }
}

// This sets the verbosity held by the service, which every client shares.
void ClientSession::on_set_log_verbosity(Request& req) {
    service_.set_log_verbosity(static_cast<int>(json_i64(req.body, "new_verbosity_level", 1)));
    answer(req, tl_ok());
}

// ---- start of a logged-in session ----

void ClientSession::announce_world(const Request* req) {
    // out posts with the request's delay when there is a request, and immediately otherwise.
    auto out = [&](const Json& u) {
        if (req) {
            emit(*req, u);
        } else {
            emit_now(u);
        }
    };
    // authorization_date and unix_time both take the wall-clock time of this announcement.
    int64_t now = static_cast<int64_t>(std::time(nullptr));
    out(update_option("my_id", option_integer(world_.me)));
    out(update_option("authorization_date", option_integer(now)));
    out(update_option("unix_time", option_integer(now)));
    out(update_option("message_text_length_max", option_integer(4096)));
    out(update_option("message_caption_length_max", option_integer(1024)));
    out(update_option("is_premium", option_boolean(false)));
    for (const auto& [id, user] : world_.users) {
        Json u = simple_object("updateUser");
        u["user"] = user_object(user);
        refresh_files(world_, u);
        out(u);
    }
    for (const auto& [id, group] : world_.basic_groups) {
        Json u = simple_object("updateBasicGroup");
        u["basic_group"] = basic_group_object(group);
        out(u);
    }
    for (const auto& [id, group] : world_.supergroups) {
        Json u = simple_object("updateSupergroup");
        u["supergroup"] = supergroup_object(group);
        out(u);
    }
    static const char* scopes[] = {"notificationSettingsScopePrivateChats", "notificationSettingsScopeGroupChats",
                                   "notificationSettingsScopeChannelChats"};
    // The three scopes follow the index order of world_.scope_mute, which the scope op in apply
    // fills for indexes 0 to 2.
    for (int i = 0; i < 3; ++i) {
        Json u = simple_object("updateScopeNotificationSettings");
        u["scope"] = simple_object(scopes[i]);
        u["notification_settings"] = scope_notification_settings(world_.scope_mute[i]);
        out(u);
    }
    world_announced_ = true;
}

// ---- persistence ----

void ClientSession::record(const Json& op) { journal_.append(op); }

// Applies one journal op to world_ and the session, both live after a change and on replay when
// the database is reopened; it posts nothing. An op of unknown kind changes nothing.
void ClientSession::apply(const Json& op) {
    std::string kind = json_str(op, "op");
    if (kind == "auth") {
        authorized_ = true;
        phone_ = json_str(op, "phone");
        if (UserRecord* me = world_.user(world_.me)) {
            // The user record keeps the phone without its leading +, so "+15550100" is stored as
            // "15550100".
            if (!phone_.empty()) me->phone = phone_.substr(phone_[0] == '+' ? 1 : 0);
        }
        return;
    }
    if (kind == "file") {
        const Json& f = op["file"];
        FileRecord r;
        r.id = static_cast<int32_t>(json_i64(f, "id"));
        r.size = json_i64(f, "size");
        r.kind = json_str(f, "kind");
        r.name = json_str(f, "name");
        r.local_path = json_str(f, "local_path");
        r.completed = json_bool(f, "completed");
        // An incomplete file restarts from zero bytes after replay; only a completed file counts
        // its full size as downloaded.
        r.downloaded_size = r.completed ? r.size : 0;
        r.seed = static_cast<uint32_t>(json_i64(f, "seed"));
        world_.files[r.id] = r;
        // This keeps new file ids above every replayed one: replaying id 41 makes the next id at
        // least 42.
        world_.next_file_id = std::max(world_.next_file_id, r.id + 1);
        return;
    }
    if (kind == "proxies") {
        // The whole list is replaced, matching persist_proxies, which writes the complete list
        // each time. A missing next_id keeps the current counter.
        world_.proxies.clear();
        for (const auto& p : op["list"]) {
            ProxyRecord r;
            r.id = static_cast<int32_t>(json_i64(p, "id"));
            r.server = json_str(p, "server");
            r.port = static_cast<int32_t>(json_i64(p, "port"));
            r.secret = json_str(p, "secret");
            r.enabled = json_bool(p, "enabled");
            r.last_used_date = static_cast<int32_t>(json_i64(p, "last_used_date"));
            world_.proxies.push_back(r);
        }
        world_.next_proxy_id = static_cast<int32_t>(json_i64(op, "next_id", world_.next_proxy_id));
        return;
    }
    if (kind == "scope") {
        int64_t index = json_i64(op, "index", -1);
        // Indexes outside 0..2 are ignored.
        if (index >= 0 && index < 3) world_.scope_mute[index] = static_cast<int32_t>(json_i64(op, "mute_for"));
        return;
    }
    if (kind == "new_chat") {
        const Json& c = op["chat"];
        ChatRecord chat;
        chat.id = json_i64(c, "id");
        chat.kind = json_str(c, "kind", "private");
        chat.user_id = json_i64(c, "user_id");
        chat.title = json_str(c, "title");
        // A chat takes the photos of the user named by user_id when that user is known.
        if (const UserRecord* u = world_.user(chat.user_id)) {
            chat.photo_small = u->photo_small;
            chat.photo_big = u->photo_big;
        }
        // A chat that already exists, from the scenario or from an earlier op, is kept as it is.
        if (!world_.chat(chat.id)) world_.chats[chat.id] = chat;
        return;
    }
    ChatRecord* chat = world_.chat(json_i64(op, "chat_id"));
    if (!chat) return;  // the scenario changed under an old database
    if (kind == "put_message") {
        const Json& m = op["message"];
        // The message is stored under its own id, so a later put with the same id replaces it.
        chat->messages[json_i64(m, "id")] = m;
    } else if (kind == "delete_messages") {
        for (const auto& id : op["message_ids"]) chat->messages.erase(id.get<int64_t>());
    } else if (kind == "clear_history") {
        chat->messages.clear();
    } else if (kind == "chat") {
        // Only the fields present are applied, and the rest keep their values. status goes to the
        // chat's group, if it has one.
        if (op.contains("unread_count")) chat->unread_count = static_cast<int32_t>(json_i64(op, "unread_count"));
        if (op.contains("last_read_inbox")) chat->last_read_inbox = json_i64(op, "last_read_inbox");
        if (op.contains("last_read_outbox")) chat->last_read_outbox = json_i64(op, "last_read_outbox");
        if (op.contains("mute_for")) chat->mute_for = static_cast<int32_t>(json_i64(op, "mute_for"));
        if (op.contains("use_default_mute_for")) chat->use_default_mute_for = json_bool(op, "use_default_mute_for");
        if (op.contains("in_main_list")) chat->in_main_list = json_bool(op, "in_main_list");
        if (op.contains("title")) chat->title = json_str(op, "title");
        if (op.contains("status")) {
            if (GroupRecord* g = world_.group_of(*chat)) g->status = json_str(op, "status");
        }
    }
}

// Writes a full snapshot of the chat's changeable fields, so on replay the last chat op for a chat
// decides all of them.
void ClientSession::persist_chat(const ChatRecord& c) {
    Json op = {{"op", "chat"},
               {"chat_id", c.id},
               {"unread_count", c.unread_count},
               {"last_read_inbox", c.last_read_inbox},
               {"last_read_outbox", c.last_read_outbox},
               {"mute_for", c.mute_for},
               {"use_default_mute_for", c.use_default_mute_for},
               {"in_main_list", c.in_main_list},
               {"title", c.title}};
    if (const GroupRecord* g = world_.group_of(c)) op["status"] = g->status;
    record(op);
}

// downloaded_size is not stored; apply derives it from completed.
void ClientSession::persist_file(const FileRecord& f) {
    record(Json{{"op", "file"},
                {"file",
                 {{"id", f.id},
                  {"size", f.size},
                  {"kind", f.kind},
                  {"name", f.name},
                  {"local_path", f.local_path},
                  {"completed", f.completed},
                  {"seed", f.seed}}}});
}

// Writes the whole list and the id counter in one op, matching the replace-all replay in apply.
void ClientSession::persist_proxies() {
    Json list = Json::array();
    for (const auto& p : world_.proxies) {
        list.push_back({{"id", p.id},
                        {"server", p.server},
                        {"port", p.port},
                        {"secret", p.secret},
                        {"enabled", p.enabled},
                        {"last_used_date", p.last_used_date}});
    }
    record(Json{{"op", "proxies"}, {"list", list}, {"next_id", world_.next_proxy_id}});
}

}  // namespace zsim
