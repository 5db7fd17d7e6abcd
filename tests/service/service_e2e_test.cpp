// corvid-service with the real wirehost and the simulated ZUVov library in a package tree
// of its own: command datagrams start the backend as the service's child, the login runs
// through datagrams, and messages that arrive while the interface is not in front give one
// Hub summary.
#include <chrono>
#include <csignal>
#include <set>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>

#include "common/marker_file.h"
#include "support/service_harness.h"
#include "support/wait_until.h"

namespace {

using H = ServiceHarness;

constexpr long long kMayaChat = 1001;  // private chat with Maya Patel in the demo account

std::vector<nlohmann::json> events_of(const H &h, const std::string &type) {
    std::vector<nlohmann::json> out;
    std::istringstream in(H::read(h.dataFile("backend_events.jsonl")));
    std::string line;
    while (std::getline(in, line)) {
        nlohmann::json e = nlohmann::json::parse(line, nullptr, false);
        if (e.is_object() && e.value("type", "") == type) out.push_back(e);
    }
    return out;
}

bool has_auth_state(const H &h, const std::string &state) {
    for (const auto &e : events_of(h, "auth_state"))
        if (e.value("state", "") == state) return true;
    return false;
}

class ServiceWithSim : public ::testing::Test {
protected:
    H h{H::Backend::Real};
    int controlSeq = 0;

    std::string controlDir() const { return h.dataFile("sim-control"); }

    void startService(const std::string &scenario = "demo") {
        ::mkdir(controlDir().c_str(), 0700);
        // The service hands its own environment to the backend, under its own settings.
        h.start({"TG_API_ID=12345", "TG_API_HASH=0123456789abcdef0123456789abcdef", "ZUVOV_SIM_CONTROL=" + controlDir(),
                 "ZUVOV_SIM_SCENARIO=" + scenario});
    }

    void control(const std::string &jsonLine) {
        const std::string tmp = controlDir() + "/cmd" + std::to_string(++controlSeq) + ".tmp";
        std::ofstream(tmp) << jsonLine << "\n";
        ::rename(tmp.c_str(), (tmp.substr(0, tmp.size() - 4) + ".json").c_str());
    }

    void login() {
        h.sendCommands("ping");
        ASSERT_TRUE(wait_until([&] { return has_auth_state(h, "WaitPhoneNumber"); })) << h.serviceLog();
        h.sendCommands("phone +1 555 0100");
        ASSERT_TRUE(wait_until([&] { return has_auth_state(h, "WaitCode"); })) << h.serviceLog();
        h.sendCommands("code 12345");
        ASSERT_TRUE(wait_until([&] { return has_auth_state(h, "Ready"); })) << h.serviceLog();
    }

    // Two messages from Maya arrive within one coalescing window.
    void twoIncomingMessages() {
        const size_t before = events_of(h, "chat_last_message").size();
        control("{\"cmd\":\"incoming_message\",\"chat_id\":" + std::to_string(kMayaChat) +
                ",\"text\":\"Lunch at one?\"}");
        control("{\"cmd\":\"incoming_message\",\"chat_id\":" + std::to_string(kMayaChat) +
                ",\"text\":\"Bring the\\nmaps\"}");
        ASSERT_TRUE(wait_until([&] { return events_of(h, "chat_last_message").size() >= before + 2; }))
            << H::read(h.dataFile("backend_events.jsonl"));
    }

    // The interface's first request: the chat list, which also tells the backend which chats
    // are muted, so it decides each new message at once.
    void loadChatList() {
        h.sendCommands("chats");
        ASSERT_TRUE(wait_until([&] {
            for (const auto &e : events_of(h, "chat"))
                if (e.value("id", 0LL) == kMayaChat) return true;
            return false;
        })) << H::read(h.dataFile("backend_events.jsonl"));
    }
};

TEST_F(ServiceWithSim, PingStartsRealBackendAsChildAndItsEventsReachTheFile) {
    startService();
    h.sendCommands("ping");
    ASSERT_TRUE(wait_until([&] { return !h.processesOf("wirehost").empty(); })) << h.serviceLog();
    const pid_t backend = h.processesOf("wirehost").front();
    EXPECT_EQ(H::parentOf(backend), h.servicePid);
    ASSERT_TRUE(wait_until([&] { return has_auth_state(h, "WaitPhoneNumber"); })) << h.serviceLog();
    // The backend's output goes to the service's files, not to the terminal.
    EXPECT_NE(H::read(h.dataFile("wirehost_service.out")).find("AUTH_STATE WaitPhoneNumber"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(h.dataFile("zuvov-db").c_str(), &st), 0) << "database folder the service gives";
    const std::string err = H::read(h.dataFile("wirehost_service.err")) + H::read(h.dataFile("zuvov.log"));
    EXPECT_EQ(err.find("0123456789abcdef0123456789abcdef"), std::string::npos) << "API hash in a log";
}

TEST_F(ServiceWithSim, LoginThroughDatagramsThenTwoMessagesGiveOneSummary) {
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    startService();
    login();
    EXPECT_EQ(H::read(h.dataFile("wirehost_service.err")).find("5550100"), std::string::npos) << "phone in a log";
    loadChatList();
    twoIncomingMessages();
    ASSERT_TRUE(wait_until([&] { return events_of(h, "hub_notify_message").size() == 2; }))
        << H::read(h.dataFile("backend_events.jsonl"));
    ASSERT_TRUE(wait_until([&] { return h.hub().find("nimbo_hub_summary") != std::string::npos; }))
        << h.serviceLog() << H::read(h.dataFile("backend_events.jsonl"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // past two more coalescing windows
    EXPECT_EQ(H::count(h.trace(), "\"kind\":\"notification_post\""), 1) << h.trace();
    const nlohmann::json hub = nlohmann::json::parse(h.hub(), nullptr, false);
    ASSERT_TRUE(hub.is_object());
    const nlohmann::json &entry = hub["nimbo_hub_summary"];
    EXPECT_EQ(entry["title"], "Skylark");
    // The count comes from the chat's unread counts: Maya's chat already had 2 unread messages,
    // which arrived before the service was there and do not count.
    EXPECT_EQ(entry["body"], "2 new messages from 1 chat\nMaya Patel: Bring the maps\nMaya Patel: Lunch at one?")
        << h.serviceLog();
    EXPECT_EQ(entry["invoke"]["target"], "com.nimbo.corvid");
    EXPECT_EQ(entry["invoke"]["action"], "bb.action.START");
    EXPECT_EQ(entry["invoke"]["uri"], "corvid://hub?screen=chats");
    const std::string open = H::read(h.dataFile("hub_open.env"));
    EXPECT_EQ(open.rfind("HUB_OPEN=chats\nHUB_TS_MS=", 0), 0u) << open;
    EXPECT_NE(open.find("\nHUB_REASON=summary\n"), std::string::npos) << open;
}

// The Hub's lines are cut at 180 UTF-16 units, and only between characters as a reader sees
// them: a family emoji (four persons joined by ZWJ) or a flag (two regional indicators) that
// the cut would split goes out whole, and the line ends in "…" before it.
TEST_F(ServiceWithSim, AHubLineCutAtAFamilyEmojiOrAFlagLeavesItOutWhole) {
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    startService();
    login();
    loadChatList();
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    // "Maya Patel: " is 12 units: the family takes units 175 to 185, the flag 178 to 181.
    const std::string familyText = std::string(163, 'a') + family + " tail";
    const std::string flagText = std::string(166, 'b') + flag + " tail";
    const size_t before = events_of(h, "chat_last_message").size();
    for (const std::string &text : {familyText, flagText})
        control(nlohmann::json{{"cmd", "incoming_message"}, {"chat_id", kMayaChat}, {"text", text}}.dump());
    ASSERT_TRUE(wait_until([&] { return events_of(h, "chat_last_message").size() >= before + 2; }))
        << H::read(h.dataFile("backend_events.jsonl"));
    const std::string expected = "2 new messages from 1 chat\nMaya Patel: " + std::string(166, 'b') +
                                 "\xE2\x80\xA6\nMaya Patel: " + std::string(163, 'a') + "\xE2\x80\xA6";
    std::string body;
    ASSERT_TRUE(wait_until(
        [&] {
            const nlohmann::json hub = nlohmann::json::parse(h.hub(), nullptr, false);
            if (!hub.is_object() || !hub.contains("nimbo_hub_summary")) return false;
            body = hub["nimbo_hub_summary"].value("body", "");
            return body == expected;
        },
        20000))
        << body << "\n"
        << h.serviceLog();
    // And the lines are whole UTF-8, which a lone surrogate would not be.
    EXPECT_EQ(body.find("\xEF\xBF\xBD"), std::string::npos);
}

TEST_F(ServiceWithSim, NoSummaryWhileInterfaceIsInFront) {
    startService();
    login();
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms());
    loadChatList();
    twoIncomingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // three coalescing windows
    EXPECT_EQ(H::count(h.trace(), "\"kind\":\"notification_post\""), 0) << h.trace();
    EXPECT_EQ(h.hub().find("nimbo_hub_summary"), std::string::npos);
    EXPECT_FALSE(std::ifstream(h.dataFile("hub_open.env")).good());
}

// An account of many private chats (ids 2001 and up), followed by a supergroup the user has
// left, so most chats lie beyond the interface's first 60.
std::string many_chats_scenario(const H &h, int privateChats) {
    nlohmann::json users = nlohmann::json::array(), chats = nlohmann::json::array();
    for (int i = 0; i < privateChats; ++i) {
        const int id = 2001 + i;
        users.push_back({{"id", id}, {"first_name", "Peer"}, {"last_name", std::to_string(id)}});
        chats.push_back({{"type", "private"}, {"user_id", id}, {"history", {{"count", 2}}}});
    }
    chats.push_back({{"type", "supergroup"},
                     {"group_id", 902},
                     {"title", "Left Group"},
                     {"status", "left"},
                     {"members", {2001}},
                     {"history", {{"count", 2}}}});
    nlohmann::json scenario = {{"account", {{"user_id", 1000}, {"code", "12345"}}},
                               {"end_date", 1717200000},
                               {"phrases", {"Hello"}},
                               {"users", users},
                               {"chats", chats}};
    const std::string path = h.tree.file("many_chats.json");
    std::ofstream(path) << scenario.dump();
    return path;
}

constexpr long long kLeftGroup = -1000000000902LL;

class HubSummaryBeyondLoadedChats : public ServiceWithSim {
protected:
    // Logged in, the first 60 chats loaded as the interface does; the interface is not in front.
    void startWith(int privateChats) {
        corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
        startService(many_chats_scenario(h, privateChats));
        login();
        h.sendCommands("chats 60");
        ASSERT_TRUE(wait_until([&] { return !events_of(h, "chats_end").empty(); })) << h.serviceLog();
        for (const auto &e : events_of(h, "chat")) loaded.insert(e.value("id", 0LL));
        ASSERT_EQ(loaded.size(), 60u);
    }

    std::string summary() const {
        const nlohmann::json hub = nlohmann::json::parse(h.hub(), nullptr, false);
        if (!hub.is_object() || !hub.contains("nimbo_hub_summary")) return "";
        return hub["nimbo_hub_summary"].value("body", "");
    }

    // The summary comes to `header` (its later posts carry the totals so far).
    ::testing::AssertionResult summaryReaches(const std::string &header) const {
        if (wait_until([&] { return summary().rfind(header + "\n", 0) == 0; }, 30000))
            return ::testing::AssertionSuccess();
        std::string notices;
        for (const char *type : {"hub_notify_message", "chat_unread", "chat_notify"})
            for (const auto &e : events_of(h, type)) notices += e.dump() + "\n";
        return ::testing::AssertionFailure() << "summary: " << summary() << "\nlog: " << h.serviceLog() << notices
                                             << H::read(h.dataFile("wirehost_service.err")).substr(0, 20000);
    }

    // Three messages into each of three private chats that were not loaded, and one into the
    // group the user has left (also not loaded): 9 new messages from 3 chats, every line there,
    // and no notice for the left group.
    void threeIntoEachOfThree(const std::string &tag) {
        std::vector<long long> chats;
        for (long long id = 2001; chats.size() < 3; ++id)
            if (!loaded.count(id)) chats.push_back(id);
        ASSERT_FALSE(loaded.count(kLeftGroup));
        std::vector<std::string> texts;
        for (int round = 1; round <= 3; ++round)
            for (long long chat : chats) {
                texts.push_back(tag + " " + std::to_string(chat) + " #" + std::to_string(round));
                control("{\"cmd\":\"incoming_message\",\"chat_id\":" + std::to_string(chat) +
                        ",\"sender_user_id\":" + std::to_string(chat) + ",\"text\":\"" + texts.back() + "\"}");
            }
        control("{\"cmd\":\"incoming_message\",\"chat_id\":" + std::to_string(kLeftGroup) +
                ",\"sender_user_id\":2001,\"text\":\"" + tag + " left\"}");
        ASSERT_TRUE(summaryReaches("9 new messages from 3 chats"));
        const std::string body = summary();
        EXPECT_EQ(H::count(body, "\n"), 9) << body;
        for (const std::string &text : texts) EXPECT_NE(body.find(text), std::string::npos) << text << "\n" << body;
        EXPECT_EQ(body.find(tag + " left"), std::string::npos) << body;
        ASSERT_TRUE(wait_until([&] {
            for (const auto &e : events_of(h, "chat_unread"))
                if (e.value("chat_id", 0LL) == kLeftGroup) return true;
            return false;
        })) << "the left group's message never came";
        for (const auto &e : events_of(h, "hub_notify_message"))
            EXPECT_NE(e.value("chat_id", 0LL), kLeftGroup) << "a notice for the left group: " << e.dump();
    }

    std::set<long long> loaded;
};

TEST_F(HubSummaryBeyondLoadedChats, EveryMessageCountsOnceWithItsLine) {
    startWith(100);
    threeIntoEachOfThree("first");
}

TEST_F(HubSummaryBeyondLoadedChats, TheSameAfterTheServiceRestartedACrashedBackend) {
    startWith(100);
    const std::vector<pid_t> before = h.processesOf("wirehost");
    ASSERT_EQ(before.size(), 1u);
    ::kill(before.front(), SIGKILL);
    ASSERT_TRUE(wait_until([&] {
        const auto now = h.processesOf("wirehost");
        return now.size() == 1 && now.front() != before.front() && has_auth_state(h, "Ready");
    })) << h.serviceLog();
    threeIntoEachOfThree("after");
}

TEST_F(HubSummaryBeyondLoadedChats, ABurstIntoFiveHundredChatsCountsEachMessage) {
    startWith(560);
    nlohmann::json chats = nlohmann::json::array();
    for (long long id = 2001; chats.size() < 500; ++id)
        if (!loaded.count(id)) chats.push_back(id);
    control("{\"cmd\":\"incoming_burst\",\"count\":1000,\"chats\":" + chats.dump() + ",\"text\":\"burst\"}");
    ASSERT_TRUE(summaryReaches("1000 new messages from 500 chats"));
    EXPECT_EQ(H::count(summary(), "\n"), 15) << summary();
}

}  // namespace
