// Routing of ZUVov objects: which handler runs for which object text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "dispatch.h"
#include "engine_capture.h"
#include "engine_state.h"
#include "output_channels.h"
#include "topic_hooks.h"

namespace {

// Holds the name of the last recorder that ran. Each case clears it before dispatching, so an
// empty string afterwards means no handler ran at all, and a later handler would overwrite an
// earlier one.
std::string g_ran;

// For each route name, this defines rec_<name>, which stores that same name as text. A case's
// expected `ran` string is therefore the route's name exactly as it is spelled in
// CORVID_DISPATCH_ROUTES.
#define RECORDER(name) \
    void rec_##name(EngineState&, const std::string&, const std::string&) { g_ran = #name; }
// Expands to one recorder per listed route, so a route added to the list gets its recorder here
// with no other edit.
CORVID_DISPATCH_ROUTES(RECORDER)
#undef RECORDER

void rec_auth(EngineState&, int state, const std::string&) { g_ran = "Auth" + std::to_string(state); }

// Builds hooks in which every route and the auth hook are recorders. Each case then sees which
// single handler dispatch_td_object chose for its object text.
TopicHooks all_recorders() {
    TopicHooks hooks;
// Route::name must spell the same enumerator as the name in the route list, or this line fails to
// compile.
#define SET_RECORDER(name) hooks.set_route(Route::name, &rec_##name);
    CORVID_DISPATCH_ROUTES(SET_RECORDER)
#undef SET_RECORDER
    hooks.auth_state_changed = &rec_auth;
    return hooks;
}

// One routing case: the object text, the recorder name expected (or ""), and the engine state that
// some routes look at first.
struct RouteCase {
    const char* name;
    std::string json;
    std::string ran;  // "" when nothing runs
    // Preset into st.auth.state before dispatch. With state 5, an update to Ready runs nothing
    // ("SameAuthStateFallsThrough"), while a change from 1 runs the hook.
    int auth_state = 0;
    // Preset into st.auth.me_requested. A getMe-tagged user reaches GetMe only when this is true;
    // otherwise nothing runs.
    bool me_awaited = false;
};

class Routing : public ::testing::TestWithParam<RouteCase> {};

TEST_P(Routing, FirstMatchingStepDecides) {
    const RouteCase& tc = GetParam();
    EngineState st;
    st.auth.state = tc.auth_state;
    st.auth.me_requested = tc.me_awaited;
    TopicHooks hooks = all_recorders();
    // g_ran outlives each parameterized run, so without this a case expecting "" would see the
    // previous case's recorder name.
    g_ran.clear();
    dispatch_td_object(st, hooks, tc.json);
    EXPECT_EQ(g_ran, tc.ran) << tc.json;
}

// The name lambda turns each case's `name` into the test name, so names must stay unique and be
// valid identifiers. The cases cover ties between steps: a matching @extra tag with the wrong
// @type runs nothing, text inside a string value never routes, and untagged or unlisted errors
// reach no error handler.
INSTANTIATE_TEST_SUITE_P(
    Cases, Routing,
    ::testing::Values(
        RouteCase{"UpdateFileFirst", R"({"@type":"updateFile","file":{"@type":"file","id":3}})", "UpdateFile"},
        RouteCase{"FileAnswerOfDownload", R"({"@type":"file","id":3,"@extra":"download:3"})", "DownloadFile"},
        RouteCase{"ErrorByPrefix", R"({"@type":"error","code":400,"message":"x","@extra":"edit:1:2"})", "ErrorEdit"},
        RouteCase{"PinErrorIsNotPinned", R"({"@type":"error","code":400,"message":"x","@extra":"pin:1:2"})",
                  "ErrorPin"},
        RouteCase{"PinnedError", R"({"@type":"error","code":400,"message":"x","@extra":"pinned:1:2"})", "ErrorPinned"},
        RouteCase{"UserInfoFullError", R"({"@type":"error","code":4,"message":"x","@extra":"userInfoUserFull:1"})",
                  "ErrorUserInfo"},
        RouteCase{"MemberErrorIsAMembershipCheck",
                  R"({"@type":"error","code":4,"message":"x","@extra":"liveMember:9"})", "ErrorMember"},
        RouteCase{"ChatListLoadError", R"({"@type":"error","code":500,"message":"x","@extra":"getChats:3"})",
                  "ErrorGetChats"},
        RouteCase{"ChatOfLoadError", R"({"@type":"error","code":400,"message":"x","@extra":"getChat:3:5"})",
                  "ErrorGetChat"},
        RouteCase{"LiveChatError", R"({"@type":"error","code":400,"message":"x","@extra":"liveGetChat:5"})",
                  "ErrorLiveGetChat"},
        RouteCase{"ProxyGetError", R"({"@type":"error","code":4,"message":"x","@extra":"proxyGet"})", "ErrorProxyGet"},
        RouteCase{"UntaggedErrorIsGeneric", R"({"@type":"error","code":4,"message":"x"})", ""},
        RouteCase{"UnlistedTagErrorIsGeneric", R"({"@type":"error","code":4,"message":"x","@extra":"opt:bg_updates"})",
                  ""},
        RouteCase{"OkByPrefix", R"({"@type":"ok","@extra":"join:5"})", "OkJoin"},
        RouteCase{"OkLoginIsOnlyLogged", R"({"@type":"ok","@extra":"setPhone"})", ""},
        RouteCase{"OkUntaggedMatchesNothing", R"({"@type":"ok"})", ""},
        RouteCase{"ProxyList", R"({"@type":"proxies","proxies":[],"@extra":"proxyGet"})", "ProxyState"},
        RouteCase{"ProxyTryAddedProxy", R"({"@type":"addedProxy","id":1,"@extra":"proxyTry:1"})", "ProxyTryAdded"},
        RouteCase{"ProxyTryProxy", R"({"@type":"proxy","id":1,"@extra":"proxyTry:1"})", "ProxyTryAdded"},
        RouteCase{"CallCreated", R"({"@type":"callId","id":1,"@extra":"callStart:1"})", "CallCreated"},
        RouteCase{
            "AuthStateChange",
            R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateWaitPhoneNumber"}})",
            "Auth2", 1},
        RouteCase{"AuthAnswerToStartup", R"({"@type":"authorizationStateWaitTdlibParameters"})", "Auth1", 0},
        RouteCase{"SameAuthStateFallsThrough",
                  R"({"@type":"updateAuthorizationState","authorization_state":{"@type":"authorizationStateReady"}})",
                  "", 5},
        RouteCase{"GetMeWhileAwaited", R"({"@type":"user","id":1,"@extra":"getMe"})", "GetMe", 5, true},
        RouteCase{"GetMeNotAwaited", R"({"@type":"user","id":1,"@extra":"getMe"})", "", 5, false},
        RouteCase{"UserAnswerByTag", R"({"@type":"user","id":1,"@extra":"getUser:1"})", "GetUser"},
        RouteCase{"UserInfoUserIsNotFull", R"({"@type":"user","id":1,"@extra":"userInfoUser:1"})", "UserInfoUser"},
        RouteCase{"UserFullInfoIsNotUser", R"({"@type":"userFullInfo","bio":null,"@extra":"userInfoUserFull:1"})",
                  "UserInfoUserFull"},
        RouteCase{"TagMatchesButTypeDoesNot", R"({"@type":"user","id":1,"@extra":"getChat:1:2"})", ""},
        RouteCase{"ChatsOfLoad", R"({"@type":"chats","total_count":1,"chat_ids":[5],"@extra":"getChats:1"})",
                  "GetChats"},
        RouteCase{"ChatOfLoad", R"({"@type":"chat","id":5,"@extra":"getChat:1:5"})", "GetChat"},
        RouteCase{"BasicGroupMembership", R"({"@type":"basicGroup","id":5,"@extra":"member:1:5"})", "MemberGroup"},
        RouteCase{"SupergroupLiveMembership", R"({"@type":"supergroup","id":5,"@extra":"liveMember:5"})",
                  "LiveMemberGroup"},
        RouteCase{"HistoryPage",
                  R"({"@type":"messages","total_count":0,"messages":[],"@extra":"history:1:2:clear:0:30"})", "History"},
        RouteCase{"PinnedMessageIsNotPinnedList", R"({"@type":"message","id":1,"@extra":"pinned:1:2"})", "Pinned"},
        RouteCase{"PinnedList",
                  R"({"@type":"foundChatMessages","total_count":0,"messages":[],"@extra":"pinned_list:1:2"})",
                  "PinnedList"},
        RouteCase{"SendAnswer", R"({"@type":"message","id":1,"@extra":"send:1:2"})", "SendMessage"},
        RouteCase{"UpdateNewMessage", R"({"@type":"updateNewMessage","message":{"@type":"message","id":1}})",
                  "UpdateNewMessage"},
        RouteCase{"UpdateUserBeforeUpdateCall", R"({"@type":"updateUser","user":{"@type":"user","id":1}})",
                  "UpdateUser"},
        RouteCase{"QuotedUpdateTypeInTextDoesNotRoute",
                  R"({"@type":"updateChatTitle","chat_id":1,"title":"\"@type\":\"updateUser\""})", "UpdateChatTitle"},
        RouteCase{"ChatAddedToList",
                  R"({"@type":"updateChatAddedToList","chat_id":1,"chat_list":{"@type":"chatListMain"}})",
                  "UpdateChatAddedToList"},
        RouteCase{"UnknownUntaggedDropped", R"({"@type":"updateChatAction","chat_id":1})", ""},
        RouteCase{"NotJsonDropped", "not json at all", ""}, RouteCase{"EmptyTextDropped", "", ""}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return std::string(info.param.name); });

// Reads all of a temporary file.
std::string slurp(int fd) {
    std::string text;
    // The writes left the file offset at the end, so reading starts from the beginning again.
    // Reading stops at end of file or on a read error.
    lseek(fd, 0, SEEK_SET);
    char buf[1024];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    return text;
}

// With no handlers set, an error whose tag has a listed prefix must still surface. It goes to
// stderr as it stands, to stdout as a "TD_ERROR " status line, and as a td_error event in the
// events file.
TEST(GenericError, UnclaimedErrorsReachStatusLineAndEvent) {
    char ev_path[] = "/tmp/dispatch-ev-XXXXXX";
    char out_path[] = "/tmp/dispatch-out-XXXXXX";
    int ev = mkstemp(ev_path);
    int out = mkstemp(out_path);
    // Saves the real stdout and stderr, then points both at one temp file, so a single read finds
    // both printed copies.
    int saved = dup(1);
    int saved_err = dup(2);
    dup2(out, 1);
    dup2(out, 2);
    EngineState st;
    st.output.events_fd = ev;
    TopicHooks hooks;  // no handlers at all: a listed error prefix must not be swallowed
    const std::string json = R"({"@type":"error","code":400,"message":"BAD \"x\"","@extra":"edit:1:2"})";
    DispatchOutcome outcome;
    {
        // Bounded to the dispatch call, so whatever it sets up ends before the real descriptors
        // come back.
        ScopedOutputChannels out_channels{st.output};
        outcome = dispatch_td_object(st, hooks, json);
    }

    // Restored before any EXPECT so failure messages reach the real terminal instead of the temp
    // file.
    dup2(saved, 1);
    dup2(saved_err, 2);
    close(saved);
    close(saved_err);
    EXPECT_EQ(outcome.kind, DispatchOutcome::GenericError);
    const std::string printed = slurp(out);
    EXPECT_NE(printed.find(json + "\n"), std::string::npos) << printed;                // stderr copy
    EXPECT_NE(printed.find("TD_ERROR " + json + "\n"), std::string::npos) << printed;  // status line
    // The whole error text is nested as a string in the event's json member, so it is escaped once
    // more. The message's \"x\" therefore appears as \\\"x\\\" in the event line.
    EXPECT_EQ(slurp(ev),
              "{\"type\":\"td_error\",\"json\":\"{\\\"@type\\\":\\\"error\\\",\\\"code\\\":400,\\\"message\\\":"
              "\\\"BAD \\\\\\\"x\\\\\\\"\\\",\\\"@extra\\\":\\\"edit:1:2\\\"}\"}\n");
    close(ev);
    close(out);
    unlink(ev_path);
    unlink(out_path);
}

// Count lies past the last route and has no name of its own, so it gives "?".
TEST(RouteNames, EveryRouteHasItsName) {
    EXPECT_STREQ(route_name(Route::UpdateFile), "UpdateFile");
    EXPECT_STREQ(route_name(Route::UpdateChatTitle), "UpdateChatTitle");
    EXPECT_STREQ(route_name(Route::Count), "?");
}

}  // namespace
