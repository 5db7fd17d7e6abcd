/*
 * Classifies each JSON object received from the client library and runs the hook registered for
 * its route, without parsing JSON: every test is a substring match on the object's text plus a
 * prefix match on the request tag read from "@extra". dispatch_td_object walks fixed steps and
 * returns at the first match, so both the order of the steps and the order of rows inside each
 * table decide precedence. run_route calls the hook that TopicHooks gives for a route, and errors
 * nobody claims go to handle_generic_td_error. EngineState is read only for the current
 * authorization state and the getMe flags, and is otherwise passed through to hooks.
 */
#include "dispatch.h"

#include <cstdio>
#include <string_view>

#include "engine_state.h"
#include "loop_wake.h"
#include "json_fields.h"
#include "json_text.h"
#include "output_channels.h"
#include "request_tags.h"

namespace {

// StartsWith needs the object's text to begin with the type member, so only the top-level type
// counts; Contains also matches a type nested anywhere in the text, for example inside a list.
enum class TypeTest { StartsWith, Contains };

// Maps a tag kind to a route in steps where the answer's type is already settled (error or ok), so
// no type test is needed.
struct TagRow {
    Tag tag;
    Route route;
};

// A row matches only when both the tag kind and the type test hold; the first matching row in
// table order wins.
struct TypedTagRow {
    TypeTest test;
    const char* type;
    Tag tag;
    Route route;
};

// Update types carry no tag requirement; only the type name is tested.
struct UpdateRow {
    const char* type;
    Route route;
};

// The marker ends with the closing quote, so the whole type name must match: for "user" the marker
// is {"@type":"user" followed by a quote, and an object starting {"@type":"userFullInfo" does not
// match it.
bool starts_with_type(std::string_view json, std::string_view type) {
    std::string marker = "{\"@type\":\"";
    marker += type;
    marker += '"';
    return json_starts_with(json, marker);
}

// Same exact-name marker without the opening brace, so the type is found at any depth, including
// inside nested objects.
bool contains_type(std::string_view json, std::string_view type) {
    std::string marker = "\"@type\":\"";
    marker += type;
    marker += '"';
    return json_contains(json, marker);
}

bool type_matches(std::string_view json, TypeTest test, const char* type) {
    return test == TypeTest::StartsWith ? starts_with_type(json, type) : contains_type(json, type);
}

// Consulted only for error objects with a non-empty tag. Several kinds share one route
// (ClearHistory, Join, Leave and DeleteChatHistory all go to ErrorChatAction), so such a handler
// must tell them apart from the tag it receives.
const TagRow kErrorRows[] = {
    {Tag::ThreadOpen, Route::ErrorThreadOpen},
    {Tag::ProxyTry, Route::ErrorProxyTry},
    {Tag::ProxyPing, Route::ErrorProxyPing},
    {Tag::PinnedList, Route::ErrorPinnedList},
    {Tag::Pinned, Route::ErrorPinned},
    {Tag::GetUser, Route::ErrorGetUser},
    {Tag::Resolve, Route::ErrorResolve},
    {Tag::ChatInfo, Route::ErrorChatInfo},
    {Tag::OpenUserChat, Route::ErrorOpenUserChat},
    {Tag::UserInfoUser, Route::ErrorUserInfo},
    {Tag::UserInfoUserFull, Route::ErrorUserInfo},
    {Tag::Props, Route::ErrorProps},
    {Tag::Edit, Route::ErrorEdit},
    {Tag::Delete, Route::ErrorDelete},
    {Tag::React, Route::ErrorReact},
    {Tag::Pin, Route::ErrorPin},
    {Tag::MuteToggle, Route::ErrorMuteToggle},
    {Tag::ClearHistory, Route::ErrorChatAction},
    {Tag::Join, Route::ErrorChatAction},
    {Tag::Leave, Route::ErrorChatAction},
    {Tag::DeleteChatHistory, Route::ErrorChatAction},
    {Tag::Read, Route::ErrorRead},
    {Tag::ChatSearch, Route::ErrorSearch},
    {Tag::SearchServer, Route::ErrorSearch},
    {Tag::SearchChat, Route::ErrorSearch},
    {Tag::CallStart, Route::ErrorCall},
    {Tag::CallAccept, Route::ErrorCall},
    {Tag::CallDiscard, Route::ErrorCall},
    {Tag::CallChat, Route::ErrorCallChat},
    {Tag::Member, Route::ErrorMember},
    {Tag::LiveMember, Route::ErrorMember},
    {Tag::GetChats, Route::ErrorGetChats},
    {Tag::GetChat, Route::ErrorGetChat},
    {Tag::LiveGetChat, Route::ErrorLiveGetChat},
    {Tag::History, Route::ErrorHistory},
    {Tag::Shared, Route::ErrorShared},
    {Tag::Download, Route::ErrorDownload},
};

// Ok answers routed by tag; a tag absent here falls through to the logged login tags, and the ok
// is otherwise dropped.
const TagRow kOkRows[] = {
    {Tag::ClearHistory, Route::OkClearHistory},
    {Tag::Join, Route::OkJoin},
    {Tag::Read, Route::OkRead},
    {Tag::React, Route::OkReact},
    {Tag::Pin, Route::OkPin},
    {Tag::Leave, Route::OkLeave},
    {Tag::DeleteChatHistory, Route::OkDeleteChatHistory},
    {Tag::MuteToggle, Route::OkMuteToggle},
};

// Login answers whose "ok" is only logged, tested in this order.
const Tag kLoggedOkTags[] = {Tag::SetPhone, Tag::Resend, Tag::CheckCode, Tag::CheckPassword, Tag::SetParams};

// Tested before the authorization-state step, so these answers are routed even when their text
// also names an authorization state. ProxyTry accepts either "addedProxy" or "proxy" as the
// top-level type.
const TypedTagRow kEarlyRows[] = {
    {TypeTest::StartsWith, "seconds", Tag::ProxyPing, Route::ProxyPingSeconds},
    {TypeTest::StartsWith, "addedProxy", Tag::ProxyTry, Route::ProxyTryAdded},
    {TypeTest::StartsWith, "proxy", Tag::ProxyTry, Route::ProxyTryAdded},
    {TypeTest::StartsWith, "callId", Tag::CallStart, Route::CallCreated},
    {TypeTest::Contains, "messageProperties", Tag::Props, Route::MessageProperties},
};

// The tag decides between rows that share a type: a chat answer goes to OpenUserChat, ChatInfo,
// SearchChat, GetChat, Resolve, LiveGetChat or CallChat by its tag kind. Member and LiveMember
// each accept a supergroup or a basic group answer. Because tag_is is a prefix test, a row placed
// earlier wins over any later row whose tag also matches the same text.
const TypedTagRow kTaggedRows[] = {
    {TypeTest::StartsWith, "user", Tag::GetUser, Route::GetUser},
    {TypeTest::StartsWith, "user", Tag::UserInfoUser, Route::UserInfoUser},
    {TypeTest::StartsWith, "userFullInfo", Tag::UserInfoUserFull, Route::UserInfoUserFull},
    {TypeTest::StartsWith, "chat", Tag::OpenUserChat, Route::OpenUserChat},
    {TypeTest::StartsWith, "chat", Tag::ChatInfo, Route::ChatInfoChat},
    {TypeTest::StartsWith, "user", Tag::ChatInfoUser, Route::ChatInfoUser},
    {TypeTest::StartsWith, "userFullInfo", Tag::ChatInfoUserFull, Route::ChatInfoUserFull},
    {TypeTest::StartsWith, "basicGroup", Tag::ChatInfoBasic, Route::ChatInfoBasic},
    {TypeTest::StartsWith, "basicGroupFullInfo", Tag::ChatInfoBasicFull, Route::ChatInfoBasicFull},
    {TypeTest::StartsWith, "supergroup", Tag::ChatInfoSuper, Route::ChatInfoSuper},
    {TypeTest::StartsWith, "supergroupFullInfo", Tag::ChatInfoSuperFull, Route::ChatInfoSuperFull},
    {TypeTest::StartsWith, "file", Tag::Download, Route::DownloadFile},
    {TypeTest::StartsWith, "scopeNotificationSettings", Tag::Scope, Route::ScopeSettings},
    {TypeTest::Contains, "chats", Tag::SearchServer, Route::SearchServerChats},
    {TypeTest::Contains, "chats", Tag::GetChats, Route::GetChats},
    {TypeTest::StartsWith, "chat", Tag::SearchChat, Route::SearchChat},
    {TypeTest::StartsWith, "chat", Tag::GetChat, Route::GetChat},
    {TypeTest::StartsWith, "chat", Tag::Resolve, Route::ResolveChat},
    {TypeTest::StartsWith, "supergroup", Tag::Member, Route::MemberGroup},
    {TypeTest::StartsWith, "basicGroup", Tag::Member, Route::MemberGroup},
    {TypeTest::StartsWith, "supergroup", Tag::LiveMember, Route::LiveMemberGroup},
    {TypeTest::StartsWith, "basicGroup", Tag::LiveMember, Route::LiveMemberGroup},
    {TypeTest::StartsWith, "chat", Tag::LiveGetChat, Route::LiveGetChat},
    {TypeTest::Contains, "messages", Tag::History, Route::History},
    {TypeTest::StartsWith, "messageThreadInfo", Tag::ThreadOpen, Route::ThreadOpen},
    {TypeTest::StartsWith, "message", Tag::Preview, Route::Preview},
    {TypeTest::Contains, "foundChatMessages", Tag::ChatSearch, Route::ChatSearch},
    {TypeTest::Contains, "foundChatMessages", Tag::Shared, Route::Shared},
    {TypeTest::Contains, "foundChatMessages", Tag::PinnedList, Route::PinnedList},
    {TypeTest::StartsWith, "message", Tag::Pinned, Route::Pinned},
    {TypeTest::StartsWith, "message", Tag::Send, Route::SendMessage},
    {TypeTest::StartsWith, "chat", Tag::CallChat, Route::CallChat},
};

// Each entry is tested with contains_type in this order, so an object whose text names two of
// these types takes the route of the earlier row.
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
    {"updateChatAddedToList", Route::UpdateChatAddedToList},
    {"updateMessageIsPinned", Route::UpdateMessageIsPinned},
    {"updateNewChat", Route::UpdateNewChat},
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

// Reports Routed with the route even when no hook is registered and nothing runs; a step that
// wants the generic path for a missing hook must check hooks.route itself first, as the error step
// does.
DispatchOutcome run_route(EngineState& st, const TopicHooks& hooks, Route route, const std::string& json,
                          const std::string& tag) {
    if (ObjectFn fn = hooks.route(route)) fn(st, json, tag);
    DispatchOutcome out;
    out.kind = DispatchOutcome::Routed;
    out.route = route;
    return out;
}

// Lets a step log the error and return its outcome in one expression.
DispatchOutcome generic_error(const std::string& json) {
    handle_generic_td_error(json);
    DispatchOutcome out;
    out.kind = DispatchOutcome::GenericError;
    return out;
}

}  // namespace

std::string extract_request_tag(const std::string& json) { return extract_json_string_field(json, "@extra"); }

// Returns the 1-based position of the first entry of kAuthStateTypes the text contains: an object
// containing "authorizationStateWaitCode" gives 3, one naming no state gives 0. Because the test
// is contains_type, a state nested inside another object also counts, and the earliest listed
// state wins when several appear.
int auth_state_in_object(const std::string& json) {
    int state = 1;
    for (const char* type : kAuthStateTypes) {
        if (contains_type(json, type)) return state;
        ++state;
    }
    return 0;
}

// The copy on descriptor 2 is the raw object bytes followed by a separate one-byte newline write.
void handle_generic_td_error(const std::string& json) {
    dbg("TD_ERROR (see json below)");
    write_best_effort(2, json.data(), json.size());
    write_best_effort(2, "\n", 1);
    print_line("TD_ERROR " + json);
    emit_event(EventLine(Event::TdError).str(EventMember::Json, json));
}

// Returns Dropped, the default DispatchOutcome, whenever no step claims the object, including the
// loop's wake-up answer and ok answers with no known tag.
DispatchOutcome dispatch_td_object(EngineState& st, const TopicHooks& hooks, const std::string& json) {
    // 0. the loop's own wake-up answer belongs to no handler
    if (is_loop_wake_answer(json)) return {};

    // 1. file progress and completion
    if (contains_type(json, "updateFile")) return run_route(st, hooks, Route::UpdateFile, json, "");

    // Read once, after the updateFile step, so file updates never need tag extraction; an empty
    // tag skips every tag table below.
    const std::string tag = extract_request_tag(json);

    // 2. errors
    if (starts_with_type(json, "error")) {
        // Error rows are searched only with a tag; an untagged error always takes the generic
        // path.
        if (!tag.empty()) {
            for (const TagRow& row : kErrorRows) {
                if (!tag_is(row.tag, tag)) continue;
                // A matched tag with no registered hook falls back to the generic path instead of
                // being reported as routed, so the error is still logged.
                if (hooks.route(row.route) == nullptr) return generic_error(json);
                return run_route(st, hooks, row.route, json, tag);
            }
            // ProxyGet is tried only after no table row matched; without its hook it too ends on
            // the generic path.
            if (tag_is(Tag::ProxyGet, tag) && hooks.route(Route::ErrorProxyGet) != nullptr) {
                return run_route(st, hooks, Route::ErrorProxyGet, json, tag);
            }
        }
        return generic_error(json);
    }

    // 3. ok answers
    if (starts_with_type(json, "ok")) {
        if (!tag.empty()) {
            // The first ok row whose tag kind matches is routed, whether or not its hook is set.
            for (const TagRow& row : kOkRows) {
                if (tag_is(row.tag, tag)) return run_route(st, hooks, row.route, json, tag);
            }
        }
        // This search uses json_has_extra on the raw text rather than the extracted tag, so it
        // also runs when tag is empty; the kinds are tried in kLoggedOkTags order.
        for (Tag logged : kLoggedOkTags) {
            if (json_has_extra(json, tag_text(logged))) {
                dbg("TD_OK " + std::string(tag_text(logged)));
                DispatchOutcome out;
                out.kind = DispatchOutcome::LoggedOk;
                return out;
            }
        }
        return DispatchOutcome{};  // an ok matches nothing further
    }

    // 4. proxy list
    // (the library's schema names the list "addedProxies"; "proxies" is the older name)
    if (tag_is(Tag::ProxyGet, tag) && (starts_with_type(json, "addedProxies") || starts_with_type(json, "proxies"))) {
        // This step comes before the tagged tables, so a ProxyGet answer of either list type never
        // reaches them.
        return run_route(st, hooks, Route::ProxyState, json, tag);
    }

    // 5. tagged answers recognised early
    if (!tag.empty()) {
        // Both tag and type must hold; a matching tag with another type falls through to the later
        // steps.
        for (const TypedTagRow& row : kEarlyRows) {
            if (tag_is(row.tag, tag) && type_matches(json, row.test, row.type)) {
                return run_route(st, hooks, row.route, json, tag);
            }
        }
    }

    // 6. authorization state
    int state = auth_state_in_object(json);
    // Only a state different from st.auth.state counts as a change; this function reads
    // st.auth.state but never writes it. The outcome is AuthStateChange even when no
    // auth_state_changed hook is set.
    if (state != 0 && state != st.auth.state) {
        if (hooks.auth_state_changed) hooks.auth_state_changed(st, state, json);
        DispatchOutcome out;
        out.kind = DispatchOutcome::AuthStateChange;
        out.auth_state = state;
        return out;
    }
    // The same state again is no change, but its details may be new (a WaitCode after
    // "resend" tells how the new code comes); the object then goes on as before.
    if (state != 0 && hooks.auth_state_repeated) hooks.auth_state_repeated(st, state, json);

    // 7. the account's own user
    if (st.auth.me_requested && !st.auth.me_received && starts_with_type(json, "user") &&
        json_has_extra(json, tag_text(Tag::GetMe))) {
        // Needs both flags and the getMe extra: before the request is marked sent, or once its
        // answer is marked received, a user object falls through to the tagged rows and the
        // updates.
        return run_route(st, hooks, Route::GetMe, json, tag);
    }

    // 8. tagged answers
    if (!tag.empty()) {
        // Reached only by objects no earlier step took, including those that repeated the current
        // authorization state.
        for (const TypedTagRow& row : kTaggedRows) {
            if (tag_is(row.tag, tag) && type_matches(json, row.test, row.type)) {
                return run_route(st, hooks, row.route, json, tag);
            }
        }
    }

    // 9. updates
    for (const UpdateRow& row : kUpdateRows) {
        // Updates match regardless of tag, and the tag, possibly empty, is still passed to the
        // handler.
        if (contains_type(json, row.type)) return run_route(st, hooks, row.route, json, tag);
    }
    // Nothing matched: the object is dropped without any log line.
    return DispatchOutcome{};
}
