#include "dispatch.h"

#include <cstdio>
#include <string_view>

#include "engine_state.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"

namespace {

enum class TypeTest { StartsWith, Contains };

struct TagRow {
    const char* prefix;  // includes its ':' (or is a bare word for exact rows)
    Route route;
};

struct TypedTagRow {
    TypeTest test;
    const char* type;
    const char* prefix;
    Route route;
};

struct UpdateRow {
    const char* type;
    Route route;
};

bool starts_with_type(std::string_view json, std::string_view type) {
    std::string marker = "{\"@type\":\"";
    marker += type;
    marker += '"';
    return json_starts_with(json, marker);
}

bool contains_type(std::string_view json, std::string_view type) {
    std::string marker = "\"@type\":\"";
    marker += type;
    marker += '"';
    return json_contains(json, marker);
}

bool type_matches(std::string_view json, TypeTest test, const char* type) {
    return test == TypeTest::StartsWith ? starts_with_type(json, type) : contains_type(json, type);
}

bool tag_has_prefix(std::string_view tag, std::string_view prefix) { return tag.substr(0, prefix.size()) == prefix; }

const TagRow kErrorRows[] = {
    {"threadOpen:", Route::ErrorThreadOpen},
    {"proxyTry:", Route::ErrorProxyTry},
    {"proxyPing:", Route::ErrorProxyPing},
    {"pinned_list:", Route::ErrorPinnedList},
    {"pinned:", Route::ErrorPinned},
    {"getUser:", Route::ErrorGetUser},
    {"resolve:", Route::ErrorResolve},
    {"chatInfo:", Route::ErrorChatInfo},
    {"openUserChat:", Route::ErrorOpenUserChat},
    {"userInfoUser:", Route::ErrorUserInfo},
    {"userInfoUserFull:", Route::ErrorUserInfo},
    {"props:", Route::ErrorProps},
    {"edit:", Route::ErrorEdit},
    {"delete:", Route::ErrorDelete},
    {"react:", Route::ErrorReact},
    {"pin:", Route::ErrorPin},
    {"muteToggle:", Route::ErrorMuteToggle},
    {"clearHistory:", Route::ErrorChatAction},
    {"join:", Route::ErrorChatAction},
    {"leave:", Route::ErrorChatAction},
    {"deleteChatHistory:", Route::ErrorChatAction},
    {"read:", Route::ErrorRead},
    {"chatSearch:", Route::ErrorSearch},
    {"searchServer:", Route::ErrorSearch},
    {"searchChat:", Route::ErrorSearch},
    {"callStart:", Route::ErrorCall},
    {"callAccept:", Route::ErrorCall},
    {"callDiscard:", Route::ErrorCall},
    {"member:", Route::ErrorMember},
    {"liveMember:", Route::ErrorMember},
    {"getChat:", Route::ErrorGetChat},
    {"history:", Route::ErrorHistory},
    {"shared:", Route::ErrorShared},
};

const TagRow kOkRows[] = {
    {"clearHistory:", Route::OkClearHistory},
    {"join:", Route::OkJoin},
    {"read:", Route::OkRead},
    {"react:", Route::OkReact},
    {"pin:", Route::OkPin},
    {"leave:", Route::OkLeave},
    {"deleteChatHistory:", Route::OkDeleteChatHistory},
    {"muteToggle:", Route::OkMuteToggle},
};

// Login answers whose "ok" is only logged, tested in this order.
const char* const kLoggedOkTags[] = {"setPhone", "resend", "checkCode", "checkPassword", "setParams"};

const TypedTagRow kEarlyRows[] = {
    {TypeTest::StartsWith, "seconds", "proxyPing:", Route::ProxyPingSeconds},
    {TypeTest::StartsWith, "addedProxy", "proxyTry:", Route::ProxyTryAdded},
    {TypeTest::StartsWith, "proxy", "proxyTry:", Route::ProxyTryAdded},
    {TypeTest::StartsWith, "callId", "callStart:", Route::CallCreated},
    {TypeTest::Contains, "messageProperties", "props:", Route::MessageProperties},
};

const TypedTagRow kTaggedRows[] = {
    {TypeTest::StartsWith, "user", "getUser:", Route::GetUser},
    {TypeTest::StartsWith, "user", "userInfoUser:", Route::UserInfoUser},
    {TypeTest::StartsWith, "userFullInfo", "userInfoUserFull:", Route::UserInfoUserFull},
    {TypeTest::StartsWith, "chat", "openUserChat:", Route::OpenUserChat},
    {TypeTest::StartsWith, "chat", "chatInfo:", Route::ChatInfoChat},
    {TypeTest::StartsWith, "user", "chatInfoUser:", Route::ChatInfoUser},
    {TypeTest::StartsWith, "userFullInfo", "chatInfoUserFull:", Route::ChatInfoUserFull},
    {TypeTest::StartsWith, "basicGroup", "chatInfoBasic:", Route::ChatInfoBasic},
    {TypeTest::StartsWith, "basicGroupFullInfo", "chatInfoBasicFull:", Route::ChatInfoBasicFull},
    {TypeTest::StartsWith, "supergroup", "chatInfoSuper:", Route::ChatInfoSuper},
    {TypeTest::StartsWith, "supergroupFullInfo", "chatInfoSuperFull:", Route::ChatInfoSuperFull},
    {TypeTest::StartsWith, "file", "download:", Route::DownloadFile},
    {TypeTest::StartsWith, "scopeNotificationSettings", "scope:", Route::ScopeSettings},
    {TypeTest::Contains, "chats", "searchServer:", Route::SearchServerChats},
    {TypeTest::Contains, "chats", "getChats:", Route::GetChats},
    {TypeTest::StartsWith, "chat", "searchChat:", Route::SearchChat},
    {TypeTest::StartsWith, "chat", "getChat:", Route::GetChat},
    {TypeTest::StartsWith, "chat", "resolve:", Route::ResolveChat},
    {TypeTest::StartsWith, "supergroup", "member:", Route::MemberGroup},
    {TypeTest::StartsWith, "basicGroup", "member:", Route::MemberGroup},
    {TypeTest::StartsWith, "supergroup", "liveMember:", Route::LiveMemberGroup},
    {TypeTest::StartsWith, "basicGroup", "liveMember:", Route::LiveMemberGroup},
    {TypeTest::StartsWith, "chat", "liveGetChat:", Route::LiveGetChat},
    {TypeTest::Contains, "messages", "history:", Route::History},
    {TypeTest::StartsWith, "messageThreadInfo", "threadOpen:", Route::ThreadOpen},
    {TypeTest::StartsWith, "message", "preview:", Route::Preview},
    {TypeTest::Contains, "foundChatMessages", "chatSearch:", Route::ChatSearch},
    {TypeTest::Contains, "foundChatMessages", "shared:", Route::Shared},
    {TypeTest::Contains, "foundChatMessages", "pinned_list:", Route::PinnedList},
    {TypeTest::StartsWith, "message", "pinned:", Route::Pinned},
    {TypeTest::StartsWith, "message", "send:", Route::SendMessage},
};

const UpdateRow kUpdateRows[] = {
    {"updateUser", Route::UpdateUser},
    {"updateCall", Route::UpdateCall},
    {"updateNewCallSignalingData", Route::UpdateNewCallSignalingData},
    {"updateNewMessage", Route::UpdateNewMessage},
    {"updateMessageInteractionInfo", Route::UpdateMessageInteractionInfo},
    {"updateMessageSendAcknowledged", Route::UpdateMessageSendAcknowledged},
    {"updateMessageSendSucceeded", Route::UpdateMessageSendSucceeded},
    {"updateMessageSendFailed", Route::UpdateMessageSendFailed},
    {"updateMessageContent", Route::UpdateMessageContent},
    {"updateConnectionState", Route::UpdateConnectionState},
    {"updateChatNotificationSettings", Route::UpdateChatNotificationSettings},
    {"updateScopeNotificationSettings", Route::UpdateScopeNotificationSettings},
    {"updateDeleteMessages", Route::UpdateDeleteMessages},
    {"updateChatLastMessage", Route::UpdateChatLastMessage},
    {"updateChatPosition", Route::UpdateChatPosition},
    {"updateChatReadInbox", Route::UpdateChatReadInbox},
    {"updateChatReadOutbox", Route::UpdateChatReadOutbox},
    {"updateChatOnlineMemberCount", Route::UpdateChatOnlineMemberCount},
    {"updateChatTitle", Route::UpdateChatTitle},
};

// The wire names of the recognised states, in the order they are tested.
const char* const kAuthStateTypes[] = {
    "authorizationStateWaitTdlibParameters",
    "authorizationStateWaitPhoneNumber",
    "authorizationStateWaitCode",
    "authorizationStateWaitPassword",
    "authorizationStateReady",
    "authorizationStateClosing",
    "authorizationStateClosed",
};

DispatchOutcome run_route(EngineState& st, const TopicHooks& hooks, Route route, const std::string& json,
                          const std::string& tag) {
    if (ObjectFn fn = hooks.route(route)) fn(st, json, tag);
    DispatchOutcome out;
    out.kind = DispatchOutcome::Routed;
    out.route = route;
    return out;
}

DispatchOutcome generic_error(const std::string& json) {
    handle_generic_td_error(json);
    DispatchOutcome out;
    out.kind = DispatchOutcome::GenericError;
    return out;
}

}  // namespace

std::string extract_request_tag(const std::string& json) { return extract_json_string_field(json, "@extra"); }

int auth_state_in_object(const std::string& json) {
    int state = 1;
    for (const char* type : kAuthStateTypes) {
        if (contains_type(json, type)) return state;
        ++state;
    }
    return 0;
}

void handle_generic_td_error(const std::string& json) {
    dbg("TD_ERROR (see json below)");
    write_best_effort(2, json.data(), json.size());
    write_best_effort(2, "\n", 1);
    print_line("TD_ERROR " + json);
    emit_event(EventLine(Event::TdError).str("json", json));
}

DispatchOutcome dispatch_td_object(EngineState& st, const TopicHooks& hooks, const std::string& json) {
    // 1. file progress and completion
    if (contains_type(json, "updateFile")) return run_route(st, hooks, Route::UpdateFile, json, "");

    const std::string tag = extract_request_tag(json);

    // 2. errors
    if (starts_with_type(json, "error")) {
        if (!tag.empty()) {
            for (const TagRow& row : kErrorRows) {
                if (!tag_has_prefix(tag, row.prefix)) continue;
                if (hooks.route(row.route) == nullptr) return generic_error(json);
                return run_route(st, hooks, row.route, json, tag);
            }
            if (tag == "proxyGet" && hooks.route(Route::ErrorProxyGet) != nullptr) {
                return run_route(st, hooks, Route::ErrorProxyGet, json, tag);
            }
        }
        return generic_error(json);
    }

    // 3. ok answers
    if (starts_with_type(json, "ok")) {
        if (!tag.empty()) {
            for (const TagRow& row : kOkRows) {
                if (tag_has_prefix(tag, row.prefix)) return run_route(st, hooks, row.route, json, tag);
            }
        }
        for (const char* word : kLoggedOkTags) {
            if (json_has_extra(json, word)) {
                dbg(std::string("TD_OK ") + word);
                DispatchOutcome out;
                out.kind = DispatchOutcome::LoggedOk;
                return out;
            }
        }
        return DispatchOutcome{};  // an ok matches nothing further
    }

    // 4. proxy list
    // (the library's schema names the list "addedProxies"; "proxies" is the older name)
    if (tag == "proxyGet" && (starts_with_type(json, "addedProxies") || starts_with_type(json, "proxies"))) {
        return run_route(st, hooks, Route::ProxyState, json, tag);
    }

    // 5. tagged answers recognised early
    if (!tag.empty()) {
        for (const TypedTagRow& row : kEarlyRows) {
            if (tag_has_prefix(tag, row.prefix) && type_matches(json, row.test, row.type)) {
                return run_route(st, hooks, row.route, json, tag);
            }
        }
    }

    // 6. authorization state
    int state = auth_state_in_object(json);
    if (state != 0 && state != st.auth.state) {
        if (hooks.auth_state_changed) hooks.auth_state_changed(st, state, json);
        DispatchOutcome out;
        out.kind = DispatchOutcome::AuthStateChange;
        out.auth_state = state;
        return out;
    }

    // 7. the account's own user
    if (st.auth.me_requested && !st.auth.me_received && starts_with_type(json, "user") &&
        json_has_extra(json, "getMe")) {
        return run_route(st, hooks, Route::GetMe, json, tag);
    }

    // 8. tagged answers
    if (!tag.empty()) {
        for (const TypedTagRow& row : kTaggedRows) {
            if (tag_has_prefix(tag, row.prefix) && type_matches(json, row.test, row.type)) {
                return run_route(st, hooks, row.route, json, tag);
            }
        }
    }

    // 9. updates
    for (const UpdateRow& row : kUpdateRows) {
        if (contains_type(json, row.type)) return run_route(st, hooks, row.route, json, tag);
    }
    return DispatchOutcome{};
}
