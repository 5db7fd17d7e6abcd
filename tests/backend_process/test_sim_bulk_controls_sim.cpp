// The simulated library's bulk helpers for whole-process benchmarks, seen through
// wirehost: one incoming_burst command spreads numbered messages round-robin over
// its chats (bad bursts deliver nothing), and the scenario's "document_size" gives
// a chat's documents that exact size on disk while other chats keep theirs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/sim_wirehost.h"

namespace {

// Skips the quote, key, quote and colon, then lets std::stoll read the number. Example:
// "chat_id":-502, gives -502. A missing key gives 0.
std::int64_t int_member(const std::string& line, const std::string& key) {
    const std::size_t p = line.find("\"" + key + "\":");
    if (p == std::string::npos) return 0;
    return std::stoll(line.substr(p + key.size() + 3));
}

// The offset 8 is the length of "text":" (with its quotes). The value runs up to the next quote,
// so a text holding an escaped quote would be cut short.
std::string text_member(const std::string& line) {
    const std::size_t p = line.find("\"text\":\"");
    if (p == std::string::npos) return "";
    const std::size_t end = line.find('"', p + 8);
    return line.substr(p + 8, end - p - 8);
}

// Each test gets a fresh backend that is already signed in. A failed start aborts the test before
// its body runs.
class IncomingBurst : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start_logged_in()); }
    SimWirehost sim;
};

TEST_F(IncomingBurst, SpreadsNumberedMessagesRoundRobinOverItsChats) {
    ASSERT_TRUE(
        sim.control(R"({"cmd":"incoming_burst","count":30,"chats":[1001,-502,1005],"text":"wave","release_ms":100})"));
    // The last numbered message is awaited before the events are read, so all 30 should have
    // arrived by then.
    ASSERT_FALSE(sim.wait_event({"\"type\":\"message_new\"", "\"text\":\"wave 30\""}).empty());

    const std::vector<std::int64_t> chats = {1001, -502, 1005};
    std::map<std::string, std::int64_t> chat_of_text;
    std::map<std::int64_t, std::int64_t> last_id;
    for (const std::string& line : sim.events_with("\"type\":\"message_new\"")) {
        const std::string text = text_member(line);
        // Only burst messages are counted, and other message_new events are skipped.
        if (text.rfind("wave ", 0) != 0) continue;
        EXPECT_EQ(chat_of_text.count(text), 0u) << "delivered twice: " << line;
        const std::int64_t chat = int_member(line, "chat_id");
        chat_of_text[text] = chat;
        // last_id[chat] starts at 0 through the map's operator[], so the first message in each
        // chat only needs a positive id. After that, ids must rise within each chat.
        EXPECT_GT(int_member(line, "id"), last_id[chat]) << "out of order: " << line;
        last_id[chat] = int_member(line, "id");
    }
    ASSERT_EQ(chat_of_text.size(), 30u);
    for (int i = 1; i <= 30; ++i) {
        const std::string text = "wave " + std::to_string(i);
        ASSERT_EQ(chat_of_text.count(text), 1u) << text;
        // Message i goes to chats[(i - 1) % 3]. Example: wave 1 goes to 1001, wave 2 to -502, wave
        // 3 to 1005, and wave 4 back to 1001.
        EXPECT_EQ(chat_of_text[text], chats[static_cast<std::size_t>(i - 1) % chats.size()]) << text;
    }
}

TEST_F(IncomingBurst, BadBurstsDeliverNothing) {
    // The first burst names one known and one unknown chat, and the check below shows that not
    // even the known chat gets any of its messages.
    const std::vector<std::string> bad = {
        R"({"cmd":"incoming_burst","count":3,"chats":[1001,4242],"text":"unknown chat"})",
        R"({"cmd":"incoming_burst","count":0,"chats":[1001],"text":"no count"})",
        R"({"cmd":"incoming_burst","count":3,"chats":[],"text":"no chats"})",
        R"({"cmd":"incoming_burst","count":3,"chats":"1001","text":"chats not a list"})",
    };
    // control returns true for every bad burst, because sending the command succeeds even when the
    // library then delivers nothing.
    for (const std::string& cmd : bad) ASSERT_TRUE(sim.control(cmd));
    // Commands run in order: once this one is delivered the bad ones have been seen.
    ASSERT_TRUE(sim.control(R"({"cmd":"incoming_message","chat_id":1001,"text":"after the bad ones"})"));
    ASSERT_FALSE(sim.wait_event({"\"type\":\"message_new\"", "after the bad ones"}).empty());
    for (const char* text : {"unknown chat", "no count", "no chats", "chats not a list"}) {
        // The texts are looked up as plain substrings of every event, so none of them may appear
        // anywhere.
        EXPECT_TRUE(sim.events_with(text).empty()) << text;
    }
}

// A chat whose documents have a scenario size, and one whose documents keep the
// generated size (at most 121 KiB).
TEST(DocumentSize, ScenarioSizeReachesTheDownloadedFile) {
    SimWirehost sim;
    // The scenario file lives in the tree's root, and it is handed to start_logged_in in place of
    // the default scenario.
    const std::string scenario = sim.tree().root() + "/sized.json";
    {
        std::ofstream out(scenario);
        // Only the chat with user 1001 sets document_size. Both chats have two incoming messages,
        // with documents as the only media in the mix.
        out << R"({"account":{"user_id":1000,"code":"12345"},
      "users":[{"id":1000,"first_name":"Me"},{"id":1001,"first_name":"Ann"},{"id":1002,"first_name":"Bo"}],
      "chats":[
        {"type":"private","user_id":1001,"history":{"count":2,"outgoing":0,"mix":{"document":1},"document_size":300001}},
        {"type":"private","user_id":1002,"history":{"count":2,"outgoing":0,"mix":{"document":1}}}]})";
    }
    ASSERT_TRUE(sim.start_logged_in({scenario}));
    struct Case {
        std::int64_t chat;
        bool sized;
    };
    for (const Case& c : {Case{1001, true}, Case{1002, false}}) {
        SCOPED_TRACE(c.chat);
        // The chat is opened and one history message is requested, and the wait picks the first
        // message event of that chat that has a media_file_id.
        sim.send("open " + std::to_string(c.chat));
        sim.send("history " + std::to_string(c.chat) + " 1");
        const std::string message =
            sim.wait_event({"\"type\":\"message\",\"chat_id\":" + std::to_string(c.chat), "\"media_file_id\":"});
        ASSERT_FALSE(message.empty());
        const std::int64_t file_id = int_member(message, "media_file_id");
        sim.send("download " + std::to_string(file_id));
        const std::string done = sim.wait_event({"{\"type\":\"file\",\"id\":" + std::to_string(file_id) + ","});
        ASSERT_FALSE(done.empty());
        // The offset 8 is the length of "path":" (with its quotes), and the path runs up to the
        // next quote.
        const std::size_t p = done.find("\"path\":\"") + 8;
        const std::string path = done.substr(p, done.find('"', p) - p);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        if (c.sized) {
            EXPECT_EQ(st.st_size, 300001);
        } else {
            EXPECT_GT(st.st_size, 0);
            // 1024 + 120 * 1024 = 123904 bytes, which is the 121 KiB named above.
            EXPECT_LE(st.st_size, 1024 + 120 * 1024);
        }
    }
}

}  // namespace
