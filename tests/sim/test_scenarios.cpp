// The scenarios that tests and benchmarks rely on beyond the demo's general shape: the bench
// account's long chat, paged to its first message, and replies whose targets lie pages back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

constexpr int64_t kStep = int64_t{1} << 20;
constexpr int64_t kCorvidDev = -1000000000601;
constexpr int64_t kLongHistory = -1000000000701;

// Logs a fresh client in on the scenario named `scenario` ("" = the built-in demo).
class ScenarioAccount : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("ZUVOV_SIM_SCENARIO"); }
    void login(const char* scenario, const std::string& dir) {
        if (*scenario)
            setenv("ZUVOV_SIM_SCENARIO", scenario, 1);
        else
            unsetenv("ZUVOV_SIM_SCENARIO");
        client_ = std::make_unique<Client>();
        client_->login(simtest::fresh_dir(dir));
    }
    // Every message of a chat, newest first, in pages of 100 as a client pages it.
    std::vector<Json> whole_history(int64_t chat) {
        std::vector<Json> all;
        for (int64_t from = 0;;) {
            Json page = client_->request({{"@type", "getChatHistory"},
                                          {"chat_id", chat},
                                          {"from_message_id", from},
                                          {"offset", 0},
                                          {"limit", 100},
                                          {"only_local", false}});
            EXPECT_EQ(page["@type"], "messages") << page.dump();
            size_t fresh = 0;
            for (const auto& m : page["messages"]) {
                if (from != 0 && m["id"] == from) continue;
                ++fresh;
                all.push_back(m);
            }
            if (fresh == 0) break;
            from = all.back()["id"];
        }
        return all;
    }
    std::unique_ptr<Client> client_;
};

int64_t reply_target(const Json& m) { return m["reply_to"].is_null() ? 0 : m["reply_to"]["message_id"].get<int64_t>(); }

TEST_F(ScenarioAccount, BenchChatHoldsFiveThousandMessagesOfEveryKind) {
    login("bench", "bench_scenario");
    Json chat = client_->request({{"@type", "getChat"}, {"chat_id", kLongHistory}});
    ASSERT_EQ(chat["@type"], "chat") << chat.dump();
    EXPECT_EQ(chat["title"], "Long History");

    const std::vector<Json> all = whole_history(kLongHistory);
    ASSERT_EQ(all.size(), 5000u);
    std::set<std::string> kinds;
    int replies = 0, forwards = 0, reactions = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const Json& m = all[i];
        EXPECT_EQ(m["id"].get<int64_t>(), static_cast<int64_t>(5000 - i) * kStep) << "position " << i;
        kinds.insert(m["content"]["@type"].get<std::string>());
        replies += reply_target(m) != 0;
        forwards += !m["forward_info"].is_null();
        reactions += !m["interaction_info"].is_null() && !m["interaction_info"]["reactions"].is_null();
    }
    for (const char* kind : {"messageText", "messagePhoto", "messageVideo", "messageVoiceNote", "messageVideoNote",
                             "messageDocument", "messageAudio"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    // The demo group's rhythm: a reply every 6th, a forward every 41st, reactions every 4th message.
    EXPECT_GT(replies, 700);
    EXPECT_GT(forwards, 100);
    EXPECT_GT(reactions, 1000);
    // The two far replies reach 4,900 and 2,460 messages back.
    EXPECT_EQ(reply_target(all[1]), 101 * kStep);
    EXPECT_EQ(reply_target(all[39]), 2501 * kStep);
}

TEST_F(ScenarioAccount, DemoGroupHasAReplyToAMessagePagesBack) {
    login("", "far_reply");
    const std::vector<Json> all = whole_history(kCorvidDev);
    ASSERT_EQ(all.size(), 400u);
    // The third newest message answers the 151st: far beyond a first page of 30.
    EXPECT_EQ(all[2]["id"].get<int64_t>(), 398 * kStep);
    EXPECT_EQ(reply_target(all[2]), 151 * kStep);
    // The ordinary replies stay near their targets (at most 20 back).
    for (size_t i = 3; i < all.size(); ++i) {
        const int64_t target = reply_target(all[i]);
        if (target == 0) continue;
        EXPECT_LE(all[i]["id"].get<int64_t>() - target, 20 * kStep) << "position " << i;
    }
}

}  // namespace
