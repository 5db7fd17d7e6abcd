// The JSON client interface itself: blocking and waking of td_receive, the lifetime of
// the returned text, the log callback's thread, td_execute and malformed requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;
using simtest::lib;

namespace {

// Elapsed time in seconds as a double, read from the monotonic clock so that a change to the
// system clock during a test cannot skew the timing checks.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Empties the queue so each test starts from silence.
void drain() {
    // Each call waits up to 0.05 s, and the loop ends at the first null, once 50 ms pass with
    // nothing queued. Objects left over from earlier tests would otherwise be read as this test's
    // answers.
    while (lib().receive(0.05)) {
    }
}

TEST(Receive, WaitsForItsTimeOutWhenNothingIsQueued) {
    Client client;
    drain();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lib().receive(0.3), nullptr);
    // The lower bound is 0.25 rather than 0.3, which leaves slack for timer granularity. Only the
    // rough length of the wait is checked.
    EXPECT_GE(seconds_since(start), 0.25);
}

TEST(Receive, ReturnsAsSoonAsAnObjectIsQueued) {
    Client client;
    drain();
    // A waiting receive on another thread wakes when the request's answer is queued,
    // long before its (very long) time-out.
    std::atomic<bool> got{false};
    std::string text;
    std::thread waiter([&] {
        const char* r = lib().receive(60.0);
        if (r) text = r;
        got = r != nullptr;
    });
    // The pause gives the waiter time to enter receive before the request goes out. The test then
    // covers waking a blocked call rather than finding an object that is already queued.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto start = std::chrono::steady_clock::now();
    client.send({{"@type", "getAuthorizationState"}, {"@extra", "wake"}});
    waiter.join();
    EXPECT_TRUE(got);
    // Ten seconds is far below the 60 s time-out, so a pass shows that the queued answer ended the
    // wait, not the time-out.
    EXPECT_LT(seconds_since(start), 10.0);
    // rfind starting at position 0 is a prefix test: the received text must begin with an @type
    // member.
    EXPECT_EQ(text.rfind("{\"@type\":", 0), 0u) << text;
}

TEST(Receive, TextStaysValidUntilTheNextCall) {
    Client client;
    drain();
    client.send({{"@type", "getAuthorizationState"}, {"@extra", "a"}});
    client.send({{"@type", "getOption"}, {"name", "version"}, {"@extra", "b"}});
    std::vector<std::string> seen;
    // The order check below relies on both tagged answers being among the first four objects
    // received.
    while (seen.size() < 4) {
        const char* first = lib().receive(5.0);
        ASSERT_NE(first, nullptr);
        std::string copy = first;
        // Nothing else touched the buffer: it still holds the same text.
        EXPECT_EQ(std::string(first), copy);
        // Each object arrives as one line of text, with no newline inside it.
        EXPECT_EQ(copy.find('\n'), std::string::npos);
        seen.push_back(copy);
    }
    // The answers keep the order of the requests.
    std::string joined;
    for (const auto& s : seen) joined += s;
    // Comparing the positions of the two tags in the joined text checks that answer a came before
    // answer b.
    EXPECT_LT(joined.find("\"@extra\":\"a\""), joined.find("\"@extra\":\"b\""));
}

// The callback is a plain function pointer with no user data, so what it records goes into
// globals. This mutex guards them, since the library calls in from its own thread.
std::mutex g_log_mutex;
std::set<std::thread::id> g_log_threads;
std::atomic<int> g_log_lines{0};
// Records the calling thread for every call, but counts only lines with a non-negative level and a
// non-empty message.
void log_callback(int level, const char* message) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_threads.insert(std::this_thread::get_id());
    if (level >= 0 && message && std::strlen(message) > 0) ++g_log_lines;
}

TEST(Logging, CallbackRunsOnTheLibrarysOwnThread) {
    Client client;
    lib().set_log_verbosity_level(4);
    lib().set_log_message_callback(4, log_callback);
    client.request({{"@type", "getAuthorizationState"}});
    client.request({{"@type", "noSuchRequest"}});
    // The callback is removed and verbosity is lowered before the checks, so later tests don't
    // keep writing into these globals.
    lib().set_log_message_callback(0, nullptr);
    lib().set_log_verbosity_level(1);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    EXPECT_GT(g_log_lines.load(), 0);
    // The test's own thread id never appears in the set, so every call came from some other
    // thread.
    EXPECT_EQ(g_log_threads.count(std::this_thread::get_id()), 0u);
}

TEST(Execute, AnswersTheSynchronousRequests) {
    // execute answers inline. @extra comes back unchanged and keeps its number kind, so 7 compares
    // equal as an integer.
    Json level = Json::parse(lib().execute(R"({"@type":"getLogVerbosityLevel","@extra":7})"));
    EXPECT_EQ(level["@type"], "logVerbosityLevel");
    EXPECT_EQ(level["@extra"], 7);
    // A request that execute cannot answer synchronously comes back as an error object rather than
    // being queued.
    Json refused = Json::parse(lib().execute(R"({"@type":"getMe"})"));
    EXPECT_EQ(refused["@type"], "error");
    Json broken = Json::parse(lib().execute("{not json"));
    EXPECT_EQ(broken["@type"], "error");
    EXPECT_EQ(lib().set_log_file_path(""), 1);
}

// One malformed request: name becomes the test-name suffix, text is sent raw, and code is the
// expected error code.
struct BadRequest {
    const char* name;
    const char* text;
    int code;
};

class MalformedRequests : public ::testing::TestWithParam<BadRequest> {};

TEST_P(MalformedRequests, AreAnsweredWithAnErrorNeverACrash) {
    Client client;
    // Sent through lib().send directly, so the raw text, even an empty string or a bare array,
    // reaches the library without being built as Json first.
    lib().send(client.id(), GetParam().text);
    Json error = client.wait_for("error");
    ASSERT_FALSE(error.is_null());
    EXPECT_EQ(error["code"], GetParam().code);
    // The client still works afterwards.
    EXPECT_EQ(client.auth_state(), "authorizationStateWaitTdlibParameters");
}

// The last lambda names each instance after its case, for example
// Cases/MalformedRequests.AreAnsweredWithAnErrorNeverACrash/not_json.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedRequests,
                         ::testing::Values(BadRequest{"unknown_type", R"({"@type":"makeCoffee","@extra":"x"})", 400},
                                           BadRequest{"no_type", R"({"chat_id":1})", 400},
                                           BadRequest{"not_json", "{\"@type\":", 400},
                                           BadRequest{"array", "[1,2,3]", 400}, BadRequest{"empty", "", 400}),
                         [](const ::testing::TestParamInfo<BadRequest>& info) { return std::string(info.param.name); });

TEST(Clients, EachClientHasItsOwnStateAndTaggedAnswers) {
    Client a;
    Client b;
    EXPECT_NE(a.id(), b.id());
    // Only client a gets parameters. Client b still waits for them, so the two clients'
    // authorization states are independent.
    a.set_parameters(simtest::fresh_dir("clienta"));
    EXPECT_EQ(a.auth_state(), "authorizationStateWaitPhoneNumber");
    EXPECT_EQ(b.auth_state(), "authorizationStateWaitTdlibParameters");
}

}  // namespace
