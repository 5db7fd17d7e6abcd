// wirehost with the simulated ZUVov library, logged in: sending with its progress
// events, Hub decisions for injected incoming messages (unmuted, muted, the open
// chat of a running interface, hub mode), video notes probed from a real MP4 file,
// and the message actions; every request sent must pass the schema checker.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../backend/support/mp4_writer.h"
#include "json_text.h"
#include "process_harness.h"

namespace {

std::string b64(const std::string& s) { return base64_encode(s); }

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return out;
}

std::int64_t int_member(const std::string& line, const std::string& key) {
    std::size_t p = line.find("\"" + key + "\":");
    if (p == std::string::npos) return 0;
    return std::stoll(line.substr(p + key.size() + 3));
}

class LiveSim : public ::testing::Test {
protected:
    void start(bool hub = false) {
        if (sim_library().empty()) GTEST_SKIP() << "simulated ZUVov library not built";
        install_program(tree, sim_library());
        events = tree.data_dir() + "/backend_events.jsonl";
        requests = tree.data_dir() + "/requests.log";
        control = tree.data_dir() + "/control";
        mkdir(control.c_str(), 0700);
        ChildOptions opt;
        opt.env = base_env(tree);
        opt.env["BACKEND_EVENTS_FILE"] = events;
        opt.env["ZUVOV_SIM_REQUEST_LOG"] = requests;
        opt.env["ZUVOV_SIM_CONTROL"] = control;
        if (hub) opt.env["WIREHOST_MODE"] = "hub";
        opt.close_stdin = false;
        child = start_wirehost(tree, opt);
        std::string seen;
        ASSERT_TRUE(wait_for_stdout(child, "AUTH_STATE WaitPhoneNumber", seen)) << seen;
        send("phone +15550001000");
        send("code 12345");
        ASSERT_TRUE(wait_for_stdout(child, "AUTH_STATE Ready", seen)) << seen;
        started = true;
    }
    void TearDown() override {
        if (!started) return;
        send("quit");
        RunResult r = finish_child(child);
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    void send(const std::string& line) {
        std::string l = line + "\n";
        ASSERT_EQ(write(child.stdin_fd, l.data(), l.size()), static_cast<ssize_t>(l.size()));
    }
    void inject(const std::string& json_line) {
        static int n = 0;
        const std::string tmp = control + "/.cmd" + std::to_string(n);
        const std::string path = control + "/cmd" + std::to_string(100 + n++) + ".json";
        std::ofstream(tmp) << json_line << "\n";
        rename(tmp.c_str(), path.c_str());
    }
    // Waits until an event line contains every part; returns it ("" on time-out).
    std::string wait_event(const std::vector<std::string>& parts, int max_ms = 8000) {
        for (int waited = 0; waited <= max_ms; waited += 20) {
            for (const auto& line : lines_of(read_file(events))) {
                bool all = true;
                for (const auto& p : parts) all = all && line.find(p) != std::string::npos;
                if (all) return line;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }
    std::size_t index_of(const std::string& line) {
        auto all = lines_of(read_file(events));
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i] == line) return i;
        return static_cast<std::size_t>(-1);
    }
    void expect_requests_pass_schema() { EXPECT_EQ(check_request_log(requests), ""); }

    TempTree tree;
    RunningChild child;
    bool started = false;
    std::string events, requests, control;
};

TEST_F(LiveSim, SendReportsPendingAnswerAckAndSuccessInOrderThenAnInjectedFailure) {
    start();
    send("send64 1001 aGVsbG8=");
    const std::string done = wait_event({"\"type\":\"message_send_succeeded\",\"chat_id\":1001"});
    ASSERT_FALSE(done.empty()) << read_file(events);
    const std::string pending = wait_event(
        {"\"type\":\"message_new\",\"chat_id\":1001", "\"sending_state\":\"pending\"", "\"text\":\"hello\""});
    const std::string ok = wait_event({"\"type\":\"send_ok\",\"chat_id\":1001,\"message_id\":"});
    const std::string acked = wait_event({"\"type\":\"message_send_acked\",\"chat_id\":1001"});
    ASSERT_FALSE(pending.empty() || ok.empty() || acked.empty()) << read_file(events);
    EXPECT_LT(index_of(pending), index_of(ok));
    EXPECT_LT(index_of(ok), index_of(acked));
    EXPECT_LT(index_of(acked), index_of(done));
    const std::int64_t temp_id = int_member(ok, "message_id");
    EXPECT_EQ(int_member(done, "old_id"), temp_id);
    EXPECT_NE(int_member(done, "new_id"), temp_id);

    inject(
        "{\"cmd\":\"fault\",\"request\":\"sendMessage\",\"times\":1,\"send_fail\":{\"@type\":\"error\",\"code\":400,"
        "\"message\":\"PEER_FLOOD\"}}");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    send("send64 1001 " + b64("second"));
    EXPECT_FALSE(wait_event({"\"type\":\"message_send_failed\",\"chat_id\":1001", "\"error\":\"PEER_FLOOD\""}).empty())
        << read_file(events);
    expect_requests_pass_schema();
}

TEST_F(LiveSim, HubNotifiesUnmutedChatsButNotMutedOrTheOpenChatOfARunningInterface) {
    start();
    send("open 1002");
    ASSERT_FALSE(wait_event({"\"type\":\"history_end\",\"chat_id\":1002"}).empty());
    std::ofstream(tree.data_dir() + "/ui_running.txt") << "1";
    inject("{\"cmd\":\"incoming_message\",\"chat_id\":1003,\"text\":\"muted chat\"}");
    inject("{\"cmd\":\"incoming_message\",\"chat_id\":1002,\"text\":\"open chat\"}");
    inject("{\"cmd\":\"incoming_message\",\"chat_id\":1001,\"text\":\"for the hub\"}");
    const std::string hub = wait_event({"\"type\":\"hub_notify_message\",\"chat_id\":1001"});
    ASSERT_FALSE(hub.empty()) << read_file(events);
    EXPECT_NE(hub.find("\"chat_title\":\"Maya Patel\""), std::string::npos) << hub;
    EXPECT_NE(hub.find("\"sender_name\":\"Maya Patel\""), std::string::npos) << hub;
    EXPECT_NE(hub.find("\"text\":\"for the hub\""), std::string::npos) << hub;
    const std::string incoming = wait_event({"\"type\":\"message_new\",\"chat_id\":1001", "for the hub"});
    EXPECT_LT(index_of(incoming), index_of(hub));
    EXPECT_FALSE(wait_event({"\"type\":\"message_new\",\"chat_id\":1003", "muted chat"}).empty());
    EXPECT_FALSE(wait_event({"\"type\":\"message_new\",\"chat_id\":1002", "open chat"}).empty());
    const std::string all = read_file(events);
    EXPECT_EQ(all.find("\"type\":\"hub_notify_message\",\"chat_id\":1003"), std::string::npos) << all;
    EXPECT_EQ(all.find("\"type\":\"hub_notify_message\",\"chat_id\":1002"), std::string::npos) << all;
}

TEST_F(LiveSim, HubModeWritesOnlyTheFilteredEventTypes) {
    start(true);
    inject("{\"cmd\":\"incoming_message\",\"chat_id\":1001,\"text\":\"in hub mode\"}");
    ASSERT_FALSE(wait_event({"\"type\":\"hub_notify_message\",\"chat_id\":1001", "in hub mode"}).empty())
        << read_file(events);
    for (const auto& line : lines_of(read_file(events))) {
        bool allowed = false;
        for (const char* t :
             {"auth_state", "chat_unread", "call_update", "hub_notify_message", "td_error", "backend_fatal"})
            allowed = allowed || line.find(std::string("{\"type\":\"") + t + "\"") == 0;
        EXPECT_TRUE(allowed) << line;
    }
}

TEST_F(LiveSim, VideoNotesCarryTheProbedValuesOrTheDefaults) {
    start();
    const std::string good = tree.root + "/note.mp4", broken = tree.root + "/broken.mp4";
    std::ofstream(good, std::ios::binary) << mp4w::movie({mp4w::trak("vide", 320, 240, 1000, 9600)});
    std::ofstream(broken, std::ios::binary) << mp4w::box("ftyp", "isom") + mp4w::box("moov", "", 1u << 20);
    send("sendvideonote64 1001 " + b64(good));
    send("sendvideonote64 1001 " + b64(broken));
    std::string sent;
    for (int i = 0; i < 300; ++i) {
        sent = read_file(requests);
        if (sent.find("broken.mp4") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(sent.find("note.mp4\"},\"thumbnail\":null,\"duration\":10,\"length\":240,"), std::string::npos) << sent;
    EXPECT_NE(sent.find("broken.mp4\"},\"thumbnail\":null,\"duration\":0,\"length\":360,"), std::string::npos) << sent;
    expect_requests_pass_schema();
}

TEST_F(LiveSim, MessageActionsProduceTheirEvents) {
    start();
    send("send64 1001 " + b64("act on me"));
    const std::string done = wait_event({"\"type\":\"message_send_succeeded\",\"chat_id\":1001"});
    ASSERT_FALSE(done.empty()) << read_file(events);
    const std::string id = std::to_string(int_member(done, "new_id"));
    send("props 1001 " + id);
    send("preview 1001 " + id);
    send("pin 1001 " + id);
    send("react 1001 " + id + " \xF0\x9F\x91\x8D");
    send("forward 1002 1001 " + id);
    EXPECT_FALSE(wait_event({"\"type\":\"message_properties\",\"chat_id\":1001,\"id\":" + id, "\"can_be_edited\":true"})
                     .empty());
    EXPECT_FALSE(wait_event({"\"type\":\"message_preview\",\"chat_id\":1001,\"id\":" + id, "act on me"}).empty());
    EXPECT_FALSE(wait_event({"\"type\":\"pin_ok\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(wait_event({"\"type\":\"pinned_message\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(wait_event({"\"type\":\"reaction_ok\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(
        wait_event({"\"type\":\"message_reactions\",\"chat_id\":1001,\"id\":" + id, "\"chosen\":true"}).empty());
    EXPECT_FALSE(wait_event({"\"type\":\"message_new\",\"chat_id\":1002", "\"forwarded\":true"}).empty());
    send("delete 1001 all " + id);
    EXPECT_FALSE(wait_event({"\"type\":\"messages_deleted\",\"chat_id\":1001,\"message_ids\":[" + id + "]"}).empty())
        << read_file(events);

    // A comment thread of the channel: open the posts until one has comments.
    send("history -1000000000603 20");
    ASSERT_FALSE(wait_event({"\"type\":\"history_end\",\"chat_id\":-1000000000603"}).empty()) << read_file(events);
    for (const auto& line : lines_of(read_file(events))) {
        if (line.find("{\"type\":\"message\",\"chat_id\":-1000000000603,") == 0)
            send("thread_open -1000000000603 " + std::to_string(int_member(line, "id")) + " 10");
    }
    const std::string info = wait_event({"\"type\":\"thread_info\",\"channel_chat_id\":-1000000000603"});
    ASSERT_FALSE(info.empty()) << read_file(events);
    const std::string thread_chat = std::to_string(int_member(info, "thread_chat_id"));
    EXPECT_FALSE(wait_event({"\"type\":\"history_end\",\"chat_id\":" + thread_chat}).empty()) << read_file(events);
    expect_requests_pass_schema();
}

}  // namespace
