// Calls at the signalling level: the offered protocol and its environment
// overrides, the four commands, and the events made of updates and answers.
#include <gtest/gtest.h>

#include <cstdlib>

#include "calls.h"
#include "dispatch.h"
#include "engine_capture.h"
#include "install_topics.h"
#include "mono_clock.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

class Calls : public ::testing::Test {
protected:
    // install_topic_hooks fills the routing table that dispatch_td_object uses. Setting the auth
    // state to ready lets commands pass the login gate. Clearing the call variables before the
    // test stops a value exported by the shell from changing the expected default protocol.
    void SetUp() override {
        install_topic_hooks(hooks);
        cap.st.auth.state = kAuthReady;
        for (const char* v : kVars) unsetenv(v);
    }
    // The variables are unset again so that an override set by a case cannot reach later tests
    // running in the same process.
    void TearDown() override {
        for (const char* v : kVars) unsetenv(v);
    }
    // Sends a raw JSON object through the backend's own dispatcher, so its requests, events and
    // log lines land in cap.
    void feed(const std::string& json) { dispatch_td_object(cap.st, hooks, json); }
    // The library has no private chat for the peers whose calls wait for one.
    void refuse_chat_lookups() {
        // The waiting user ids are copied out before any error is fed. Handling an error tagged
        // callChat:<user> can change held_for_chat while a direct loop over the map would still be
        // walking it.
        std::vector<std::int64_t> users;
        for (const auto& held : cap.st.calls.held_for_chat) users.push_back(held.first);
        // Each refusal carries the same callChat:<user> tag that the chat request used. This
        // releases that user's held updates without chat fields, as the wait test below shows for
        // the refused case.
        for (std::int64_t user : users)
            feed("{\"@type\":\"error\",\"code\":400,\"message\":\"USER_ID_INVALID\",\"@extra\":\"callChat:" +
                 std::to_string(user) + "\"}");
    }
    // These are all the variables that change the offered protocol. SetUp, TearDown and each
    // protocol case clear every one of them.
    static constexpr const char* kVars[] = {"NIMBO_FORCE_RELAY", "NIMBO_CALL_MIN_LAYER", "NIMBO_CALL_MAX_LAYER",
                                            "NIMBO_CALL_LIBRARY_VERSIONS"};
    // The routing table passed to each dispatch. It is filled once per test in SetUp.
    TopicHooks hooks;
    // Holds the engine state and captures the requests, status replies, events and log lines that
    // the assertions read. clear() empties the captures between cases but keeps the state.
    EngineCapture cap;
};

TEST_F(Calls, ProtocolFromDefaultsAndEnvironment) {
    // Each case lists the variables to set and the full JSON expected. A minimum layer of 1001 is
    // not taken and stays 65, while a maximum of 0 is. A non-numeric minimum is ignored.
    // FORCE_RELAY=1 turns off only udp_p2p. "a, b;;c" splits on commas and semicolons, trims the
    // items and drops the empty ones. "2.4.4 4.0.0" stays one item because a space does not
    // separate items. A value made only of separators falls back to the default list.
    struct Case {
        std::vector<std::pair<const char*, std::string>> env;
        const char* protocol;
    } cases[] = {
        {{},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":92,"
         "\"library_versions\":[\"libtgvoip\"]}"},
        {{{"NIMBO_CALL_MIN_LAYER", "1001"}, {"NIMBO_CALL_MAX_LAYER", "0"}},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":0,"
         "\"library_versions\":[\"libtgvoip\"]}"},
        {{{"NIMBO_CALL_MIN_LAYER", "x"}, {"NIMBO_FORCE_RELAY", "1"}},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":false,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":92,"
         "\"library_versions\":[\"libtgvoip\"]}"},
        {{{"NIMBO_CALL_LIBRARY_VERSIONS", "a, b;;c"}},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":92,"
         "\"library_versions\":[\"a\",\"b\",\"c\"]}"},
        {{{"NIMBO_CALL_LIBRARY_VERSIONS", "2.4.4 4.0.0"}},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":92,"
         "\"library_versions\":[\"2.4.4 4.0.0\"]}"},
        {{{"NIMBO_CALL_LIBRARY_VERSIONS", ",;\t"}},
         "{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_layer\":65,\"max_layer\":92,"
         "\"library_versions\":[\"libtgvoip\"]}"},
    };
    for (const auto& c : cases) {
        // Every variable is cleared before each case, so a case sees only its own overrides.
        for (const char* v : kVars) unsetenv(v);
        for (const auto& [k, v] : c.env) setenv(k, v.c_str(), 1);
        // The result changes with setenv between calls, so make_call_protocol reads the
        // environment each time it builds the protocol rather than once.
        EXPECT_EQ(make_call_protocol(cap.st.calls), c.protocol);
    }
    std::string forty;
    // Builds "v0,v1,...,v39", which is forty items.
    for (int i = 0; i < 40; ++i) forty += (i ? "," : "") + std::string("v") + std::to_string(i);
    std::vector<std::string> items = split_library_versions(forty);
    // Only the first 32 items are kept, so with forty given, v0 through v31 survive and v32
    // through v39 are dropped.
    ASSERT_EQ(items.size(), 32u);
    EXPECT_EQ(items.back(), "v31");
    CallProtocolSpec protocol;
    protocol.library_versions = items;
    // A default-constructed spec logs layers 65 and 92. Of the 32 versions, only the first eight
    // are listed before "...".
    EXPECT_EQ(call_protocol_summary_for_log(protocol),
              "min_layer=65 max_layer=92 versions=[v0,v1,v2,v3,v4,v5,v6,v7,...]");
    int dbg_lines = 0;
    // cap.log() is not cleared in this test, so the count covers all six protocol builds above
    // plus the summary.
    for (const auto& line : cap.log()) dbg_lines += line.find("CALL_PROTO_DBG") != std::string::npos;
    EXPECT_EQ(dbg_lines, 1);  // once per run
}

TEST_F(Calls, Commands) {
    struct Case {
        // One function-pointer signature covers all four commands, so a single table drives them.
        // An empty request string means nothing may be sent.
        void (*cmd)(EngineState&, const std::string&);
        const char* args;
        const char* reply;
        const char* request;  // "" when nothing is sent
    } cases[] = {
        {cmd_call_start, "1001", "OK call_start",
         "{\"@type\":\"createCall\",\"user_id\":1001,\"protocol\":{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_"
         "reflector\":true,"
         "\"min_layer\":65,\"max_layer\":92,\"library_versions\":[\"libtgvoip\"]},\"is_video\":false,\"@extra\":"
         "\"callStart:1001\"}"},
        {cmd_call_start, "0", "ERR bad_user_id", ""},
        {cmd_call_start, "abc", "ERR bad_user_id", ""},
        {cmd_call_accept, "7", "OK call_accept",
         "{\"@type\":\"acceptCall\",\"call_id\":7,\"protocol\":{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_"
         "reflector\":true,"
         "\"min_layer\":65,\"max_layer\":92,\"library_versions\":[\"libtgvoip\"]},\"@extra\":\"callAccept:7\"}"},
        {cmd_call_accept, "-7", "ERR bad_call_id", ""},
        {cmd_call_discard, "7", "OK call_discard",
         "{\"@type\":\"discardCall\",\"call_id\":7,\"is_disconnected\":false,\"invite_link\":\"\",\"duration\":0,\"is_"
         "video\":false,"
         "\"connection_id\":0,\"@extra\":\"callDiscard:7\"}"},
        {cmd_call_discard, "", "ERR bad_call_id", ""},
        {cmd_call_mute, "7 1", "ERR voip_disabled", ""},
        {cmd_call_mute, "7 5", "ERR voip_disabled", ""},
        {cmd_call_mute, "7 x", "ERR usage call_mute <call_id> <0|1>", ""},
        {cmd_call_mute, "7", "ERR usage call_mute <call_id> <0|1>", ""},
        {cmd_call_mute, "0 1", "ERR bad_call_id", ""},
    };
    // The captures are cleared per case, so exactly one status line and at most one request belong
    // to that case. Mute replies voip_disabled for "7 1" and "7 5" alike. "7 x" or a missing
    // second word gives the usage error, and call id 0 gives bad_call_id.
    for (const auto& c : cases) {
        cap.clear();
        c.cmd(cap.st, c.args);
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.args;
        std::vector<std::string> want;
        if (*c.request) want.push_back(c.request);
        EXPECT_EQ(cap.requests(), want) << c.args;
    }
    cap.clear();
    // Accepting a call also writes a CALL_NO_AUDIO log line naming its id, here 9.
    cmd_call_accept(cap.st, "9");
    bool says_no_audio = false;
    for (const auto& line : cap.log())
        says_no_audio = says_no_audio || line.find("CALL_NO_AUDIO call_id=9") != std::string::npos;
    EXPECT_TRUE(says_no_audio);

    // Outside the ready state every call command must be refused before parsing, even with an
    // argument that would otherwise fail the check.
    cap.st.auth.state = kAuthWaitPhoneNumber;
    for (const char* word : {"call_start", "call_accept", "call_discard", "call_mute"}) {
        cap.clear();
        run_command(cap.st, std::string(word) + " garbage");  // the login gate comes before the argument check
        EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"}));
        // No request may leave while the gate is closed.
        EXPECT_TRUE(cap.requests().empty());
    }
}

TEST_F(Calls, AnswersAndErrors) {
    // Each object is fed alone and yields at most one event. The @extra tag supplies the ids.
    // callStart:1001 plus callId 12 gives call_created for user 1001 and call 12. "Call not found"
    // on a discard becomes call_discard_gone, while any other message, or the same message on an
    // accept, becomes a generic call_error that keeps the tag. A missing code becomes -1 and the
    // empty message is left out. For signaling data, b64_len is the length of the base64 text:
    // "AAAA" gives 4, and empty data gives no event.
    struct Case {
        const char* object;
        const char* event;
    } cases[] = {
        {"{\"@type\":\"callId\",\"id\":12,\"@extra\":\"callStart:1001\"}",
         "{\"type\":\"call_created\",\"user_id\":1001,\"call_id\":12}"},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"Call not found\",\"@extra\":\"callDiscard:44\"}",
         "{\"type\":\"call_discard_gone\",\"call_id\":44}"},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"CALL_ALREADY_DECLINED\",\"@extra\":\"callDiscard:44\"}",
         "{\"type\":\"call_error\",\"extra\":\"callDiscard:44\",\"code\":400,\"message\":\"CALL_ALREADY_DECLINED\"}"},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"Call not found\",\"@extra\":\"callAccept:44\"}",
         "{\"type\":\"call_error\",\"extra\":\"callAccept:44\",\"code\":400,\"message\":\"Call not found\"}"},
        {"{\"@type\":\"error\",\"message\":\"\",\"@extra\":\"callStart:5\"}",
         "{\"type\":\"call_error\",\"extra\":\"callStart:5\",\"code\":-1}"},
        {"{\"@type\":\"updateNewCallSignalingData\",\"call_id\":3,\"data\":\"AAAA\"}",
         "{\"type\":\"call_signaling\",\"call_id\":3,\"b64_len\":4}"},
        {"{\"@type\":\"updateNewCallSignalingData\",\"call_id\":3,\"data\":\"\"}", ""},
    };
    for (const auto& c : cases) {
        cap.clear();
        feed(c.object);
        std::vector<std::string> want;
        if (*c.event) want.push_back(c.event);
        EXPECT_EQ(cap.events(), want) << c.object;
    }
}

TEST_F(Calls, UpdatesCarryStateAndNames) {
    // These pre-fill the notify maps so that user 1001 already has a known private chat with a
    // title. Its updates are therefore written at once, with chat_id and chat_title.
    cap.st.notify.peer_user_chat_id[1001] = 1001;
    cap.st.notify.chat_titles[1001] = "Maya Patel";
    std::int64_t uid = 0;
    // Caching the user gives the event a user_name joined from the first and last names.
    update_user_cache_from_json(
        cap.st.users, "{\"@type\":\"user\",\"id\":1001,\"first_name\":\"Maya\",\"last_name\":\"Patel\"}", uid);
    struct Case {
        const char* call;
        // User 2002 has no cached name and no known chat, so its events carry neither. An error
        // state adds the error's code and message. A call with id 0 produces no event.
        const char* event;
    } cases[] = {
        {"{\"@type\":\"call\",\"id\":5,\"user_id\":1001,\"is_outgoing\":true,\"is_video\":false,\"state\":{\"@type\":"
         "\"callStatePending\",\"is_created\":true}}",
         "{\"type\":\"call_update\",\"call_id\":5,\"user_id\":1001,\"chat_id\":1001,\"chat_title\":\"Maya "
         "Patel\",\"user_name\":\"Maya Patel\","
         "\"outgoing\":true,\"state\":\"callStatePending\"}"},
        {"{\"@type\":\"call\",\"id\":6,\"user_id\":2002,\"is_outgoing\":false,\"state\":{\"@type\":"
         "\"callStateExchangingKeys\"}}",
         "{\"type\":\"call_update\",\"call_id\":6,\"user_id\":2002,\"outgoing\":false,\"state\":"
         "\"callStateExchangingKeys\"}"},
        {"{\"@type\":\"call\",\"id\":7,\"user_id\":2002,\"is_outgoing\":false,\"state\":{\"@type\":\"callStateError\","
         "\"error\":{\"@type\":"
         "\"error\",\"code\":400,\"message\":\"CALL_PROTOCOL_COMPAT_LAYER_INVALID\"}}}",
         "{\"type\":\"call_update\",\"call_id\":7,\"user_id\":2002,\"outgoing\":false,\"state\":\"callStateError\","
         "\"code\":400,"
         "\"message\":\"CALL_PROTOCOL_COMPAT_LAYER_INVALID\"}"},
        {"{\"@type\":\"call\",\"id\":0,\"user_id\":2002,\"state\":{\"@type\":\"callStatePending\"}}", ""},
    };
    for (const auto& c : cases) {
        cap.clear();
        feed(std::string("{\"@type\":\"updateCall\",\"call\":") + c.call + "}");
        // Updates from user 2002 are held while its chat is requested. Refusing the lookup
        // releases them, so the events can be checked straight away.
        refuse_chat_lookups();
        std::vector<std::string> want;
        if (*c.event) want.push_back(c.event);
        EXPECT_EQ(cap.events(), want) << c.call;
    }
    bool hint = false;
    cap.clear();
    feed(
        "{\"@type\":\"updateCall\",\"call\":{\"@type\":\"call\",\"id\":7,\"user_id\":2,\"state\":{\"@type\":"
        "\"callStateError\",\"error\":"
        "{\"@type\":\"error\",\"code\":400,\"message\":\"CALL_PROTOCOL_COMPAT_LAYER_INVALID\"}}}}");
    refuse_chat_lookups();
    for (const auto& line : cap.log())
        hint = hint || line.find("CALL_ERROR_HINT compat_layer_invalid") != std::string::npos;
    EXPECT_TRUE(hint);

    cap.clear();
    feed(
        "{\"@type\":\"updateCall\",\"call\":{\"@type\":\"call\",\"id\":8,\"user_id\":2,\"is_outgoing\":true,\"state\":{"
        "\"@type\":"
        "\"callStateReady\",\"protocol\":{\"@type\":\"callProtocol\",\"udp_p2p\":true,\"udp_reflector\":true,\"min_"
        "layer\":65,"
        "\"max_layer\":92,\"library_versions\":[\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\"]},\"servers\":[{\"@type\":"
        "\"callServer\","
        "\"id\":\"1\",\"type\":{\"@type\":\"callServerTypeTelegramReflector\"}},{\"@type\":\"callServer\",\"id\":\"2\","
        "\"type\":"
        "{\"@type\":\"callServerTypeWebrtc\"}},{\"@type\":\"callServer\",\"id\":\"3\",\"type\":{\"@type\":"
        "\"callServerTypeWebrtc\"}}]}}}");
    // The ready state's servers are counted by their type: one reflector, two webrtc and none of
    // any other kind.
    refuse_chat_lookups();
    bool ready = false;
    for (const auto& line : cap.log()) {
        // Of the seven library versions, the CALL_READY line lists the first six and then "...".
        ready = ready || line.find(
                             "CALL_READY call_id=8 min_layer=65 max_layer=92 versions=[a,b,c,d,e,f,...] servers=3 "
                             "reflector=1 webrtc=2 other=0") != std::string::npos;
    }
    EXPECT_TRUE(ready);
    // The ready update still produces exactly one call_update event alongside the log line.
    EXPECT_EQ(cap.events_of("call_update").size(), 1u);
}

// A backend started again knows no chats until they are loaded: the call of a peer whose
// private chat it does not know waits while the chat is asked for, and is written, in order
// with the peer's later updates, once the chat is known, the library refuses, or the wait ends.
TEST_F(Calls, UpdatesOfAPeerWithoutAKnownChatWaitForIt) {
    // The three ways a held call can stop waiting for its peer's chat.
    enum class End { ChatArrives, Refused, WaitEnds };
    struct Case {
        const char* name;
        End end;
        const char* chat_members;  // what the two events carry between user_id and user_name
    } cases[] = {
        {"the chat arrives", End::ChatArrives, ",\"chat_id\":1005,\"chat_title\":\"Sofia Rossi\""},
        {"the library refuses", End::Refused, ""},
        {"the wait ends", End::WaitEnds, ""},
    };
    // The answer carries the callChat:1005 tag of the chat request, so it is routed to the wait
    // rather than to chat_info.
    const std::string chat_answer =
        "{\"@type\":\"chat\",\"id\":1005,\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":1005},"
        "\"title\":\"Sofia Rossi\",\"photo\":null,\"last_message\":null,\"positions\":[],\"unread_count\":0,"
        "\"@extra\":\"callChat:1005\"}";
    auto update = [](int call_id, const char* state) {
        return "{\"@type\":\"updateCall\",\"call\":{\"@type\":\"call\",\"id\":" + std::to_string(call_id) +
               ",\"user_id\":1005,\"is_outgoing\":false,\"is_video\":false,\"state\":{\"@type\":\"" + state + "\"}}}";
    };
    auto event = [](int call_id, const std::string& chat, const char* state) {
        return "{\"type\":\"call_update\",\"call_id\":" + std::to_string(call_id) + ",\"user_id\":1005" + chat +
               ",\"user_name\":\"Sofia Rossi\",\"outgoing\":false,\"state\":\"" + state + "\"}";
    };
    // Each case builds a fresh EngineCapture, so the held updates and known chats of one case
    // cannot reach the next. Only the hooks are shared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineCapture run;
        run.st.auth.state = kAuthReady;
        std::int64_t uid = 0;
        update_user_cache_from_json(
            run.st.users, "{\"@type\":\"user\",\"id\":1005,\"first_name\":\"Sofia\",\"last_name\":\"Rossi\"}", uid);
        dispatch_td_object(run.st, hooks, update(1, "callStatePending"));
        dispatch_td_object(run.st, hooks, update(1, "callStateDiscarded"));
        // Both updates for call 1 are held, and only one createPrivateChat request leaves even
        // though two updates arrived for the same peer.
        EXPECT_TRUE(run.events().empty());
        ASSERT_EQ(run.requests(), std::vector<std::string>({"{\"@type\":\"createPrivateChat\",\"user_id\":1005,"
                                                            "\"force\":true,\"@extra\":\"callChat:1005\"}"}));
        if (c.end == End::ChatArrives) dispatch_td_object(run.st, hooks, chat_answer);
        if (c.end == End::Refused)
            dispatch_td_object(run.st, hooks,
                               R"({"@type":"error","code":400,"message":"USER_ID_INVALID","@extra":"callChat:1005"})");
        if (c.end == End::WaitEnds) {
            // A time one second before now comes before any deadline set during this case, so
            // nothing is released. A time sixty seconds ahead is past it.
            run_call_chat_wait_step_at(run.st, mono_ms() - 1000);  // not yet
            EXPECT_TRUE(run.events().empty());
            run_call_chat_wait_step_at(run.st, mono_ms() + 60000);
        }
        // All three endings release the held updates in arrival order. Only the arrival of the
        // chat adds chat_id and chat_title.
        EXPECT_EQ(run.events(), std::vector<std::string>({event(1, c.chat_members, "callStatePending"),
                                                          event(1, c.chat_members, "callStateDiscarded")}));
        // A refusal that releases the wait is consumed there and is not also reported as a
        // td_error event.
        EXPECT_TRUE(run.events_of("td_error").empty());
        // The chat, once known (here also from an answer that came after the wait), names
        // the next call at once, without asking again.
        if (c.end == End::WaitEnds) dispatch_td_object(run.st, hooks, chat_answer);
        run.clear();
        dispatch_td_object(run.st, hooks, update(2, "callStatePending"));
        // A refusal leaves no chat remembered for the peer. The other two endings end with the
        // chat known, in the wait case from the late answer fed above.
        const std::string next_chat = c.end == End::Refused ? "" : ",\"chat_id\":1005,\"chat_title\":\"Sofia Rossi\"";
        if (c.end == End::Refused) {
            // After a refusal, a new call holds again and sends exactly one new chat request.
            EXPECT_TRUE(run.events().empty());  // asked again: another call, maybe another answer
            EXPECT_EQ(run.requests().size(), 1u);
        } else {
            // With the chat known, the next update is written at once with the chat fields, and no
            // request is sent.
            EXPECT_EQ(run.events(), std::vector<std::string>({event(2, next_chat, "callStatePending")}));
            EXPECT_TRUE(run.requests().empty());
        }
    }
}

}  // namespace
