// corvid-service with the real wirehost and the simulated ZUVov library in a package tree
// of its own: command datagrams start the backend as the service's child, the login runs
// through datagrams, and messages that arrive while the interface is not in front give one
// Hub summary.
#include <chrono>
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

    void startService() {
        ::mkdir(controlDir().c_str(), 0700);
        // The service hands its own environment to the backend, under its own settings.
        h.start({"TG_API_ID=12345", "TG_API_HASH=0123456789abcdef0123456789abcdef", "ZUVOV_SIM_CONTROL=" + controlDir(),
                 "ZUVOV_SIM_SCENARIO=demo"});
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

}  // namespace
