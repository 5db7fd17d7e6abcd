// The login gate as the command frame applies it from the command catalog: before
// Ready, a command that needs login is answered "ERR not_ready" and never reaches
// its handler, so nothing goes to ZUVov and no event is written; the commands of
// the login itself (and ping, state, the proxy commands) run in every state.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "command_frame.h"
#include "engine_capture.h"
#include "topic_hooks.h"

namespace {

const int kNotReadyStates[] = {kAuthUnknown,      kAuthWaitParameters, kAuthWaitPhoneNumber, kAuthWaitCode,
                               kAuthWaitPassword, kAuthClosing,        kAuthClosed};

// Arguments each gated command accepts, so that only the gate can stop it. A
// command added to the catalog with the gate needs a row here.
const std::map<std::string, std::string> kValidArgs = {
    {"call_start", "42"},
    {"call_accept", "9"},
    {"call_mute", "9 1"},
    {"call_discard", "9"},
    {"chats", "20"},
    {"resolve", "some_name"},
    {"chat_info", "-100"},
    {"user_info", "42"},
    {"open_user_chat", "42"},
    {"search_server64", "1 Y29ydmlk"},
    {"chat_search64", "1 -100 Y29ydmlk"},
    {"shared64", "1 -100 photo"},
    {"open", "5"},
    {"close", "5"},
    {"history", "5"},
    {"history_more", "5 100"},
    {"history_jump", "5 100"},
    {"thread_open", "-100 7"},
    {"thread_more", "-100 7 1"},
    {"pinned_list", "5"},
    {"props", "5 7"},
    {"preview", "5 7"},
    {"read", "5 7"},
    {"mute_toggle", "5"},
    {"clear_history", "5"},
    {"join", "5"},
    {"leave", "5"},
    {"delete_chat", "5"},
    {"download", "7"},
    {"downloadp", "7"},
    {"sendfile64", "5 L3RtcC9ub25l"},
    {"sendvoice64", "5 L3RtcC9ub25l 3"},
    {"sendvideonote64", "5 L3RtcC9ub25l"},
    {"send64", "5 QUJD"},
    {"send", "5 hello"},
    {"edit64", "5 7 QUJD"},
    {"forward", "5 6 7"},
    {"delete", "5 all 7"},
    {"react", "5 7 \xF0\x9F\x91\x8D add"},
    {"pin", "5 7"},
};

bool logged(const EngineCapture& cap, const std::string& text) {
    for (const std::string& line : cap.log())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// With the real handlers: every gated command, with arguments it accepts, is
// stopped by the gate in every state but Ready, and runs in Ready.
TEST(LoginGate, EveryGatedCommandIsStoppedBeforeReady) {
    std::set<std::string> gated;
    for (const corvid::CommandRow& entry : corvid::kCommandRows) {
        if (entry.gate != corvid::CommandGate::Ready) continue;
        const std::string word(entry.word);
        gated.insert(word);
        auto args = kValidArgs.find(word);
        ASSERT_NE(args, kValidArgs.end()) << word << " needs a row of valid arguments";
        const std::string line = word + " " + args->second;
        for (int state : kNotReadyStates) {
            EngineCapture cap;
            cap.st.auth.state = state;
            run_command(cap.st, line);
            EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"})) << line << " state " << state;
            EXPECT_TRUE(cap.requests().empty()) << line << " state " << state;
            EXPECT_TRUE(cap.events().empty()) << line << " state " << state;
            EXPECT_TRUE(logged(cap, "ERR " + word + " not_ready")) << line;
        }
        // The same line in Ready gets past the gate (and past the usage check), so the
        // rows above were stopped by the gate and nothing else.
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, line);
        const std::vector<std::string> status = cap.status();
        ASSERT_FALSE(status.empty()) << line;
        EXPECT_NE(status[0], "ERR not_ready") << line;
        EXPECT_NE(status[0].rfind("ERR usage", 0), 0u) << line << ": " << status[0];
    }
    EXPECT_EQ(gated.size(), kValidArgs.size()) << "a row for a command the gate does not cover";
}

std::vector<std::string> g_ran;
void record(EngineState&, const std::string& rest) { g_ran.push_back(rest); }

// With a recorder behind every catalog command: the frame alone decides, from the
// catalog, which handlers may run before Ready, whatever the arguments.
TEST(LoginGate, TheFrameKeepsGatedHandlersFromRunning) {
    TopicHooks hooks;
    for (std::size_t i = 0; i < corvid::kCommandCount; ++i) hooks.set_command(static_cast<Command>(i), &record);
    EngineCapture cap;
    for (std::size_t i = 0; i < corvid::kCommandCount; ++i) {
        const corvid::CommandRow& entry = corvid::kCommandRows[i];
        const std::string word(entry.word);
        if (word == "quit" || word == "ping" || word == "state") continue;  // the frame's own words
        for (const char* args : {"", "garbage", "5 7 QUJD"}) {
            cap.st.auth.state = kAuthWaitCode;
            cap.clear();
            g_ran.clear();
            run_command_line(cap.st, hooks, InputLine{word + " " + args, false});
            if (entry.gate == corvid::CommandGate::Ready) {
                EXPECT_TRUE(g_ran.empty()) << word << " ran before Ready";
                EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"})) << word;
            } else {
                EXPECT_EQ(g_ran, std::vector<std::string>({args})) << word << " did not run before Ready";
                EXPECT_TRUE(cap.status().empty()) << word;
            }
        }
        cap.st.auth.state = kAuthReady;
        g_ran.clear();
        run_command_line(cap.st, hooks, InputLine{word + " 5", false});
        EXPECT_EQ(g_ran, std::vector<std::string>({"5"})) << word << " did not run in Ready";
    }
}

// Commands that need no login run before Ready with their normal effect.
TEST(LoginGate, LoginAndHousekeepingCommandsRunBeforeReady) {
    const struct {
        const char* line;
        const char* reply;    // first status line, "" for none
        const char* request;  // part of the one request sent, "" for none
    } cases[] = {
        {"ping", "PONG", ""},
        {"state", "", ""},
        {"phone +1 555 0100", "OK phone", ""},
        {"code 12345", "OK code", ""},
        {"password secret", "OK password", ""},
        {"params", "OK params", ""},
        {"resend", "OK resend", "\"@extra\":\"resend\""},
        {"proxy_get", "OK proxy_get", "\"@extra\":\"proxyGet\""},
        {"proxy_disable", "OK proxy_disable", "\"@extra\":\"proxyDisable\""},
        {"proxy_remove 3", "OK proxy_remove", "\"@extra\":\"proxyRemove:3\""},
        {"proxy_test_mtproto 1.2.3.4 443 dd00", "OK proxy_test_mtproto", "\"@extra\":\"proxyPing:1\""},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthWaitPhoneNumber;
        run_command(cap.st, c.line);
        const std::vector<std::string> status = cap.status();
        if (*c.reply) {
            ASSERT_FALSE(status.empty()) << c.line;
            EXPECT_EQ(status[0], c.reply) << c.line;
        } else {
            EXPECT_TRUE(status.empty()) << c.line;
        }
        const std::vector<std::string> requests = cap.requests();
        if (*c.request) {
            ASSERT_EQ(requests.size(), 1u) << c.line;
            EXPECT_NE(requests[0].find(c.request), std::string::npos) << requests[0];
        } else {
            EXPECT_TRUE(requests.empty()) << c.line;
        }
    }
    EngineCapture cap;
    cap.st.auth.state = kAuthWaitPhoneNumber;
    run_command(cap.st, "phone +1 555 0100");
    EXPECT_EQ(cap.st.auth.pending_phone, "+15550100");
    run_command(cap.st, "state");
    EXPECT_EQ(cap.events_of("auth_state"),
              std::vector<std::string>({"{\"type\":\"auth_state\",\"state\":\"WaitPhoneNumber\"}"}));
}

// Where a test pins it, a usage error is still answered ahead of the gate.
TEST(LoginGate, ArgumentChecksRegisteredAheadOfTheGate) {
    EngineCapture cap;
    cap.st.auth.state = kAuthWaitCode;
    const struct {
        const char* line;
        const char* reply;
    } cases[] = {
        {"send64 0 QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>"},
        {"send64 5 QUJD", "ERR not_ready"},
        {"shared64 5 -100 audio", "ERR shared64 bad_kind"},
        {"shared64 x -100 photo", "ERR usage shared64 <req_id> <chat_id> <kind> [from_message_id] [limit]"},
        {"shared64 5 -100 photo", "ERR not_ready"},
        {"send 0 hi", "ERR not_ready"},  // no check registered: the gate comes first
    };
    for (const auto& c : cases) {
        cap.clear();
        run_command(cap.st, c.line);
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.line;
        EXPECT_TRUE(cap.requests().empty()) << c.line;
        EXPECT_TRUE(cap.events().empty()) << c.line;
    }
}

}  // namespace
