// wirehost with the simulated ZUVov library, logged in: sending with its progress
// events, Hub decisions for injected incoming messages (unmuted, muted, the open
// chat of a running interface, hub mode), video notes probed from a real MP4 file,
// and the message actions; every request sent must pass the schema checker.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "support/mp4_writer.h"
#include "json_text.h"
#include "support/sim_wirehost.h"

namespace {

// Thin wrapper, so the tests can build send64 and sendvideonote64 arguments from plain text or
// from a file path.
std::string b64(const std::string& s) { return base64_encode(s); }

// Reads the integer that follows "key": in one JSON event line by text search, not by parsing. It
// returns 0 when the key is absent, and std::stoll throws if the value there is not a number.
std::int64_t int_member(const std::string& line, const std::string& key) {
    // The quotes around the key keep "id" from matching inside "chat_id" or "message_id", because
    // those have an underscore, not a quote, before id.
    std::size_t p = line.find("\"" + key + "\":");
    if (p == std::string::npos) return 0;
    // Skips the key plus its two quotes and the colon. For key new_id and the text "new_id":42, p
    // + 6 + 3 lands on the 4, and stoll stops at the next comma, giving 42.
    return std::stoll(line.substr(p + key.size() + 3));
}

class LiveSim : public ::testing::Test {
protected:
    // Starts the simulated backend already logged in. hub selects hub mode, which limits the event
    // types written, as HubModeWritesOnlyTheFilteredEventTypes checks.
    void start(bool hub = false) {
        SimOptions options;
        options.hub_mode = hub;
        ASSERT_TRUE(sim.start_logged_in(options));
        started = true;
    }
    // Stops the backend only if start succeeded, so a failed start does not also report an exit
    // code. A clean stop must exit 0.
    void TearDown() override {
        if (!started) return;
        RunResult r = sim.stop();
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // check_requests returns an empty string when every request sent so far passed the schema
    // checker, and the failure text otherwise.
    void expect_requests_pass_schema() { EXPECT_EQ(sim.check_requests(), ""); }

    SimWirehost sim;
    bool started = false;
};

// Waits for the final success event first, so all earlier events should already be recorded. The
// later waits then just find them, and index_of orders them.
TEST_F(LiveSim, SendReportsPendingAnswerAckAndSuccessInOrderThenAnInjectedFailure) {
    start();
    sim.send("send64 1001 aGVsbG8=");
    const std::string done = sim.wait_event({"\"type\":\"message_send_succeeded\",\"chat_id\":1001"});
    ASSERT_FALSE(done.empty()) << sim.events_text();
    const std::string pending = sim.wait_event(
        {"\"type\":\"message_new\",\"chat_id\":1001", "\"sending_state\":\"pending\"", "\"text\":\"hello\""});
    const std::string ok = sim.wait_event({"\"type\":\"send_ok\",\"chat_id\":1001,\"message_id\":"});
    const std::string acked = sim.wait_event({"\"type\":\"message_send_acked\",\"chat_id\":1001"});
    ASSERT_FALSE(pending.empty() || ok.empty() || acked.empty()) << sim.events_text();
    EXPECT_LT(sim.index_of(pending), sim.index_of(ok));
    EXPECT_LT(sim.index_of(ok), sim.index_of(acked));
    EXPECT_LT(sim.index_of(acked), sim.index_of(done));
    // The send_ok message_id is the temporary id. The success event must report it as old_id and
    // carry a different new_id.
    const std::int64_t temp_id = int_member(ok, "message_id");
    EXPECT_EQ(int_member(done, "old_id"), temp_id);
    EXPECT_NE(int_member(done, "new_id"), temp_id);

    // Makes the next sendMessage request fail once with a 400 error, so the second send must end
    // in message_send_failed with that error's message.
    ASSERT_TRUE(sim.control(
        "{\"cmd\":\"fault\",\"request\":\"sendMessage\",\"times\":1,\"send_fail\":{\"@type\":\"error\",\"code\":400,"
        "\"message\":\"PEER_FLOOD\"}}"));
    sim.send("send64 1001 " + b64("second"));
    EXPECT_FALSE(
        sim.wait_event({"\"type\":\"message_send_failed\",\"chat_id\":1001", "\"error\":\"PEER_FLOOD\""}).empty())
        << sim.events_text();
    expect_requests_pass_schema();
}

TEST_F(LiveSim, HubNotifiesUnmutedChatsButNotMutedOrTheOpenChatOfARunningInterface) {
    start();
    sim.send("open 1002");
    ASSERT_FALSE(sim.wait_event({"\"type\":\"history_end\",\"chat_id\":1002"}).empty());
    // Written after the open, this file makes 1002 the open chat of a running interface, so its
    // incoming message must not reach the hub.
    std::ofstream(sim.tree().data_dir() + "/ui_running.txt") << "1";
    ASSERT_TRUE(sim.control("{\"cmd\":\"incoming_message\",\"chat_id\":1003,\"text\":\"muted chat\"}"));
    ASSERT_TRUE(sim.control("{\"cmd\":\"incoming_message\",\"chat_id\":1002,\"text\":\"open chat\"}"));
    // Injected last, so that once its hub event arrives, the two earlier injections should already
    // be handled.
    ASSERT_TRUE(sim.control("{\"cmd\":\"incoming_message\",\"chat_id\":1001,\"text\":\"for the hub\"}"));
    const std::string hub = sim.wait_event({"\"type\":\"hub_notify_message\",\"chat_id\":1001"});
    ASSERT_FALSE(hub.empty()) << sim.events_text();
    EXPECT_NE(hub.find("\"chat_title\":\"Maya Patel\""), std::string::npos) << hub;
    EXPECT_NE(hub.find("\"sender_name\":\"Maya Patel\""), std::string::npos) << hub;
    EXPECT_NE(hub.find("\"text\":\"for the hub\""), std::string::npos) << hub;
    const std::string incoming = sim.wait_event({"\"type\":\"message_new\",\"chat_id\":1001", "for the hub"});
    // The hub notification must come after the message_new for the same message.
    EXPECT_LT(sim.index_of(incoming), sim.index_of(hub));
    EXPECT_FALSE(sim.wait_event({"\"type\":\"message_new\",\"chat_id\":1003", "muted chat"}).empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"message_new\",\"chat_id\":1002", "open chat"}).empty());
    // The absence checks read the whole event text after the positive waits, so the earlier
    // messages' events are already in it.
    const std::string all = sim.events_text();
    EXPECT_EQ(all.find("\"type\":\"hub_notify_message\",\"chat_id\":1003"), std::string::npos) << all;
    EXPECT_EQ(all.find("\"type\":\"hub_notify_message\",\"chat_id\":1002"), std::string::npos) << all;
}

TEST_F(LiveSim, HubModeWritesOnlyTheFilteredEventTypes) {
    start(true);
    ASSERT_TRUE(sim.control("{\"cmd\":\"incoming_message\",\"chat_id\":1001,\"text\":\"in hub mode\"}"));
    ASSERT_FALSE(sim.wait_event({"\"type\":\"hub_notify_message\",\"chat_id\":1001", "in hub mode"}).empty())
        << sim.events_text();
    // Every event line must start with one of the allowed type prefixes. find(...) == 0 tests the
    // prefix, so a type that only appears later in the line does not count.
    for (const auto& line : sim.events()) {
        bool allowed = false;
        for (const char* t :
             {"auth_state", "chat_unread", "call_update", "hub_notify_message", "td_error", "backend_fatal"})
            allowed = allowed || line.find(std::string("{\"type\":\"") + t + "\"") == 0;
        EXPECT_TRUE(allowed) << line;
    }
}

TEST_F(LiveSim, VideoNotesCarryTheProbedValuesOrTheDefaults) {
    start();
    const std::string good = sim.tree().root() + "/note.mp4", broken = sim.tree().root() + "/broken.mp4";
    // The valid file is a movie with one video track. Its request is expected to carry duration 10
    // and length 240.
    std::ofstream(good, std::ios::binary) << mp4w::movie({mp4w::trak("vide", 320, 240, 1000, 9600)});
    // An ftyp box, then a moov box built with the size argument 1u << 20 and no content. Its
    // request must fall back to duration 0 and length 360.
    std::ofstream(broken, std::ios::binary) << mp4w::box("ftyp", "isom") + mp4w::box("moov", "", 1u << 20);
    sim.send("sendvideonote64 1001 " + b64(good));
    sim.send("sendvideonote64 1001 " + b64(broken));
    // Waiting for the second file's request before reading requests() means both sends should be
    // in that text.
    EXPECT_TRUE(sim.wait_request("broken.mp4"));
    const std::string sent = sim.requests();
    EXPECT_NE(sent.find("note.mp4\"},\"thumbnail\":null,\"duration\":10,\"length\":240,"), std::string::npos) << sent;
    EXPECT_NE(sent.find("broken.mp4\"},\"thumbnail\":null,\"duration\":0,\"length\":360,"), std::string::npos) << sent;
    expect_requests_pass_schema();
}

TEST_F(LiveSim, MessageActionsProduceTheirEvents) {
    start();
    sim.send("send64 1001 " + b64("act on me"));
    const std::string done = sim.wait_event({"\"type\":\"message_send_succeeded\",\"chat_id\":1001"});
    ASSERT_FALSE(done.empty()) << sim.events_text();
    // The actions target the id from new_id, not the temporary id.
    const std::string id = std::to_string(int_member(done, "new_id"));
    sim.send("props 1001 " + id);
    sim.send("preview 1001 " + id);
    sim.send("pin 1001 " + id);
    // The reaction argument is raw UTF-8 bytes appended to the command line.
    sim.send("react 1001 " + id + " \xF0\x9F\x91\x8D");
    // Forwards from 1001 into 1002, so the copy must appear as a forwarded message_new in 1002.
    sim.send("forward 1002 1001 " + id);
    EXPECT_FALSE(
        sim.wait_event({"\"type\":\"message_properties\",\"chat_id\":1001,\"id\":" + id, "\"can_be_edited\":true"})
            .empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"message_preview\",\"chat_id\":1001,\"id\":" + id, "act on me"}).empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"pin_ok\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"pinned_message\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"reaction_ok\",\"chat_id\":1001,\"id\":" + id}).empty());
    EXPECT_FALSE(
        sim.wait_event({"\"type\":\"message_reactions\",\"chat_id\":1001,\"id\":" + id, "\"chosen\":true"}).empty());
    EXPECT_FALSE(sim.wait_event({"\"type\":\"message_new\",\"chat_id\":1002", "\"forwarded\":true"}).empty());
    // Deletion comes after the other actions, which all need the message to exist. The event must
    // list exactly this id.
    sim.send("delete 1001 all " + id);
    EXPECT_FALSE(
        sim.wait_event({"\"type\":\"messages_deleted\",\"chat_id\":1001,\"message_ids\":[" + id + "]"}).empty())
        << sim.events_text();

    // A comment thread of the channel: open the posts until one has comments.
    sim.send("history -1000000000603 20");
    ASSERT_FALSE(sim.wait_event({"\"type\":\"history_end\",\"chat_id\":-1000000000603"}).empty()) << sim.events_text();
    for (const auto& line : sim.events()) {
        // Sends thread_open for every message of the channel history. Only one post needs
        // comments, and the first thread_info for the channel is taken.
        if (line.find("{\"type\":\"message\",\"chat_id\":-1000000000603,") == 0)
            sim.send("thread_open -1000000000603 " + std::to_string(int_member(line, "id")) + " 10");
    }
    const std::string info = sim.wait_event({"\"type\":\"thread_info\",\"channel_chat_id\":-1000000000603"});
    ASSERT_FALSE(info.empty()) << sim.events_text();
    // The thread has its own chat id, and that chat's history must then finish loading.
    const std::string thread_chat = std::to_string(int_member(info, "thread_chat_id"));
    EXPECT_FALSE(sim.wait_event({"\"type\":\"history_end\",\"chat_id\":" + thread_chat}).empty()) << sim.events_text();
    expect_requests_pass_schema();
}

}  // namespace
