// The send commands as command lines: replies, the requests handed to ZUVov, the
// file checks (missing, folders, the backend's private folders) and the answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "engine_capture.h"
#include "json_text.h"
#include "support/mp4_writer.h"
#include "sending.h"
#include "support/temp_dir.h"

namespace {

// Shorthand used to put paths and captions into the base64 command arguments.
std::string b64(const std::string& s) { return base64_encode(s); }

// Fixture building a temporary tree. data/ holds the database folder, the downloads folder, a
// token file and cache folders for outgoing voice and video notes. media/ holds an ordinary file,
// hard links, a symlink to a proc file, a fifo, and a valid and a broken mp4. The settings point
// db_dir, files_dir and events_path into data/ and mark login ready.
class Sending : public ::testing::Test {
protected:
    void SetUp() override {
        mkdir((dir + "/data").c_str(), 0700);
        mkdir((dir + "/data/db").c_str(), 0700);
        mkdir((dir + "/data/files").c_str(), 0700);
        mkdir((dir + "/media").c_str(), 0700);
        std::ofstream(dir + "/media/doc.txt") << "doc";
        std::ofstream(dir + "/data/db/td.binlog") << "secret";
        std::ofstream(dir + "/data/token") << "secret";
        std::ofstream(dir + "/data/files/photo.jpg") << "jpg";
        for (const char* folder : {"/data/cache", "/data/cache/voice-out", "/data/cache/video-notes",
                                   "/data/cache/video-notes/cap-1", "/data/cache/other"})
            mkdir((dir + folder).c_str(), 0700);
        std::ofstream(dir + "/data/cache/voice-out/voice_1.ogg") << "ogg";
        std::ofstream(dir + "/data/cache/video-notes/cap-1/VID_1.mp4") << "mp4";
        std::ofstream(dir + "/data/cache/other/x.ogg") << "ogg";
        // A symlink inside the voice-out folder that resolves to data/token. A name under an
        // allowed folder must not be enough to pass the check.
        symlink((dir + "/data/token").c_str(), (dir + "/data/cache/voice-out/token.ogg").c_str());
        // The expectation below reads duration 8 and length 240 from this file.
        std::ofstream(dir + "/media/note.mp4", std::ios::binary)
            << mp4w::movie({mp4w::trak("vide", 240, 240, 1000, 7600)});
        std::ofstream(dir + "/media/broken.mp4") << "not an mp4";
        // Second names: of the database's file (private) and of a download (may be sent on).
        link((dir + "/data/db/td.binlog").c_str(), (dir + "/media/holiday.jpg").c_str());
        link((dir + "/data/files/photo.jpg").c_str(), (dir + "/media/photo-copy.jpg").c_str());
        // A symlink to a proc file; like the proc paths themselves and the fifo, it is refused as
        // no_such_file.
        symlink("/proc/self/environ", (dir + "/media/environ.txt").c_str());
        mkfifo((dir + "/media/pipe").c_str(), 0600);
        cap.st.auth.state = kAuthReady;
        cap.st.settings.db_dir = dir + "/data/db";
        cap.st.settings.files_dir = dir + "/data/files";
        cap.st.settings.events_path = dir + "/data/events.jsonl";
        cap.st.history.gen = 4;
    }
    TempDir tmp;
    const std::string dir = tmp.path();
    EngineCapture cap;
};

// Each case must give exactly one status line equal to reply. request_part is a piece of the
// single request sent, or "" when nothing may be sent.
TEST_F(Sending, CommandLinesGiveTheirReplyAndRequest) {
    const std::string doc = dir + "/media/doc.txt";
    struct Case {
        void (*cmd)(EngineState&, const std::string&);
        std::string args;
        std::string reply;
        std::string request_part;  // "" when nothing may be sent
    } cases[] = {
        {cmd_send64, "5 QUJD", "OK send64", "\"reply_to\":null,"},
        {cmd_send64, "5 QUJD", "OK send64", "\"text\":\"ABC\",\"entities\":[]},\"link_preview_options\":null"},
        {cmd_send64, "5 12 QUJD", "OK send64",
         "\"reply_to\":{\"@type\":\"inputMessageReplyToMessage\",\"message_id\":12},"},
        {cmd_send64, "5 12 QUJD REVG", "OK send64", "\"text\":\"ABCDEF\""},
        {cmd_send64, "5 QUJD", "OK send64", "\"@extra\":\"send:5:5\""},
        {cmd_send64, "5 0 QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", ""},
        {cmd_send64, "5 x QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", ""},
        {cmd_send64, "0 QUJD", "ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>", ""},
        {cmd_send64, "5 ====", "ERR send64 bad_base64", ""},
        {cmd_send64, "5 QU*D", "ERR send64 bad_base64", ""},
        {cmd_send64, "5 " + b64("\xC3("), "ERR send64 bad_utf8", ""},
        {cmd_send, "-100 two  blanks", "OK send", "\"chat_id\":-100,"},
        {cmd_send, "-100 two  blanks", "OK send", "\"text\":\"two  blanks\""},
        {cmd_send, "-100", "ERR usage send <chat_id> <text>", ""},
        {cmd_sendfile64, "5 " + b64(doc), "OK sendfile64",
         "{\"@type\":\"inputMessageDocument\",\"document\":{\"@type\":\"inputFileLocal\",\"path\":\"" + doc +
             "\"},\"thumbnail\":null,\"caption\":{\"@type\":\"formattedText\",\"text\":\"\",\"entities\":[]},"
             "\"disable_content_type_detection\":false},\"@extra\":\"sendfile:5:5\"}"},
        {cmd_sendfile64, "5 " + b64(doc) + " " + b64("cap"), "OK sendfile64", "\"text\":\"cap\""},
        {cmd_sendfile64, "5 9 " + b64(doc), "OK sendfile64", "\"message_id\":9},"},
        {cmd_sendfile64, "5 " + b64(dir + "/media/../media/doc.txt"), "OK sendfile64", "\"path\":\"" + doc + "\""},
        {cmd_sendfile64, "5 " + b64(dir + "/data/files/photo.jpg"), "OK sendfile64", "photo.jpg"},
        {cmd_sendfile64, "5 " + b64(dir + "/media/none"), "ERR sendfile64 no_such_file", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media"), "ERR sendfile64 no_such_file", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/data/db/td.binlog"), "ERR sendfile64 forbidden_path", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media/../data/token"), "ERR sendfile64 forbidden_path", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media/holiday.jpg"), "ERR sendfile64 forbidden_path", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media/photo-copy.jpg"), "OK sendfile64", "photo-copy.jpg"},
        {cmd_sendfile64, "5 " + b64("/proc/self/environ"), "ERR sendfile64 no_such_file", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media/environ.txt"), "ERR sendfile64 no_such_file", ""},
        {cmd_sendvoice64, "5 " + b64("/proc/self/status") + " 2", "ERR sendvoice64 no_such_file", ""},
        {cmd_sendvideonote64, "5 " + b64("/dev/zero"), "ERR sendvideonote64 no_such_file", ""},
        {cmd_sendfile64, "5 " + b64(dir + "/media/pipe"), "ERR sendfile64 no_such_file", ""},
        {cmd_sendvoice64, "5 " + b64(dir + "/data/cache/voice-out/voice_1.ogg") + " 2", "OK sendvoice64",
         "voice_1.ogg"},
        {cmd_sendvideonote64, "5 " + b64(dir + "/data/cache/video-notes/cap-1/VID_1.mp4"), "OK sendvideonote64",
         "VID_1.mp4"},
        {cmd_sendfile64, "5 " + b64(dir + "/data/cache/video-notes/cap-1/VID_1.mp4"), "OK sendfile64", "VID_1.mp4"},
        {cmd_sendvoice64, "5 " + b64(dir + "/data/cache/other/x.ogg") + " 2", "ERR sendvoice64 forbidden_path", ""},
        {cmd_sendvoice64, "5 " + b64(dir + "/data/cache/voice-out/token.ogg") + " 2", "ERR sendvoice64 forbidden_path",
         ""},
        {cmd_sendvoice64, "5 " + b64(dir + "/data/cache/voice-out/../../token") + " 2",
         "ERR sendvoice64 forbidden_path", ""},
        {cmd_sendfile64, "5 " + b64(doc) + " *", "ERR sendfile64 bad_base64_caption", ""},
        {cmd_sendfile64, "5 !!", "ERR sendfile64 bad_base64_path", ""},
        {cmd_sendvoice64, "5 " + b64(doc) + " -3", "OK sendvoice64", "\"duration\":0,"},
        {cmd_sendvoice64, "5 " + b64(doc) + " 90000", "OK sendvoice64", "\"duration\":86400,"},
        {cmd_sendvoice64, "5 " + b64(doc) + " 7s", "ERR sendvoice64 bad_duration", ""},
        {cmd_sendvoice64, "5 3 " + b64(doc), "ERR sendvoice64 bad_duration", ""},
        {cmd_sendvoice64, "5 x " + b64(doc) + " 4",
         "ERR usage sendvoice64 <chat_id> [reply_to_message_id] <base64_utf8_path> <duration_sec>", ""},
        {cmd_sendvideonote64, "5 " + b64(dir + "/media/note.mp4"), "OK sendvideonote64",
         "\"duration\":8,\"length\":240,"},
        {cmd_sendvideonote64, "5 " + b64(dir + "/media/broken.mp4") + " extra words", "OK sendvideonote64",
         "\"duration\":0,\"length\":360,"},
        {cmd_edit64, "5 9 QUJD", "OK edit64",
         "{\"@type\":\"editMessageText\",\"chat_id\":5,\"message_id\":9,\"reply_markup\":null,\"input_message_"
         "content\":{"
         "\"@type\":\"inputMessageText\",\"text\":{\"@type\":\"formattedText\",\"text\":\"ABC\",\"entities\":[]},"
         "\"link_preview_options\":null,\"clear_draft\":false},\"@extra\":\"edit:5:9\"}"},
        {cmd_edit64, "5 0 QUJD", "ERR usage edit64 <chat_id> <message_id> <base64_utf8_text>", ""},
        {cmd_edit64, "5 9 =", "ERR edit64 bad_base64", ""},
    };
    for (const auto& c : cases) {
        cap.clear();
        c.cmd(cap.st, c.args);
        EXPECT_EQ(cap.status(), std::vector<std::string>{c.reply}) << c.args;
        // Every refused file is also told on the events file, and nothing else is.
        const bool refusedFile =
            c.reply.find(" no_such_file") != std::string::npos || c.reply.find(" forbidden_path") != std::string::npos;
        EXPECT_EQ(cap.events_of("send_refused").size(), refusedFile ? 1u : 0u) << c.args;
        auto req = cap.requests();
        if (c.request_part.empty()) {
            EXPECT_TRUE(req.empty()) << c.args;
        } else {
            ASSERT_EQ(req.size(), 1u) << c.args;
            EXPECT_NE(req[0].find(c.request_part), std::string::npos) << c.args << "\n" << req[0];
        }
    }
}

TEST_F(Sending, ARefusedFileIsToldWithItsCommandChatPathAndReason) {
    // Refusal events carry the command name, the chat id, the path as given and the reason, in
    // call order. Here the chat id is read as -100 even though a reply id and a caption follow.
    cmd_sendfile64(cap.st, "-100 7 " + b64(dir + "/media/none") + " " + b64("cap"));
    cmd_sendvoice64(cap.st, "5 " + b64(dir + "/data/cache/other/x.ogg") + " 2");
    cmd_sendvideonote64(cap.st, "5 " + b64("/dev/zero"));
    EXPECT_EQ(cap.events(),
              (std::vector<std::string>{
                  "{\"type\":\"send_refused\",\"action\":\"sendfile64\",\"chat_id\":-100,\"path\":\"" + dir +
                      "/media/none\",\"error\":\"no_such_file\"}",
                  "{\"type\":\"send_refused\",\"action\":\"sendvoice64\",\"chat_id\":5,\"path\":\"" + dir +
                      "/data/cache/other/x.ogg\",\"error\":\"forbidden_path\"}",
                  "{\"type\":\"send_refused\",\"action\":\"sendvideonote64\",\"chat_id\":5,\"path\":\"/dev/"
                  "zero\",\"error\":\"no_such_file\"}"}));
    EXPECT_TRUE(cap.requests().empty());
}

// Arguments are checked before the login gate: a bad line gets its usage reply, a good line gets
// not_ready, and neither sends a request.
TEST_F(Sending, UsageComesBeforeTheLoginGate) {
    cap.st.auth.state = kAuthWaitCode;
    run_command(cap.st, "send64 0 QUJD");
    run_command(cap.st, "send64 5 QUJD");
    EXPECT_EQ(cap.status(),
              (std::vector<std::string>{"ERR usage send64 <chat_id> [reply_to_message_id] <base64_utf8_text>",
                                        "ERR not_ready"}));
    EXPECT_TRUE(cap.requests().empty());
}

TEST_F(Sending, VideoNoteProbeFailureIsLogged) {
    // The broken mp4 is still sent with default values (see the cases above); this test checks
    // that a WARN line is logged for it.
    cmd_sendvideonote64(cap.st, "5 " + b64(dir + "/media/broken.mp4"));
    bool warned = false;
    for (const auto& l : cap.log())
        warned |= l.find("WARN sendvideonote64: mp4 probe failed, using defaults") != std::string::npos;
    EXPECT_TRUE(warned);
}

// Answers are matched by their tag. send:<chat>:... gives the chat id for send_ok, and message_id
// comes from the answer's id. An unusable tag such as send:x gives chat_id 0 and no message id.
TEST(SendAnswers, SendOkAndEditError) {
    EngineCapture cap;
    handle_send_answer(cap.st, "{\"@type\":\"message\",\"id\":77,\"sender_id\":{}}", "send:-5:3");
    handle_send_answer(cap.st, "{\"@type\":\"message\",\"sender_id\":{},\"id\":77}", "send:-5:3");
    handle_send_answer(cap.st, "{\"@type\":\"message\",\"id\":99999999999999999999}", "send:x");
    // edit:<chat>:<id> gives the chat and message for edit_error. A tag without an id gives id 0,
    // and an error without a code gives code -1 and no message.
    handle_edit_error(cap.st, "{\"@type\":\"error\",\"code\":400,\"message\":\"MESSAGE_NOT_MODIFIED\"}", "edit:5:9");
    handle_edit_error(cap.st, "{\"@type\":\"error\"}", "edit:5");
    EXPECT_EQ(cap.events(),
              (std::vector<std::string>{
                  "{\"type\":\"send_ok\",\"chat_id\":-5,\"message_id\":77}", "{\"type\":\"send_ok\",\"chat_id\":-5}",
                  "{\"type\":\"send_ok\",\"chat_id\":0}",
                  "{\"type\":\"edit_error\",\"chat_id\":5,\"id\":9,\"code\":400,\"message\":\"MESSAGE_NOT_MODIFIED\"}",
                  "{\"type\":\"edit_error\",\"chat_id\":5,\"id\":0,\"code\":-1}"}));
}

}  // namespace
