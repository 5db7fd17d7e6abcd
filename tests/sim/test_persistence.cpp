// State kept in the database folder: a client started again on the same folder finds
// the same login, the messages sent earlier and the changes made, as after a restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

constexpr int64_t kMaya = 1001;
constexpr int64_t kHikers = -501;

// A sendMessage request for plain text with no entities and every optional field null.
Json text_message(int64_t chat, const std::string& text) {
    return {{"@type", "sendMessage"},
            {"chat_id", chat},
            {"topic_id", nullptr},
            {"reply_to", nullptr},
            {"options", nullptr},
            {"reply_markup", nullptr},
            {"input_message_content",
             {{"@type", "inputMessageText"},
              {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}}},
              {"link_preview_options", nullptr},
              {"clear_draft", false}}}};
}

TEST(Persistence, RestartFindsLoginMessagesAndChanges) {
    std::string db = simtest::fresh_dir("persist");
    int64_t sent_id = 0;
    int64_t deleted_id = 0;
    {
        // The first client lives in an inner scope, so it is destroyed before a second client
        // opens the same folder.
        Client first;
        first.login(db);
        // Sending is asynchronous. The immediate answer is a pending message with a temporary id,
        // and the server id arrives later in updateMessageSendSucceeded.
        Json pending = first.request(text_message(kMaya, "remember me"));
        ASSERT_EQ(pending["@type"], "message");
        Json done = first.wait_for("updateMessageSendSucceeded");
        ASSERT_FALSE(done.is_null());
        sent_id = done["message"]["id"];
        EXPECT_EQ(sent_id % (int64_t{1} << 20), 0) << "server ids are multiples of 2^20";
        // old_message_id ties the final message back to the temporary id of the pending one.
        EXPECT_EQ(done["old_message_id"], pending["id"]);

        Json page = first.request({{"@type", "getChatHistory"},
                                   {"chat_id", kHikers},
                                   {"from_message_id", 0},
                                   {"offset", 0},
                                   {"limit", 1},
                                   {"only_local", false}});
        // The newest message in the hikers' chat is deleted so the restart check can look it up
        // again.
        deleted_id = page["messages"][0]["id"];
        EXPECT_EQ(first.request({{"@type", "deleteMessages"},
                                 {"chat_id", kHikers},
                                 {"message_ids", {deleted_id}},
                                 {"revoke", false}})["@type"],
                  "ok");
        Json settings = first.request({{"@type", "getChat"}, {"chat_id", kMaya}})["notification_settings"];
        settings["use_default_mute_for"] = false;
        // The largest 32-bit signed value, chosen so the restart check can recognise it exactly.
        settings["mute_for"] = 2147483647;
        EXPECT_EQ(first.request({{"@type", "setChatNotificationSettings"},
                                 {"chat_id", kMaya},
                                 {"notification_settings", settings}})["@type"],
                  "ok");
        // The client is closed explicitly, and close must answer ok before the scope ends.
        EXPECT_EQ(first.request({{"@type", "close"}})["@type"], "ok");
    }
    Client second;
    // Parameters on a folder that was already logged in lead straight to authorizationStateReady,
    // with no login steps.
    EXPECT_EQ(second.set_parameters(db)["@type"], "ok");
    EXPECT_EQ(second.auth_state(), "authorizationStateReady");
    Json page = second.request({{"@type", "getChatHistory"},
                                {"chat_id", kMaya},
                                {"from_message_id", 0},
                                {"offset", 0},
                                {"limit", 1},
                                {"only_local", false}});
    ASSERT_EQ(page["messages"].size(), 1u);
    // The newest message in Maya's chat is the one sent before the restart, under its server id. A
    // null sending_state shows it is no longer pending.
    EXPECT_EQ(page["messages"][0]["id"], sent_id);
    EXPECT_EQ(page["messages"][0]["content"]["text"]["text"], "remember me");
    EXPECT_TRUE(page["messages"][0]["sending_state"].is_null());
    // The deleted message stays gone after the restart.
    EXPECT_EQ(second.request({{"@type", "getMessage"}, {"chat_id", kHikers}, {"message_id", deleted_id}})["@type"],
              "error");
    EXPECT_EQ(second.request({{"@type", "getChat"}, {"chat_id", kMaya}})["notification_settings"]["mute_for"],
              2147483647);
}

TEST(Persistence, LogOutForgetsTheAccount) {
    std::string db = simtest::fresh_dir("logout");
    {
        Client first;
        first.login(db);
        EXPECT_EQ(first.request({{"@type", "logOut"}})["@type"], "ok");
    }
    Client second;
    second.set_parameters(db);
    // After logOut, the same folder starts over at the phone-number step.
    EXPECT_EQ(second.auth_state(), "authorizationStateWaitPhoneNumber");
}

TEST(Persistence, JournalIsPrivateAndSurvivesACutLastLine) {
    std::string db = simtest::fresh_dir("journal");
    {
        Client first;
        first.login(db);
        first.request({{"@type", "close"}});
    }
    std::string journal = db + "/zuvov-sim.journal";
    struct stat st {};
    ASSERT_EQ(stat(journal.c_str(), &st), 0);
    // Only the owner can read and write the journal.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A crash in the middle of a write leaves half a line: everything before it counts.
    std::ofstream(journal, std::ios::app) << "{\"op\":\"put_mess";
    // Even with the half-written line appended, the journal still restores the logged-in state.
    Client second;
    second.set_parameters(db);
    EXPECT_EQ(second.auth_state(), "authorizationStateReady");
}

TEST(Files, DownloadReportsProgressAndWritesTheFile) {
    std::string db = simtest::fresh_dir("files");
    Client client;
    client.login(db);
    Json chat = client.request({{"@type", "getUser"}, {"user_id", 1001}});
    // The large profile photo of user 1001 serves as the file to download.
    int file_id = chat["profile_photo"]["big"]["id"];
    Json started = client.request({{"@type", "downloadFile"},
                                   {"file_id", file_id},
                                   {"priority", 32},
                                   {"offset", 0},
                                   {"limit", 0},
                                   {"synchronous", false}});
    ASSERT_EQ(started["@type"], "file");
    EXPECT_TRUE(started["local"]["is_downloading_active"].get<bool>());
    int64_t size = started["size"];
    int64_t last = -1;
    int progress = 0;
    Json done;
    // Reads at most 200 updates for this file, stopping at the first one that reports the download
    // complete.
    for (int i = 0; i < 200 && done.is_null(); ++i) {
        Json u = client.wait_for("updateFile", [&](const Json& o) { return o["file"]["id"] == file_id; });
        ASSERT_FALSE(u.is_null());
        int64_t now = u["file"]["local"]["downloaded_size"];
        // downloaded_size never goes down from one update to the next.
        EXPECT_GE(now, last);
        last = now;
        ++progress;
        if (u["file"]["local"]["is_downloading_completed"].get<bool>()) done = u;
    }
    ASSERT_FALSE(done.is_null());
    EXPECT_GE(progress, 2) << "progress comes in chunks";
    std::string path = done["file"]["local"]["path"];
    // rfind at position 0 is a prefix test: the file lands under the folder's files directory.
    EXPECT_EQ(path.rfind(db + "/files/", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "downloaded message files are private";
    std::ifstream in(path, std::ios::binary);
    char magic[8] = {};
    in.read(magic, 8);
    // Bytes 1 to 3 of the standard PNG signature spell "PNG".
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // Asked again, the file is already there.
    Json again = client.request({{"@type", "downloadFile"},
                                 {"file_id", file_id},
                                 {"priority", 1},
                                 {"offset", 0},
                                 {"limit", 0},
                                 {"synchronous", false}});
    // A second request for a file already downloaded comes back completed at once.
    EXPECT_TRUE(again["local"]["is_downloading_completed"].get<bool>());
    // An unknown file id gives an error.
    EXPECT_EQ(client.request({{"@type", "downloadFile"}, {"file_id", 999999}, {"priority", 1}})["@type"], "error");
}

}  // namespace
