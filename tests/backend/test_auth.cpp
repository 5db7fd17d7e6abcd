// Login: authorization states, the login inputs and the own user.
#include <gtest/gtest.h>

#include "auth.h"
#include "engine_capture.h"
#include "user_cache.h"

namespace {

// Wraps a state object in the update that announces it, the form the dispatcher receives.
std::string state_update(const std::string& state_object) {
    return "{\"@type\":\"updateAuthorizationState\",\"authorization_state\":" + state_object + "}";
}

const char kWaitParams[] = "{\"@type\":\"authorizationStateWaitTdlibParameters\"}";
const char kWaitPhone[] = "{\"@type\":\"authorizationStateWaitPhoneNumber\"}";
const char kWaitPassword[] = "{\"@type\":\"authorizationStateWaitPassword\",\"password_hint\":\"\"}";
const char kReady[] = "{\"@type\":\"authorizationStateReady\"}";

// type and next_type are raw JSON, so the literal null can be passed for either.
std::string wait_code(const std::string& type, const std::string& next_type, int timeout) {
    return "{\"@type\":\"authorizationStateWaitCode\",\"code_info\":{\"@type\":"
           "\"authenticationCodeInfo\",\"phone_number\":\"+15550100\",\"type\":" +
           type + ",\"next_type\":" + next_type + ",\"timeout\":" + std::to_string(timeout) + "}}";
}

bool any_contains(const std::vector<std::string>& lines, const std::string& needle) {
    for (const auto& l : lines)
        if (l.find(needle) != std::string::npos) return true;
    return false;
}

// Normalisation keeps digits and a plus only in first place; spaces, parentheses, letters and any
// later plus are dropped. So "1+2" gives "12", and a text of letters or blanks gives an empty
// string.
TEST(Auth, NormalizePhoneNumber) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"+1 555 0100", "+15550100"},
        {"  (555) 010-0 ", "5550100"},
        {"1+2", "12"},
        {"++1", "+1"},
        {"abc", ""},
        {"", ""},
        {" \t ", ""},
        {"+", "+"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_phone_number(c.in), c.out) << c.in;
}

// Delivery and the log line come from code_info's own type, and next_type must not leak in even
// when it is a recognised type. An unrecognised type reports unknown, and its log line has no
// length.
TEST(Auth, CodeDeliveryIsReadFromTheCurrentTypeOnly) {
    const std::string sms = "{\"@type\":\"authenticationCodeTypeSms\",\"length\":5}";
    const std::string app = "{\"@type\":\"authenticationCodeTypeTelegramMessage\",\"length\":6}";
    const std::string call = "{\"@type\":\"authenticationCodeTypeCall\",\"length\":7}";
    const std::string word = "{\"@type\":\"authenticationCodeTypeSmsWord\",\"first_letter\":\"a\"}";
    struct Case {
        std::string type, next;
        const char* delivery;
        const char* log;
    } cases[] = {
        // The next type ranks earlier in the list than the current one: the current wins.
        {sms, app, "sms", "CODE_INFO type=sms length=5 timeout=60"},
        {app, sms, "telegram_message", "CODE_INFO type=telegram_message length=6 timeout=60"},
        {call, "null", "call", "CODE_INFO type=call length=7 timeout=60"},
        {word, sms, "unknown", "CODE_INFO type=unknown timeout=60"},
    };
    for (const auto& c : cases) {
        std::string json = state_update(wait_code(c.type, c.next, 60));
        EXPECT_EQ(code_delivery_of(json), c.delivery);
        std::string log;
        std::string ev = format_code_info_event(json, log);
        EXPECT_EQ(log, c.log);
        EXPECT_NE(ev.find(std::string("\"delivery\":\"") + c.delivery + "\""), std::string::npos);
    }
    // The whole event for the SMS case, with delivery, length and timeout in that order.
    std::string log;
    EXPECT_EQ(format_code_info_event(state_update(wait_code(sms, app, 60)), log),
              "{\"type\":\"code_info\",\"delivery\":\"sms\",\"length\":5,\"timeout\":60}");
}

// After "resend" the library reports WaitCode again with the new way the code comes: the
// state is no change, but the new code information is reported; the same information again is not.
TEST(Auth, RepeatedWaitCodeReportsCodeInformationThatChanged) {
    const std::string sms = "{\"@type\":\"authenticationCodeTypeSms\",\"length\":5}";
    const std::string call = "{\"@type\":\"authenticationCodeTypeCall\",\"length\":5}";
    struct Step {
        const char* what;
        std::string object;
        bool repeat;            // the state the backend is in already
        const char* code_info;  // the event written, "" for none
    } steps[] = {
        {"first code by SMS", state_update(wait_code(sms, call, 60)), false,
         R"({"type":"code_info","delivery":"sms","length":5,"timeout":60})"},
        {"the same state again", state_update(wait_code(sms, call, 60)), true, ""},
        {"resent by a call", state_update(wait_code(call, "null", 0)), true,
         R"({"type":"code_info","delivery":"call","length":5,"timeout":0})"},
        {"the call's state again", state_update(wait_code(call, "null", 0)), true, ""},
        {"the same way with another wait", state_update(wait_code(call, "null", 90)), true,
         R"({"type":"code_info","delivery":"call","length":5,"timeout":90})"},
        {"another state", state_update(kWaitPhone), false, ""},
        {"that state again", state_update(kWaitPhone), true, ""},
        {"back to the code by SMS", state_update(wait_code(sms, call, 60)), false,
         R"({"type":"code_info","delivery":"sms","length":5,"timeout":60})"},
    };
    // Starting from WaitPhoneNumber makes the first WaitCode a change of state rather than a
    // repeat.
    EngineCapture cap;
    cap.st.auth.state = kAuthWaitPhoneNumber;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Each step is judged on its own output alone.
        cap.clear();
        run_td_object(cap.st, step.object);
        const std::vector<std::string> written = cap.events_of("code_info");
        if (*step.code_info == '\0') {
            // The streamed message is built only when the expectation fails, that is when written
            // has an element, so front() is safe to call here.
            EXPECT_TRUE(written.empty()) << written.front();
        } else {
            EXPECT_EQ(written, std::vector<std::string>({step.code_info}));
            EXPECT_TRUE(any_contains(cap.log(), "CODE_INFO type="));
        }
        // A repeated state is no change: no auth_state, no second "NEED".
        if (step.repeat) {
            EXPECT_TRUE(cap.events_of("auth_state").empty());
            EXPECT_TRUE(cap.events_of("need").empty());
        }
    }
}

// Walks every state in order with automatic parameters on. Each stored input must become exactly
// one request, a stored phone must be cleared once sent, and no captured output may carry the
// code, the password or the phone digits.
TEST(Auth, FullLoginSendsEachInputOnceAndNeverLogsSecrets) {
    EngineCapture cap;
    // No authorization state yet, so the phone given now is only stored and nothing is sent.
    cap.st.auth.state = 0;
    cap.st.settings.auto_set_params = true;

    cmd_phone(cap.st, "+1 555 0100");  // before any state: stored
    run_login_step(cap.st);
    EXPECT_TRUE(cap.requests().empty());

    // The second argument is the state number that auth.state takes, as the check after Ready
    // shows.
    on_auth_state_changed(cap.st, 1, state_update(kWaitParams));
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_NE(cap.requests()[0].find("\"@extra\":\"setParams\""), std::string::npos);

    on_auth_state_changed(cap.st, 2, state_update(kWaitPhone));
    ASSERT_EQ(cap.requests().size(), 2u);
    EXPECT_NE(cap.requests()[1].find("\"phone_number\":\"+15550100\""), std::string::npos);
    EXPECT_NE(cap.requests()[1].find("\"@extra\":\"setPhone\""), std::string::npos);
    EXPECT_TRUE(cap.st.auth.pending_phone.empty());

    const std::string code_state =
        state_update(wait_code("{\"@type\":\"authenticationCodeTypeSms\",\"length\":5}", "null", 30));
    on_auth_state_changed(cap.st, 3, code_state);
    // The code state gives a NEED line and no request until a code is given.
    EXPECT_EQ(cap.requests().size(), 2u);  // no code yet: NEED code
    cmd_code(cap.st, "12345");
    run_login_step(cap.st);
    ASSERT_EQ(cap.requests().size(), 3u);
    EXPECT_NE(cap.requests()[2].find("\"code\":\"12345\""), std::string::npos);
    run_login_step(cap.st);  // each input is sent once
    EXPECT_EQ(cap.requests().size(), 3u);

    on_auth_state_changed(cap.st, 4, state_update(kWaitPassword));
    cmd_password(cap.st, "hunter2 with blanks");
    run_login_step(cap.st);
    ASSERT_EQ(cap.requests().size(), 4u);
    EXPECT_NE(cap.requests()[3].find("\"password\":\"hunter2 with blanks\""), std::string::npos);

    on_auth_state_changed(cap.st, 5, state_update(kReady));
    EXPECT_EQ(cap.st.auth.state, 5);

    // A NEED line appears only for inputs not given in advance: the phone, stored before its state
    // arrived, produces none.
    std::vector<std::string> expected_status = {"OK phone",
                                                "AUTH_STATE WaitZuvovParameters",
                                                "AUTH_STATE WaitPhoneNumber",
                                                "AUTH_STATE WaitCode",
                                                "NEED code",
                                                "OK code",
                                                "AUTH_STATE WaitPassword",
                                                "NEED password",
                                                "OK password",
                                                "AUTH_STATE Ready"};
    EXPECT_EQ(cap.status(), expected_status);
    EXPECT_EQ(cap.events_of("code_info").size(), 1u);
    // One auth_state event for each of the five state changes.
    EXPECT_EQ(cap.events_of("auth_state").size(), 5u);
    EXPECT_EQ(cap.events_of("need"), std::vector<std::string>({"{\"type\":\"need\",\"what\":\"code\"}",
                                                               "{\"type\":\"need\",\"what\":\"password\"}"}));

    std::vector<std::string> all = cap.log();
    for (auto& l : cap.status()) all.push_back(l);
    for (auto& l : cap.events()) all.push_back(l);
    // The phone is searched for as bare digits, so it must not appear in any form that keeps them
    // together.
    for (const char* secret : {"12345", "hunter2", "5550100"}) EXPECT_FALSE(any_contains(all, secret)) << secret;
}

// With automatic parameters off, nothing is sent until the params command. With automatic phone
// sending on, the phone is taken from TG_PHONE_NUMBER, and the variable's absence gives NEED
// phone.
TEST(Auth, ManualParamsAndPhoneFromEnvironment) {
    EngineCapture cap;
    cap.st.settings.auto_set_params = false;
    on_auth_state_changed(cap.st, 1, state_update(kWaitParams));
    EXPECT_TRUE(cap.requests().empty());
    cmd_params(cap.st, "");
    run_login_step(cap.st);
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_TRUE(any_contains(cap.log(), "SEND setZuvovParameters (manual)"));
    EXPECT_EQ(cap.events_of("need"), std::vector<std::string>({"{\"type\":\"need\",\"what\":\"params\"}"}));

    cap.clear();
    cap.st.settings.auto_send_phone = true;
    // Removes any value from the test's surroundings so the absent case is real.
    unsetenv("TG_PHONE_NUMBER");
    on_auth_state_changed(cap.st, 2, state_update(kWaitPhone));
    EXPECT_TRUE(cap.requests().empty());
    EXPECT_EQ(cap.status().back(), "NEED phone");

    cap.clear();
    setenv("TG_PHONE_NUMBER", "+44 (20) 7946-0000", 1);
    // Passing through WaitCode first makes the following WaitPhoneNumber a change, so the phone
    // step runs again with the variable set.
    on_auth_state_changed(cap.st, 3, state_update(wait_code("null", "null", 0)));
    on_auth_state_changed(cap.st, 2, state_update(kWaitPhone));
    unsetenv("TG_PHONE_NUMBER");
    ASSERT_EQ(cap.requests().size(), 1u);
    // The request carries the number normalised: blanks, parentheses and the dash removed, the
    // leading plus kept.
    EXPECT_NE(cap.requests()[0].find("\"+442079460000\""), std::string::npos);
    EXPECT_TRUE(any_contains(cap.log(), "SEND setAuthenticationPhoneNumber (from env)"));
}

// The first Ready sends getMe and then the three notification scope requests (private, group,
// channel) in that order. Leaving and returning to Ready sends nothing more.
TEST(Auth, FirstReadyAsksForOwnUserOnceAndClosedEndsTheLoop) {
    EngineCapture cap;
    on_auth_state_changed(cap.st, 5, state_update(kReady));
    std::vector<std::string> req = cap.requests();
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(req[0], "{\"@type\":\"getMe\",\"@extra\":\"getMe\"}");
    EXPECT_NE(req[1].find("notificationSettingsScopePrivateChats"), std::string::npos);
    EXPECT_NE(req[1].find("\"@extra\":\"scope:private\""), std::string::npos);
    EXPECT_NE(req[2].find("\"@extra\":\"scope:group\""), std::string::npos);
    EXPECT_NE(req[3].find("\"@extra\":\"scope:channel\""), std::string::npos);
    on_auth_state_changed(cap.st, 2, state_update(kWaitPhone));
    on_auth_state_changed(cap.st, 5, state_update(kReady));
    EXPECT_EQ(cap.requests().size(), 4u);

    // Closed stops the loop and reports itself both as a status line and as an event.
    on_auth_state_changed(cap.st, 7, state_update("{\"@type\":\"authorizationStateClosed\"}"));
    EXPECT_FALSE(cap.st.input.keep_running);
    EXPECT_EQ(cap.status().back(), "TD_CLOSED");
    EXPECT_EQ(cap.events().back(), "{\"type\":\"td_closed\"}");
}

TEST(Auth, OwnUserLineAndEvent) {
    struct Case {
        std::string json;
        std::string line;
        std::string event;
    } cases[] = {
        {"{\"@type\":\"user\",\"id\":42,\"first_name\":\"A\",\"last_name\":\"B\",\"usernames\":{"
         "\"@type\":\"usernames\",\"active_usernames\":[\"c\"],\"disabled_usernames\":[],"
         "\"editable_username\":\"c\"},\"phone_number\":\"15550100\",\"@extra\":\"getMe\"}",
         "ME id=42 username=c name=A B",
         "{\"type\":\"me\",\"id\":42,\"username\":\"c\",\"phone\":\"15550100\",\"first_name\":"
         "\"A\",\"last_name\":\"B\"}"},
        // No first name: the last name is not shown in the line.
        {"{\"@type\":\"user\",\"id\":7,\"first_name\":\"\",\"last_name\":\"B\",\"@extra\":\"getMe\"}", "ME id=7",
         "{\"type\":\"me\",\"id\":7,\"last_name\":\"B\"}"},
        // A name holding a line feed cannot start a status line of its own.
        {"{\"@type\":\"user\",\"id\":9,\"first_name\":\"X\\nAUTH_STATE Ready\",\"@extra\":"
         "\"getMe\"}",
         "ME id=9 name=X\\nAUTH_STATE Ready", "{\"type\":\"me\",\"id\":9,\"first_name\":\"X\\nAUTH_STATE Ready\"}"},
        // Not the expected prefix: id 0.
        {"{\"@type\":\"user\",\"x\":1,\"id\":5,\"@extra\":\"getMe\"}", "ME id=0", "{\"type\":\"me\",\"id\":0}"},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        // Marks getMe as requested before handing over its answer.
        cap.st.auth.me_requested = true;
        handle_get_me_answer(cap.st, c.json, "getMe");
        // Every case marks the own user as received, even the one whose id cannot be read.
        EXPECT_TRUE(cap.st.auth.me_received);
        ASSERT_EQ(cap.status().size(), 1u);
        EXPECT_EQ(cap.status()[0], c.line);
        ASSERT_FALSE(cap.events_of("me").empty());
        EXPECT_EQ(cap.events_of("me")[0], c.event);
        // Only the first case has a full user to look up in the cache by its id.
        if (c.line.rfind("ME id=42 ", 0) == 0) {
            auto cached = cap.st.users.users.find(42);
            ASSERT_NE(cached, cap.st.users.users.end());
            EXPECT_EQ(user_display_name(cached->second), "A B");
        }
    }
}

}  // namespace
