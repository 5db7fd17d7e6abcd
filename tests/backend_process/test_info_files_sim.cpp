// wirehost against the simulated ZUVov library: chat and user information for
// every chat type, resolving names, and downloads with progress.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "support/sim_wirehost.h"

namespace {

class InfoFilesSim : public SharedSimSession<InfoFilesSim> {};

// Finds "key": and parses the integer that follows. The offset key.size() + 3 skips the two quotes
// and the colon, so key total in "total":200000 gives 200000. A missing key gives 0, and
// std::stoll throws if no digit follows.
long long number_after(const std::string& line, const std::string& key) {
    size_t p = line.find("\"" + key + "\":");
    return p == std::string::npos ? 0 : std::stoll(line.substr(p + key.size() + 3));
}

// For each chat type, one chat_info command must produce several chat_info events. The pieces in
// each list must all appear in one event line, so each list is given the event's opening with the
// chat id in front. That shifts the first piece of the case to pieces[1], which is what the
// failure message prints.
TEST_F(InfoFilesSim, ChatInfoForEveryChatType) {
    struct Case {
        const char* chat_id;
        std::vector<std::vector<std::string>> events;  // the pieces each partial event must hold
    } cases[] = {
        {"1001",
         {{"\"chat_type\":\"private\"", "\"title\":\"Maya Patel\""},
          {"\"user_id\":1001", "\"username\":\"mayap\"", "\"phone\":\"15550001001\""},
          {"\"about\":\"Designer. Coffee first. https://maya.example.org\""}}},
        {"-502",
         {{"\"chat_type\":\"basic_group\"", "\"title\":\"Family\""},
          {"\"member_count\":4", "\"is_member\":true", "\"can_send\":true"}}},
        {"-1000000000601",
         {{"\"chat_type\":\"supergroup\"", "\"title\":\"Corvid Dev\"", "\"available_reactions_all\":false"},
          {"\"member_count\":214", "\"username\":\"corvid_dev\"", "\"is_member\":true", "\"can_send\":true"},
          {"\"about\":\"Development of the corvid client. Be kind.\""}}},
        {"-1000000000603",
         {{"\"chat_type\":\"channel\"", "\"title\":\"Corvid News\""},
          {"\"member_count\":5312", "\"username\":\"corvid_news\"", "\"is_member\":true", "\"can_send\":false"},
          {"\"about\":\"Releases and notes about corvid.", "\"linked_chat_id\":-1000000000604"}}},
    };
    for (const auto& c : cases) {
        session->send(std::string("chat_info ") + c.chat_id);
        // The piece list is taken by value, so adding the prefix leaves the table unchanged.
        for (auto pieces : c.events) {
            pieces.insert(pieces.begin(), std::string("{\"type\":\"chat_info\",\"chat_id\":") + c.chat_id + ",");
            EXPECT_NE(session->wait_event(pieces), "") << c.chat_id << " " << pieces[1];
        }
    }
    // A chat the simulation does not know gives chat_info_error with code 400. user_info answers
    // in two events: the name and username first, then the about text.
    session->send("chat_info 777");
    EXPECT_NE(session->wait_event({"\"type\":\"chat_info_error\"", "\"chat_id\":777", "\"code\":400"}), "");
    session->send("user_info 1002");
    EXPECT_NE(session->wait_event({"\"type\":\"user_info\"", "\"user_id\":1002", "\"name\":\"Jonas Weber\"",
                                   "\"username\":\"jweber\""}),
              "");
    EXPECT_NE(
        session->wait_event({"\"type\":\"user_info\"", "\"user_id\":1002", "\"about\":\"Cyclist, occasional baker.\""}),
        "");
}

// A username that exists resolves to the channel. One nobody holds brings back the library's
// USERNAME_NOT_OCCUPIED. "bad/name" gets USERNAME_INVALID without ever reaching the library,
// because the request log never contains it.
TEST_F(InfoFilesSim, ResolveOpenUserChatAndDownload) {
    session->send("resolve @corvid_news");
    std::string resolved = session->wait_event({"\"type\":\"tg_resolve\"", "\"username\":\"corvid_news\""});
    ASSERT_NE(resolved, "");
    EXPECT_NE(resolved.find("\"chat_id\":-1000000000603,\"title\":\"Corvid News\",\"chat_type\":\"channel\""),
              std::string::npos)
        << resolved;
    session->send("resolve nobody_here");
    EXPECT_NE(session->wait_event({"\"type\":\"tg_resolve_error\"", "\"username\":\"nobody_here\"",
                                   "\"message\":\"USERNAME_NOT_OCCUPIED\""}),
              "");
    session->send("resolve bad/name");
    EXPECT_NE(session->wait_event({"\"type\":\"tg_resolve_error\"", "\"message\":\"USERNAME_INVALID\""}), "");
    EXPECT_EQ(session->requests().find("bad/name"), std::string::npos);

    session->send("open_user_chat 1005");
    EXPECT_NE(session->wait_event(
                  {"\"type\":\"open_user_chat\"", "\"user_id\":1005", "\"chat_id\":1005", "\"title\":\"Sofia Rossi\""}),
              "");

    // The photo id comes from the resolve event, and 0 means the key was absent.
    const long long photo = number_after(resolved, "photo_small_id");
    ASSERT_GT(photo, 0) << resolved;
    const std::string id = std::to_string(photo);
    session->send("downloadp " + id);
    const std::string file = session->wait_event({"{\"type\":\"file\",\"id\":" + id + ","});
    ASSERT_NE(file, "");
    const auto progress = session->events_with("{\"type\":\"file_progress\",\"id\":" + id + ",");
    ASSERT_FALSE(progress.empty());
    // Takes everything between "path":" and the last quote on the line, so this relies on path
    // being the event's final string value.
    const std::string path = file.substr(file.find("\"path\":\"") + 8, file.rfind('"') - file.find("\"path\":\"") - 8);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_GT(st.st_size, 0);
    // The file on disk must be as large as the total reported by the last progress event, and it
    // must lie under the files directory.
    EXPECT_EQ(st.st_size, number_after(progress.back(), "total"));
    EXPECT_EQ(path.rfind(session->files_dir(), 0), 0u) << path;

    // Asked again once complete: answered at once, without a second download.
    session->send("download " + id);
    // The wait starts after the index of the first file event, so only a new file event can
    // satisfy it. There are then two file events but only one downloadFile request, so the second
    // answer did not cause a second download.
    session->wait_event({"{\"type\":\"file\",\"id\":" + id + ","}, session->index_of(file) + 1);
    EXPECT_EQ(session->events_with("{\"type\":\"file\",\"id\":" + id + ",").size(), 2u);
    const std::string sent = session->requests();
    const std::string wanted = "\"@type\":\"downloadFile\",\"file_id\":" + id + ",";
    const size_t first = sent.find(wanted);
    ASSERT_NE(first, std::string::npos) << sent;
    EXPECT_EQ(sent.find(wanted, first + 1), std::string::npos);
    EXPECT_EQ(session->check_requests(), "");
}

// The library gives a download up, then refuses it: each time one "file_failed" ends the wait,
// and the next request fetches the file.
TEST_F(InfoFilesSim, ADownloadTheLibraryEndsWithoutItsFileIsReported) {
    session->send("open 1001");
    // A PDF message of 200000 bytes is injected through the control folder. Its media_file_id is
    // the id to download, and 0 would mean the key is missing.
    ASSERT_TRUE(session->control(R"({"cmd":"incoming_message","chat_id":1001,"sender_user_id":1001,)"
                                 R"("document":{"name":"stops.pdf","mime":"application/pdf","size":200000}})"));
    const std::string message = session->wait_event({"\"type\":\"message_new\"", "\"media_name\":\"stops.pdf\""});
    ASSERT_NE(message, "");
    const std::string id = std::to_string(number_after(message, "media_file_id"));
    ASSERT_NE(id, "0") << message;
    // Each fault applies to one request whose tag starts with download:<id>. The first stops the
    // transfer at 70000 bytes and must give a bare file_failed. The second fails with 400
    // FILE_DOWNLOAD_LIMIT, and file_failed then carries that code and message. Each fault must
    // give exactly one failure event.
    struct Case {
        std::string fault;
        std::string failed;
    } cases[] = {
        {R"({"cmd":"fault","tag_prefix":"download:)" + id + R"(","times":1,"stop_download_at":70000})",
         "{\"type\":\"file_failed\",\"id\":" + id + "}"},
        {R"({"cmd":"fault","tag_prefix":"download:)" + id +
             R"(","times":1,"error":{"code":400,"message":"FILE_DOWNLOAD_LIMIT"}})",
         "{\"type\":\"file_failed\",\"id\":" + id + ",\"code\":400,\"message\":\"FILE_DOWNLOAD_LIMIT\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failed);
        ASSERT_TRUE(session->control(c.fault));
        session->send("downloadp " + id);
        EXPECT_NE(session->wait_event({c.failed}), "");
        EXPECT_EQ(session->events_with(c.failed).size(), 1u);
    }
    // Neither failed attempt may have produced a file event. The next plain download must then
    // deliver the whole 200000 bytes, and the total number of file_failed events stays at 2.
    EXPECT_TRUE(session->events_with("{\"type\":\"file\",\"id\":" + id + ",").empty());
    session->send("download " + id);
    const std::string file = session->wait_event({"{\"type\":\"file\",\"id\":" + id + ","});
    ASSERT_NE(file, "");
    const std::size_t p = file.find("\"path\":\"") + 8;
    struct stat st {};
    ASSERT_EQ(stat(file.substr(p, file.find('"', p) - p).c_str(), &st), 0) << file;
    EXPECT_EQ(st.st_size, 200000);
    EXPECT_EQ(session->events_with("\"type\":\"file_failed\"").size(), 2u);
}

}  // namespace
