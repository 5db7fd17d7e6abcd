// corvid-service as a whole, with the stand-in backend: what it sets up at start (platform
// services, the online state, the relay settings), the stack limit its backend runs under, the
// lines it logs for call updates, and the count of its Hub summary.
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <filesystem>
#include <string>

#include "common/marker_file.h"
#include "support/service_harness.h"
#include "support/wait_until.h"

namespace {

using H = ServiceHarness;

pid_t backend_pid(const std::string &log) {
    size_t pos = log.rfind("start pid=");
    return pos == std::string::npos ? -1 : std::stoi(log.substr(pos + 10));
}

// The soft "Max stack size" of a process in bytes (-1: unlimited, 0: not found).
long long stack_soft_limit(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Max stack size", 0) != 0) continue;
        std::istringstream fields(line.substr(std::string("Max stack size").size()));
        std::string soft;
        fields >> soft;
        return soft == "unlimited" ? -1 : std::stoll(soft);
    }
    return 0;
}

// The states the service logged ("net isOnline=<0|1>"), in order.
std::string logged_states(const std::string &log) {
    std::string states;
    const std::regex line("service: net isOnline=([01])\n");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        states += (*it)[1].str();
    return states;
}

TEST(ServiceStart, PlatformServicesAndTheOnlineStateAreLogged) {
    const struct {
        const char *setting;  // CORVID_SERVICE_ONLINE; nullptr: unset
        char pinned;          // the state every line shows; 0: the host's, whatever it is
    } cases[] = {{nullptr, 0}, {"0", '0'}, {"1", '1'}, {"yes", 0}};
    for (const auto &c : cases) {
        H h;
        std::vector<std::string> env;
        if (c.setting) env.push_back(std::string("CORVID_SERVICE_ONLINE=") + c.setting);
        h.start(env);
        const std::string log = h.serviceLog();
        EXPECT_NE(log.find("service: starting\nservice: bps_initialize err=0\n"), std::string::npos) << log;
        // The state at the start comes before the mode's first line; the manager may report
        // again once its first look at the links is done.
        EXPECT_LT(log.find("service: net isOnline="), log.find("service: cmd socket listening")) << log;
        const std::string states = logged_states(log);
        ASSERT_FALSE(states.empty()) << log;
        if (c.pinned) {
            EXPECT_EQ(states, std::string(states.size(), c.pinned)) << log;
        }
    }
}

TEST(ServiceStart, RelaySettingsAreReadFromTheDataFolderOnly) {
    H h;
    // Files any program on the device could write name a relay; the service must not use them.
    for (const char *folder : {"accounts/1000/shared/misc/larkfield", "accounts/1000/shared/misc"}) {
        std::filesystem::create_directories(h.deviceFile(folder));
        std::ofstream(h.deviceFile(std::string(folder) + "/herald_proxy.env"))
            << "HERALD_POLL_URL=http://127.0.0.1:9/poll\n";
    }
    h.start();  // returns once the command socket listens: backend mode
    const std::string log = h.serviceLog();
    EXPECT_NE(log.find("service: herald try=" + h.dataFile("herald_proxy.env") + " exists=0\n"), std::string::npos)
        << log;
    EXPECT_EQ(H::count(log, "herald try="), 1) << log;
    EXPECT_NE(log.find("service: herald disabled (missing HERALD_POLL_URL)\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("herald mode enabled"), std::string::npos) << log;
}

TEST(ServiceBackend, RunsUnderTheStackLimitOfItsSettings) {
    const struct {
        const char *setting;  // WIREHOST_STACK_KB; nullptr: unset
        long long kb;
    } cases[] = {{nullptr, 192}, {"64", 128}, {"512", 512}, {"abc", 192}};
    for (const auto &c : cases) {
        H h;
        std::vector<std::string> env;
        if (c.setting) env.push_back(std::string("WIREHOST_STACK_KB=") + c.setting);
        h.start(env);
        h.sendCommands("state");
        ASSERT_TRUE(wait_until([&] { return h.backendLog().find("line state") != std::string::npos; }))
            << h.serviceLog();
        const pid_t backend = backend_pid(h.backendLog());
        ASSERT_GT(backend, 0);
        EXPECT_EQ(stack_soft_limit(backend), c.kb * 1024) << (c.setting ? c.setting : "(unset)");
        EXPECT_NE(h.serviceLog().find("stackmax=" + std::to_string(c.kb) + "KB\n"), std::string::npos)
            << h.serviceLog();
        EXPECT_EQ(h.serviceLog().find("stack limit not applied"), std::string::npos) << h.serviceLog();
    }
}

TEST(ServiceEvents, EachCallUpdateIsLoggedWithTheInterfacesPresence) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start();
    const std::string longMessage = std::string(150, 'a') + std::string(150, 'b');
    h.appendEvents(
        "{\"type\":\"call_update\",\"call_id\":7,\"user_id\":1005,\"chat_id\":1005,\"outgoing\":false,"
        "\"state\":\"callStateReady\"}\n"
        "{\"type\":\"call_update\",\"call_id\":8,\"user_id\":1006,\"outgoing\":true,\"state\":\" callStateError \","
        "\"code\":400,\"message\":\" " +
        longMessage + "\"}\n");
    const std::string ready =
        "service: call_update call_id=7 chat_id=1005 user_id=1005 outgoing=0 state=callStateReady ui_active=0\n";
    const std::string error =
        "service: call_update call_id=8 chat_id=0 user_id=1006 outgoing=1 state=callStateError ui_active=0 code=400 "
        "msg=" +
        longMessage.substr(0, 200) + "\n";
    ASSERT_TRUE(wait_until([&] { return h.serviceLog().find(error) != std::string::npos; })) << h.serviceLog();
    EXPECT_LT(h.serviceLog().find(ready), h.serviceLog().find(error)) << h.serviceLog();

    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms());
    h.appendEvents(
        "{\"type\":\"call_update\",\"call_id\":7,\"user_id\":1005,\"chat_id\":1005,\"outgoing\":false,"
        "\"state\":\"callStateDiscarded\",\"code\":0,\"message\":\"  \"}\n");
    EXPECT_TRUE(wait_until([&] {
        return h.serviceLog().find(
                   "service: call_update call_id=7 chat_id=1005 user_id=1005 outgoing=0 "
                   "state=callStateDiscarded ui_active=1\n") != std::string::npos;
    })) << h.serviceLog();
}

std::string hub_message(long long chat, const std::string &title, const std::string &text) {
    return "{\"type\":\"hub_notify_message\",\"chat_id\":" + std::to_string(chat) +
           ",\"message_id\":1048576,\"date\":1700000000,\"chat_title\":\"" + title + "\",\"text\":\"" + text + "\"}\n";
}

std::string unread(long long chat, int count) {
    return "{\"type\":\"chat_unread\",\"chat_id\":" + std::to_string(chat) +
           ",\"unread_count\":" + std::to_string(count) + "}\n";
}

TEST(ServiceSummary, ThreeMessagesIntoChatsWithUnreadMessagesCountThree) {
    H h;
    corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
    h.start();
    constexpr long long kGroup = -1000000000601, kLiam = 1002, kMaria = 1007;
    // The counts the chats stood at, then one message each: the group's (muted, no Hub line)
    // only raises its count.
    h.appendEvents(unread(kGroup, 31) + unread(kLiam, 0) + unread(kMaria, 5) + hub_message(kLiam, "Liam", "hello") +
                   unread(kLiam, 1) + hub_message(kMaria, "Maria", "hi there") + unread(kMaria, 6) +
                   unread(kGroup, 32));
    ASSERT_TRUE(wait_until([&] { return h.hub().find("nimbo_hub_summary") != std::string::npos; })) << h.serviceLog();
    const nlohmann::json hub = nlohmann::json::parse(h.hub(), nullptr, false);
    ASSERT_TRUE(hub.is_object()) << h.hub();
    EXPECT_EQ(hub["nimbo_hub_summary"]["body"], "3 new messages from 3 chats\nMaria: hi there\nLiam: hello");
}

}  // namespace
