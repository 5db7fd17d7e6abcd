// Proxy commands (argument table, secrets kept out of the log), their answers and
// errors, and the memory probe's sizes.
#include <gtest/gtest.h>

#include "dispatch.h"
#include "engine_capture.h"
#include "memtest.h"
#include "proxies.h"
#include "install_topics.h"
#include "topic_hooks.h"

namespace {

// SetUp installs the topic hooks. feed runs a JSON object through dispatch_td_object as though it
// came from the library. cap records the statuses, requests, events and log lines that result.
class Proxies : public ::testing::Test {
protected:
    void SetUp() override { install_topic_hooks(hooks); }
    void feed(const std::string& json) { dispatch_td_object(cap.st, hooks, json); }
    TopicHooks hooks;
    EngineCapture cap;
};

// A 34-character hex secret. The log check below expects it reported as hex:34, and its bytes must
// never appear in the log.
const std::string kSecret = "dd00112233445566778899aabbccddeeff";

// An optional leading number is the sequence number, and pingProxy is tagged proxyPing:<seq>.
// Without one, the counter supplies 1 to the first line. Secret tokens after the port are joined
// with '+', so "7gAAAA 8 w==" becomes "7gAAAA+8+w==". Ports 0, 65536, 70000 and "http" are
// refused. So are a missing secret, a leading "0" or "srv", a tab in the host and a control byte
// in the secret.
TEST_F(Proxies, CandidateArguments) {
    struct Case {
        const char* args;
        const char* reply;
        const char* request;  // "" when nothing is sent
    } cases[] = {
        {"proxy.example.net 443 dd00112233445566778899aabbccddeeff", "OK proxy_test_mtproto",
         "{\"@type\":\"pingProxy\",\"proxy\":{\"@type\":\"proxy\",\"server\":\"proxy.example.net\",\"port\":443,"
         "\"type\":"
         "{\"@type\":\"proxyTypeMtproto\",\"secret\":\"dd00112233445566778899aabbccddeeff\"}},\"@extra\":\"proxyPing:"
         "1\"}"},
        {"17 p.example 1 7gAAAA 8 w==", "OK proxy_test_mtproto",
         "{\"@type\":\"pingProxy\",\"proxy\":{\"@type\":\"proxy\",\"server\":\"p.example\",\"port\":1,\"type\":"
         "{\"@type\":\"proxyTypeMtproto\",\"secret\":\"7gAAAA+8+w==\"}},\"@extra\":\"proxyPing:17\"}"},
        {"p.example 65535 ee11", "OK proxy_test_mtproto", "\"port\":65535,"},
        {"p.example 70000 ee11", "ERR bad_proxy_args", ""},
        {"p.example 0 ee11", "ERR bad_proxy_args", ""},
        {"p.example 65536 ee11", "ERR bad_proxy_args", ""},
        {"p.example http ee11", "ERR bad_proxy_args", ""},
        {"p.example 443", "ERR bad_proxy_args", ""},
        {"0 p.example 443 ee11", "ERR bad_proxy_args", ""},
        {"srv p.example 443 ee11", "ERR bad_proxy_args", ""},
        {"p.ex\tample 443 ee11", "ERR bad_proxy_args", ""},
        {"p.example 443 ee\x01"
         "11",
         "ERR bad_proxy_args", ""},
    };
    for (const auto& c : cases) {
        cap.clear();
        cmd_proxy_test_mtproto(cap.st, c.args);
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.args;
        // An empty request string means the command must send nothing at all.
        if (*c.request) {
            ASSERT_EQ(cap.requests().size(), 1u) << c.args;
            EXPECT_NE(cap.requests()[0].find(c.request), std::string::npos) << cap.requests()[0];
        } else {
            EXPECT_TRUE(cap.requests().empty()) << c.args;
        }
    }
    // Lines without a number advanced the counter, refused ones included.
    EXPECT_EQ(cap.st.proxies.seq_counter, 9);

    cap.clear();
    // With sequence number 5, the command sends addProxy with enable true, tagged proxyTry:5.
    cmd_proxy_try_mtproto(cap.st, "5 proxy.example.net 443 " + kSecret);
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>({"{\"@type\":\"addProxy\",\"proxy\":{\"@type\":\"proxy\",\"server\":"
                                        "\"proxy.example.net\",\"port\":443,\"type\":{\"@type\":\"proxyTypeMtproto\","
                                        "\"secret\":\"" +
                                        kSecret + "\"}},\"enable\":true,\"@extra\":\"proxyTry:5\"}"}));
    const auto log = cap.log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("SEND addProxy(mtproto) seq=5 server=proxy.example.net port=443 secret=hex:34 enable=1"),
              std::string::npos)
        << log.back();
    // No log line may contain the secret's bytes. Only its format and length are logged.
    for (const auto& line : log) EXPECT_EQ(line.find("00112233"), std::string::npos) << line;
}

// Outer whitespace is trimmed, the inner space becomes '+', and the tab, CR and LF are dropped.
// For labels, "ee00ff" is hex and odd-length "ee0" is raw. "-" and "_" give b64url, "+", "/" and
// "=" give b64, and "abc" is raw.
TEST_F(Proxies, SecretCleaningAndLabels) {
    EXPECT_EQ(clean_proxy_secret("  ab cd\tef\r\n "), "ab+cdef");
    struct Case {
        const char* secret;
        const char* label;
    } cases[] = {{"ee00ff", "hex"}, {"ee0", "raw"}, {"ab-c_d", "b64url"}, {"ab+c/d=", "b64"}, {"abc", "raw"}};
    for (const auto& c : cases) EXPECT_EQ(proxy_secret_format_label(c.secret), c.label) << c.secret;
}

// proxyGet reports the id, server and port of the enabled proxy. With none enabled, or an empty
// list, only enabled false and the count are reported. Each error is routed by its @extra prefix,
// and the seq is read back from the extra. A missing message leaves out the message member.
TEST_F(Proxies, StateAnswersAndErrors) {
    struct Case {
        const char* object;
        const char* event;
    } cases[] = {
        {"{\"@type\":\"addedProxies\",\"proxies\":[{\"@type\":\"addedProxy\",\"id\":1,\"last_used_date\":0,\"is_"
         "enabled\":false,"
         "\"proxy\":{\"@type\":\"proxy\",\"server\":\"a.example\",\"port\":1}},{\"@type\":\"addedProxy\",\"id\":2,"
         "\"last_used_date\":5,"
         "\"is_enabled\":true,\"proxy\":{\"@type\":\"proxy\",\"server\":\"b.example\",\"port\":443}},{\"@type\":"
         "\"addedProxy\",\"id\":3,"
         "\"is_enabled\":false,\"proxy\":{\"@type\":\"proxy\",\"server\":\"c.example\",\"port\":3}}],\"@extra\":"
         "\"proxyGet\"}",
         "{\"type\":\"proxy_state\",\"enabled\":true,\"count\":3,\"proxy_id\":2,\"server\":\"b.example\",\"port\":"
         "443}"},
        {"{\"@type\":\"addedProxies\",\"proxies\":[{\"@type\":\"addedProxy\",\"id\":1,\"is_enabled\":false,\"proxy\":{"
         "\"@type\":\"proxy\","
         "\"server\":\"a.example\",\"port\":1}}],\"@extra\":\"proxyGet\"}",
         "{\"type\":\"proxy_state\",\"enabled\":false,\"count\":1}"},
        {"{\"@type\":\"addedProxies\",\"proxies\":[],\"@extra\":\"proxyGet\"}",
         "{\"type\":\"proxy_state\",\"enabled\":false,\"count\":0}"},
        {"{\"@type\":\"error\",\"code\":500,\"message\":\"x\",\"@extra\":\"proxyGet\"}",
         "{\"type\":\"proxy_state_error\",\"code\":500,\"message\":\"x\"}"},
        {"{\"@type\":\"seconds\",\"seconds\":0.25,\"@extra\":\"proxyPing:4\"}",
         "{\"type\":\"proxy_test_ok\",\"seq\":4}"},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"Connection timed out\",\"@extra\":\"proxyPing:4\"}",
         "{\"type\":\"proxy_test_error\",\"seq\":4,\"code\":400,\"message\":\"Connection timed out\"}"},
        {"{\"@type\":\"addedProxy\",\"id\":9,\"last_used_date\":1,\"is_enabled\":true,\"proxy\":{\"@type\":\"proxy\"},"
         "\"@extra\":\"proxyTry:6\"}",
         "{\"type\":\"proxy_try_added\",\"seq\":6,\"proxy_id\":9}"},
        {"{\"@type\":\"error\",\"code\":400,\"@extra\":\"proxyTry:6\"}",
         "{\"type\":\"proxy_try_error\",\"seq\":6,\"code\":400}"},
    };
    for (const auto& c : cases) {
        cap.clear();
        feed(c.object);
        EXPECT_EQ(cap.events(), std::vector<std::string>({c.event})) << c.object;
    }
    cap.clear();
    // A 200-character error message is logged as its first 160 characters followed by "...".
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"" + std::string(200, 'm') + "\",\"@extra\":\"proxyPing:4\"}");
    EXPECT_NE(cap.log().back().find("msg=" + std::string(160, 'm') + "..."), std::string::npos);

    cap.clear();
    // Id 0 is refused with ERR bad_proxy_id and no request. Id 3 sends removeProxy tagged
    // proxyRemove:3.
    cmd_proxy_remove(cap.st, "0");
    cmd_proxy_remove(cap.st, "3");
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR bad_proxy_id", "OK proxy_remove"}));
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>({"{\"@type\":\"removeProxy\",\"proxy_id\":3,\"@extra\":\"proxyRemove:3\"}"}));
}

// A positive number gives one size. Empty, zero, negative and non-numeric input give the 7-size
// default list. Values above kMemtestMaxBytes, even past 32 bits, are clamped to it.
TEST(Memtest, SizesAreCapped) {
    EXPECT_EQ(memtest_sizes("1000000"), std::vector<std::uint32_t>({1000000}));
    EXPECT_EQ(memtest_sizes("").size(), 7u);
    EXPECT_EQ(memtest_sizes("0").size(), 7u);
    EXPECT_EQ(memtest_sizes("-5").size(), 7u);
    EXPECT_EQ(memtest_sizes("x").size(), 7u);
    EXPECT_EQ(memtest_sizes("4294967295"), std::vector<std::uint32_t>({kMemtestMaxBytes}));
    EXPECT_EQ(memtest_sizes("99999999999"), std::vector<std::uint32_t>({kMemtestMaxBytes}));

    EngineCapture cap;
    // A 100000-byte run must log one mmap probe and one malloc probe, then report MEMTEST_DONE.
    cmd_memtest(cap.st, "100000");
    EXPECT_EQ(cap.status(), std::vector<std::string>({"MEMTEST_DONE"}));
    const auto log = cap.log();
    int probes = 0;
    for (const auto& line : log) {
        // The two spaces after "mmap" are part of the logged text, and the match needs them.
        probes += line.find("MEMTEST mmap  size=100000 OK") != std::string::npos;
        probes += line.find("MEMTEST malloc size=100000 OK") != std::string::npos;
    }
    EXPECT_EQ(probes, 2);
}

}  // namespace
