// The login state machine, driven step by step from a table of real cases.
#include <gtest/gtest.h>

#include <cstdlib>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

// One request of a case together with what must come back. The request "PARAMS" is a marker
// meaning set_parameters with the case's fresh database folder; an empty error_message or
// state_after skips that check.
struct Step {
    const char* request;        // compact request JSON
    const char* answer;         // "@type" of the answer
    const char* error_message;  // for error answers
    const char* state_after;    // authorization state reported afterwards ("" = not checked)
};

// One parameterized run: a fresh client driven through the steps in order, optionally against a
// scenario file named by a path relative to the source tree.
struct AuthCase {
    const char* name;
    const char* scenario;  // "" for the built-in demo, else a file below the source tree
    std::vector<Step> steps;
};

// A number written with spaces; the code_info check expects it reported back with the spaces
// removed.
const char* const kPhone = R"({"@type":"setAuthenticationPhoneNumber","phone_number":"+1 555 000 1000"})";

class AuthFlow : public ::testing::TestWithParam<AuthCase> {
protected:
    // The scenario variable is process-wide, so it is removed after every case to keep later tests
    // on the built-in demo.
    void TearDown() override { unsetenv("ZUVOV_SIM_SCENARIO"); }
};

TEST_P(AuthFlow, FollowsTheStates) {
    const AuthCase& c = GetParam();
    // The variable is set before the client is created. Demo cases remove it explicitly as well,
    // so a value left by an earlier test cannot apply.
    if (*c.scenario) {
        setenv("ZUVOV_SIM_SCENARIO", simtest::source_path(c.scenario).c_str(), 1);
    } else {
        unsetenv("ZUVOV_SIM_SCENARIO");
    }
    Client client;
    // Every case must start from the first state, which also shows that no login carried over from
    // an earlier client.
    EXPECT_EQ(client.auth_state(), "authorizationStateWaitTdlibParameters");
    std::string db = simtest::fresh_dir("auth");
    int n = 0;
    for (const Step& step : c.steps) {
        // Each failure carries the step number and its request, e.g. "step 2: {...}", because
        // several steps in one case may send the same request.
        SCOPED_TRACE("step " + std::to_string(++n) + ": " + step.request);
        Json req;
        if (std::string(step.request) == "PARAMS") {
            Json answer = client.set_parameters(db);
            // ASSERT returns from the whole test body, since later steps make no sense without
            // this answer.
            ASSERT_FALSE(answer.is_null());
            EXPECT_EQ(answer["@type"], step.answer);
        } else {
            req = Json::parse(step.request);
            Json answer = client.request(req);
            ASSERT_FALSE(answer.is_null()) << "no answer";
            EXPECT_EQ(answer["@type"], step.answer) << answer.dump();
            // Only error steps name a message, and for them the text must match exactly.
            if (*step.error_message) {
                EXPECT_EQ(answer.value("message", ""), step.error_message);
            }
        }
        // Checking the state costs an extra getAuthorizationState round trip, so steps that leave
        // state_after empty skip it.
        if (*step.state_after) {
            EXPECT_EQ(client.auth_state(), step.state_after);
        }
    }
}

// Answer types and error texts are given exactly as the simulator reports them. In
// requests_out_of_turn the same getChats request gets a different error before and after the
// parameters are set. In password_scenario one password is refused before the right one is
// accepted.
const std::vector<AuthCase> kCases = {
    {"demo_right_code",
     "",
     {{"PARAMS", "ok", "", "authorizationStateWaitPhoneNumber"},
      {kPhone, "ok", "", "authorizationStateWaitCode"},
      {R"({"@type":"checkAuthenticationCode","code":"12345"})", "ok", "", "authorizationStateReady"},
      {R"({"@type":"getMe"})", "user", "", ""}}},
    {"demo_wrong_code_then_right",
     "",
     {{"PARAMS", "ok", "", ""},
      {kPhone, "ok", "", ""},
      {R"({"@type":"checkAuthenticationCode","code":"12346"})", "error", "PHONE_CODE_INVALID",
       "authorizationStateWaitCode"},
      {R"({"@type":"checkAuthenticationCode","code":""})", "error", "PHONE_CODE_EMPTY", "authorizationStateWaitCode"},
      {R"({"@type":"checkAuthenticationCode","code":"12345"})", "ok", "", "authorizationStateReady"}}},
    {"bad_phone_numbers",
     "",
     {{"PARAMS", "ok", "", ""},
      {R"({"@type":"setAuthenticationPhoneNumber","phone_number":"call me"})", "error", "PHONE_NUMBER_INVALID",
       "authorizationStateWaitPhoneNumber"},
      {R"({"@type":"setAuthenticationPhoneNumber","phone_number":"+1234"})", "error", "PHONE_NUMBER_INVALID",
       "authorizationStateWaitPhoneNumber"},
      {R"({"@type":"setAuthenticationPhoneNumber","phone_number":"+12345"})", "ok", "", "authorizationStateWaitCode"}}},
    {"password_scenario",
     "sim/scenarios/password.json",
     {{"PARAMS", "ok", "", ""},
      {kPhone, "ok", "", ""},
      {R"({"@type":"checkAuthenticationCode","code":"12345"})", "ok", "", "authorizationStateWaitPassword"},
      {R"({"@type":"checkAuthenticationPassword","password":"hunter3"})", "error", "PASSWORD_HASH_INVALID",
       "authorizationStateWaitPassword"},
      {R"({"@type":"checkAuthenticationPassword","password":"hunter2"})", "ok", "", "authorizationStateReady"}}},
    {"requests_out_of_turn",
     "",
     {{R"({"@type":"getChats","chat_list":{"@type":"chatListMain"},"limit":10})", "error",
       "Initialization parameters are needed: call setTdlibParameters first", ""},
      {R"({"@type":"checkAuthenticationCode","code":"12345"})", "error", "Call to checkAuthenticationCode unexpected",
       ""},
      {"PARAMS", "ok", "", ""},
      {R"({"@type":"getChats","chat_list":{"@type":"chatListMain"},"limit":10})", "error", "Unauthorized", ""},
      {R"({"@type":"checkAuthenticationPassword","password":"x"})", "error",
       "Call to checkAuthenticationPassword unexpected", "authorizationStateWaitPhoneNumber"}}},
    {"resend_moves_to_the_next_delivery",
     "",
     {{"PARAMS", "ok", "", ""},
      {R"({"@type":"resendAuthenticationCode"})", "error", "Call to resendAuthenticationCode unexpected", ""},
      {kPhone, "ok", "", ""},
      {R"({"@type":"resendAuthenticationCode"})", "ok", "", "authorizationStateWaitCode"},
      {R"({"@type":"resendAuthenticationCode"})", "error", "Authentication code can't be resent", ""}}},
    {"log_out_closes_the_client",
     "",
     {{"PARAMS", "ok", "", ""},
      {kPhone, "ok", "", ""},
      {R"({"@type":"checkAuthenticationCode","code":"12345"})", "ok", "", ""},
      {R"({"@type":"logOut"})", "ok", "", ""},
      {R"({"@type":"getMe"})", "error", "Request aborted", ""}}},
    {"close_closes_the_client",
     "",
     {{"PARAMS", "ok", "", ""},
      {R"({"@type":"close"})", "ok", "", ""},
      {R"({"@type":"getAuthorizationState"})", "error", "Request aborted", ""}}},
};

// Each test is named after its case's name, which may hold only letters, digits and underscores,
// as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Cases, AuthFlow, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AuthCase>& info) { return std::string(info.param.name); });

// An api_id of 0 with an empty api_hash must get an error, and the client must stay in the state
// that waits for parameters.
TEST(AuthDetails, ParametersWithoutApiCredentialsAreRefused) {
    Client client;
    Json answer = client.request({{"@type", "setTdlibParameters"},
                                  {"database_directory", simtest::fresh_dir("noapi")},
                                  {"api_id", 0},
                                  {"api_hash", ""}});
    EXPECT_EQ(answer["@type"], "error");
    EXPECT_EQ(client.auth_state(), "authorizationStateWaitTdlibParameters");
}

TEST(AuthDetails, CodeInfoNamesTheDeliveryBeforeTheNextOne) {
    Client client;
    client.set_parameters(simtest::fresh_dir("codeinfo"));
    client.request(Json::parse(kPhone));
    // The WaitCode update is searched among everything received since the client was created,
    // including objects that came in before the phone request's answer.
    Json update = client.wait_for("updateAuthorizationState", [](const Json& u) {
        return u["authorization_state"]["@type"] == "authorizationStateWaitCode";
    });
    ASSERT_FALSE(update.is_null());
    const Json& info = update["authorization_state"]["code_info"];
    // The number comes back without kPhone's spaces. The code is five characters sent by SMS, and
    // a call is the next delivery.
    EXPECT_EQ(info["phone_number"], "+15550001000");
    EXPECT_EQ(info["type"]["@type"], "authenticationCodeTypeSms");
    EXPECT_EQ(info["type"]["length"], 5);
    EXPECT_EQ(info["next_type"]["@type"], "authenticationCodeTypeCall");
    // Scanners take the first "length": it must be the current delivery's.
    std::string text = update.dump();
    EXPECT_LT(text.find("authenticationCodeTypeSms"), text.find("authenticationCodeTypeCall"));
}

// A new client's first output includes the version option update and an authorization state
// update. The getAuthorizationState answer is found by its state type, because send() adds no tag.
TEST(AuthDetails, FirstObjectsAreTheVersionAndTheParametersState) {
    Client client;
    client.send({{"@type", "getAuthorizationState"}});
    // The option's value is nested: value.value holds the version string.
    Json version = client.wait_for("updateOption", [](const Json& u) { return u["name"] == "version"; });
    ASSERT_FALSE(version.is_null());
    EXPECT_EQ(version["value"]["value"], "1.8.61");
    EXPECT_FALSE(client.wait_for("updateAuthorizationState").is_null());
    Json answer = client.wait_for("authorizationStateWaitTdlibParameters");
    ASSERT_FALSE(answer.is_null());
    EXPECT_FALSE(answer.contains("@extra"));  // an untagged request gets an untagged answer
}

}  // namespace

namespace {
// Logs in with a differently formatted number. getMe must then give user id 1000 with the phone as
// digits only, and the my_id option must come back as the string "1000".
TEST(AuthDetails, OwnUserCarriesTheLoginPhone) {
    Client client;
    client.set_parameters(simtest::fresh_dir("me"));
    client.request({{"@type", "setAuthenticationPhoneNumber"}, {"phone_number", "+44 20 7946 0000"}});
    client.request({{"@type", "checkAuthenticationCode"}, {"code", "12345"}});
    Json me = client.request({{"@type", "getMe"}});
    EXPECT_EQ(me["id"], 1000);
    EXPECT_EQ(me["phone_number"], "442079460000");
    EXPECT_EQ(client.request({{"@type", "getOption"}, {"name", "my_id"}})["value"], "1000");
}
}  // namespace
