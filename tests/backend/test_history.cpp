// Opening chats, history pages, the retry of a short first page, and message events.
#include <gtest/gtest.h>

#include "engine_capture.h"
#include "history.h"
#include "message_events.h"
#include "user_cache.h"

namespace {

// Builds one text message from user `sender` in chat 5, received at date 100; `text` is pasted in
// unescaped, so callers pass only plain text such as "m0" or "x".
std::string message(long long id, long long sender, const std::string& text) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":" + std::to_string(sender) +
           "},\"chat_id\":5,\"is_outgoing\":false,\"date\":100,\"content\":{\"@type\":\"messageText\",\"text\":"
           "{\"@type\":\"formattedText\",\"text\":\"" +
           text + "\",\"entities\":[]}}}";
}

// Builds a messages answer of `n` rows with ids counting down from `first_id` (for example,
// page(3) holds 1000, 999 and 998), all from user 7 with texts "m0", "m1" and so on. `total_count`
// is written only when `total` is zero or more. With the default -1 it is left out, and the
// history_end events below then show -1.
std::string page(int n, long long first_id = 1000, int total = -1) {
    std::string s = "{\"@type\":\"messages\"";
    if (total >= 0) s += ",\"total_count\":" + std::to_string(total);
    s += ",\"messages\":[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + message(first_id - i, 7, "m" + std::to_string(i));
    return s + "]}";
}

// Each test starts logged in, so commands pass the readiness check that `run_command` applies.
class History : public ::testing::Test {
protected:
    void SetUp() override { cap.st.auth.state = kAuthReady; }
    EngineCapture cap;
};

// Checks the requests that open and history commands build, plus the tag each request carries in
// `@extra`: `history:<chat>:<gen>:<mode>:<from>:<limit>`.
TEST_F(History, CommandsBuildPagesAndTags) {
    // Opening raises the generation: starting from 6, the tag and the history_begin event both
    // carry 7.
    cap.st.history.gen = 6;
    cmd_open(cap.st, "5");
    std::vector<std::string> req = cap.requests();
    ASSERT_EQ(req.size(), 3u);
    EXPECT_EQ(req[0], "{\"@type\":\"openChat\",\"chat_id\":5,\"@extra\":\"open:5\"}");
    EXPECT_EQ(req[1],
              "{\"@type\":\"getChatHistory\",\"chat_id\":5,\"from_message_id\":0,\"offset\":0,\"limit\":30,"
              "\"only_local\":false,\"@extra\":\"history:5:7:clear:0:30\"}");
    EXPECT_EQ(req[2], "{\"@type\":\"getChatPinnedMessage\",\"chat_id\":5,\"@extra\":\"pinned:5:1\"}");
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"history_begin\",\"chat_id\":5,\"gen\":7,"
                                                      "\"clear\":true,\"from_message_id\":0,\"limit\":30}"}));
    EXPECT_EQ(cap.st.history.open_chat_id, 5);

    // The page requests follow offset = -after and limit = before + after + 1, capped at 100. The
    // default of 40 and 40 gives offset -40 and limit 81. "99 99" is capped to limit 100, negative
    // counts become 0 (so "-3 -3" gives limit 1), and "5 9 0" keeps the default of 40 after, which
    // gives limit 41. Anchors of zero or below, or anchors that are not numbers, fall back to the
    // newest page.
    struct Case {
        void (*cmd)(EngineState&, const std::string&);
        const char* args;
        const char* expect;  // a piece of the page request, or the reply line
    } cases[] = {
        {cmd_open, "5 100", "\"from_message_id\":100,\"offset\":-40,\"limit\":81"},
        {cmd_open, "5 -3", "\"from_message_id\":0,\"offset\":0,\"limit\":30"},
        {cmd_open, "5 abc", "\"from_message_id\":0,\"offset\":0,\"limit\":30"},
        {cmd_history, "5 0", "\"offset\":0,\"limit\":1,"},
        {cmd_history, "5 500", "\"offset\":0,\"limit\":100,"},
        {cmd_history, "5 30 7", "\"offset\":0,\"limit\":30,"},
        {cmd_history_more, "5 10", "\"from_message_id\":10,\"offset\":-1,\"limit\":50,"},
        {cmd_history_jump, "5 9", "\"from_message_id\":9,\"offset\":-40,\"limit\":81,"},
        {cmd_history_jump, "5 9 99 99", "\"offset\":-99,\"limit\":100,"},
        {cmd_history_jump, "5 9 -3 -3", "\"offset\":0,\"limit\":1,"},
        {cmd_history_jump, "5 9 0", "\"offset\":-40,\"limit\":41,"},
        {cmd_history_more, "5 0", "ERR usage history_more <chat_id> <from_message_id> [limit]"},
        {cmd_history_more, "5 -7", "ERR usage history_more <chat_id> <from_message_id> [limit]"},
        {cmd_open, "x", "ERR usage open <chat_id> [anchor_message_id]"},
        {cmd_close, "0", "ERR usage close <chat_id>"},
        {cmd_history_jump, "5 0", "ERR usage history_jump <chat_id> <message_id> [before] [after]"},
    };
    // The last getChatHistory request is kept in `seen`. Replies that start with "ERR" must come
    // with no requests at all.
    for (const auto& c : cases) {
        cap.clear();
        c.cmd(cap.st, c.args);
        std::string seen;
        for (const auto& r : cap.requests())
            if (r.find("getChatHistory") != std::string::npos) seen = r;
        if (std::string(c.expect).rfind("ERR", 0) == 0) {
            EXPECT_TRUE(cap.requests().empty()) << c.args;
            EXPECT_EQ(cap.status(), std::vector<std::string>({c.expect})) << c.args;
        } else {
            EXPECT_NE(seen.find(c.expect), std::string::npos) << c.args << " -> " << seen;
        }
    }
    // Closing a chat that is not the open one still sends closeChat, but it leaves `open_chat_id`
    // alone.
    cap.clear();
    cap.st.history.open_chat_id = 6;
    cmd_close(cap.st, "5");
    EXPECT_EQ(cap.st.history.open_chat_id, 6);
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>({"{\"@type\":\"closeChat\",\"chat_id\":5,\"@extra\":\"close:5\"}"}));
    // When the login is not ready, the command is refused before the generation is raised or any
    // event is written.
    cap.clear();
    cap.st.auth.state = kAuthWaitPhoneNumber;
    std::int64_t gen = cap.st.history.gen;
    run_command(cap.st, "open 5");
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"}));
    EXPECT_EQ(cap.st.history.gen, gen);
    EXPECT_TRUE(cap.events().empty());
}

// Checks how an answer becomes events: history_clear, then one message event per row, then
// history_end.
TEST_F(History, AnswerBecomesClearMessagesAndEnd) {
    int64_t id = 0;
    // User 7 is cached as "Sam" with small photo id 70, so the message rows carry a name and photo
    // id for that sender.
    update_user_cache_from_json(
        cap.st.users, "{\"@type\":\"user\",\"id\":7,\"first_name\":\"Sam\",\"profile_photo\":{\"small\":{\"id\":70}}}",
        id);
    // The page holds 120 messages but the tag's limit is 100. The events are therefore 1 clear,
    // 100 messages and 1 end, which makes 102, and the end reports count 100 together with the
    // answer's total_count of 500.
    handle_history_answer_at(cap.st, page(120, 1000, 500), "history:5:3:clear:0:100", 0);
    std::vector<std::string> ev = cap.events();
    ASSERT_EQ(ev.size(), 102u);
    EXPECT_EQ(ev[0], "{\"type\":\"history_clear\",\"chat_id\":5,\"gen\":3}");
    EXPECT_EQ(ev[1],
              "{\"type\":\"message\",\"chat_id\":5,\"gen\":3,\"id\":1000,\"outgoing\":false,\"date\":100,"
              "\"content_type\":\"messageText\",\"text\":\"m0\",\"sender_user_id\":7,\"sender_name\":\"Sam\","
              "\"sender_photo_small_id\":70}");
    EXPECT_EQ(ev.back(),
              "{\"type\":\"history_end\",\"chat_id\":5,\"gen\":3,\"clear\":true,\"from_message_id\":0,"
              "\"limit\":100,\"count\":100,\"total_count\":500}");

    // An "append" tag gives clear false. An unknown mode is read as clear, and a limit of 0 is
    // raised to 1, which also caps count at 1. An empty page still ends, with count 0. A chat id
    // of 0 or a tag that cannot be parsed produces no events.
    struct Case {
        const char* tag;
        int messages;
        const char* end;
    } cases[] = {
        {"history:5:4:append:900:50", 3,
         "{\"type\":\"history_end\",\"chat_id\":5,\"gen\":4,\"clear\":false,\"from_message_id\":900,\"limit\":50,"
         "\"count\":3,\"total_count\":-1}"},
        {"history:5:4:weird:0:0", 3,
         "{\"type\":\"history_end\",\"chat_id\":5,\"gen\":4,\"clear\":true,\"from_message_id\":0,\"limit\":1,"
         "\"count\":1,\"total_count\":-1}"},
        {"history:5:4:clear:0:30", 0,
         "{\"type\":\"history_end\",\"chat_id\":5,\"gen\":4,\"clear\":true,\"from_message_id\":0,\"limit\":30,"
         "\"count\":0,\"total_count\":-1}"},
        {"history:0:4:clear:0:30", 3, nullptr},
        {"history:abc", 3, nullptr},
    };
    for (const auto& c : cases) {
        cap.clear();
        handle_history_answer_at(cap.st, page(c.messages), c.tag, 0);
        if (!c.end) {
            EXPECT_TRUE(cap.events().empty()) << c.tag;
            continue;
        }
        ASSERT_FALSE(cap.events().empty()) << c.tag;
        EXPECT_EQ(cap.events().back(), c.end);
    }
    // An unknown sender is queued for a getUser; its rows have no name yet.
    cap.clear();
    // Sender 8 is not in the cache.
    handle_history_answer_at(cap.st, "{\"@type\":\"messages\",\"messages\":[" + message(1, 8, "x") + "]}",
                             "history:5:9:append:1:10", 0);
    EXPECT_EQ(cap.st.users.request_queue, std::vector<int64_t>({8}));
    EXPECT_EQ(cap.events_of("message")[0].find("sender_name"), std::string::npos);
}

// Opens chat 5 and answers its first page with one message per round. Each answer is expected to
// set a retry deadline, and the retry step must send nothing one millisecond early. At the
// deadline it must send exactly one request, tagged "append" with the current generation. The
// fourth answer sets no deadline, so the loop stops after three retries.
TEST_F(History, ShortFirstPageIsRetriedThreeTimesThenGivesUp) {
    cmd_open(cap.st, "5");
    const std::int64_t g1 = cap.st.history.gen;
    std::int64_t now = 10000;
    std::vector<std::int64_t> delays;
    std::string tag = "history:5:" + std::to_string(g1) + ":clear:0:30";
    for (int round = 0; round < 4; ++round) {
        cap.clear();
        handle_history_answer_at(cap.st, page(1), tag, now);
        std::int64_t deadline = cap.st.history.retry.deadline_ms;
        if (deadline == 0) break;
        delays.push_back(deadline - now);
        run_history_retry_step_at(cap.st, deadline - 1);
        EXPECT_TRUE(cap.requests().empty());
        run_history_retry_step_at(cap.st, deadline);
        ASSERT_EQ(cap.requests().size(), 1u);
        tag = "history:5:" + std::to_string(cap.st.history.gen) + ":append:0:30";
        EXPECT_NE(cap.requests()[0].find("\"@extra\":\"" + tag + "\""), std::string::npos);
        now = deadline;
    }
    // The gaps between retries: 700, 1400 and 2600 ms.
    EXPECT_EQ(delays, std::vector<std::int64_t>({700, 1400, 2600}));

    // A pending retry is dropped when its chat is closed, or when the login is gone.
    for (int variant = 0; variant < 2; ++variant) {
        // Each variant starts a fresh retry from an empty first page, then takes away its
        // precondition. The next step must clear the deadline without sending anything, however
        // late it runs.
        cap.st.auth.state = kAuthReady;
        cmd_open(cap.st, "5");
        handle_history_answer_at(cap.st, page(0), "history:5:" + std::to_string(cap.st.history.gen) + ":clear:0:30", 0);
        ASSERT_NE(cap.st.history.retry.deadline_ms, 0);
        if (variant == 0)
            cmd_close(cap.st, "5");
        else
            cap.st.auth.state = kAuthWaitPhoneNumber;
        cap.clear();
        run_history_retry_step_at(cap.st, 1000000);
        EXPECT_TRUE(cap.requests().empty());
        EXPECT_EQ(cap.st.history.retry.deadline_ms, 0);
    }
    // A full page, a history_more page and an old generation are not retried.
    cap.st.auth.state = kAuthReady;
    // A two-message first page at the current generation is answered first. An empty page tagged
    // with generation 1 comes next. After both, the deadline is still 0.
    cmd_open(cap.st, "5");
    handle_history_answer_at(cap.st, page(2), "history:5:" + std::to_string(cap.st.history.gen) + ":clear:0:30", 0);
    handle_history_answer_at(cap.st, page(0), "history:5:1:clear:0:30", 0);
    EXPECT_EQ(cap.st.history.retry.deadline_ms, 0);
}

// An error on a page request is reported as a td_error and still closes the page. The history_end
// takes chat, generation, mode, from and limit from the tag, with count 0 and total_count -1.
TEST_F(History, FailedPageStillEnds) {
    handle_history_error(cap.st, "{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_NOT_FOUND\"}",
                         "history:5:2:clear:0:30");
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
    EXPECT_EQ(cap.events_of("history_end"),
              std::vector<std::string>({"{\"type\":\"history_end\",\"chat_id\":5,\"gen\":2,\"clear\":true,"
                                        "\"from_message_id\":0,\"limit\":30,\"count\":0,\"total_count\":-1}"}));
}

// With gen 0, sender 0, an empty name and photo 0, those members are left out. The output still
// keeps chat_id, id and outgoing.
TEST(MessageEvents, MembersInOrderAndLeftOutWhenAbsent) {
    MessagePreview m;
    m.chat_id = 5;
    m.id = 7;
    EXPECT_EQ(format_message_event(5, 0, m, 0, "", 0),
              "{\"type\":\"message\",\"chat_id\":5,\"id\":7,\"outgoing\":false}");
    EXPECT_EQ(format_message_new_event(m, 0, "", 0),
              "{\"type\":\"message_new\",\"chat_id\":5,\"id\":7,\"outgoing\":false}");
    // Fills every optional member. The text tests escaping: the quote, backslash and newline are
    // escaped, while byte 0x7f passes through as it is.
    m.chat_id = -100;
    m.outgoing = true;
    m.sending_state = "pending";
    m.date = 9;
    m.content_type = "messageDocument";
    m.text = "a\"b\\c\nd\x7f";
    m.reply_to_message_id = 3;
    m.message_thread_id = 4;
    m.reply_count = 2147483647;
    m.forwarded = true;
    m.media_type = "file";
    m.media_file_id = 11;
    m.media_name = "r.pdf";
    m.media_size = 99;
    m.reactions_json = "[{\"emoji\":\"x\",\"count\":1,\"chosen\":false}]";
    // In format_message_event, the chat id and generation come from the arguments. The sender id,
    // name and photo id come from the last three arguments.
    EXPECT_EQ(
        format_message_event(-100, 2, m, 8, "Sam", 80),
        "{\"type\":\"message\",\"chat_id\":-100,\"gen\":2,\"id\":7,\"outgoing\":true,\"sending_state\":\"pending\","
        "\"date\":9,\"content_type\":\"messageDocument\",\"text\":\"a\\\"b\\\\c\\nd\x7f\",\"sender_user_id\":8,"
        "\"sender_name\":\"Sam\",\"sender_photo_small_id\":80,\"reply_to_message_id\":3,\"message_thread_id\":4,"
        "\"reply_count\":2147483647,\"forwarded\":true,\"media_type\":\"file\",\"media_file_id\":11,"
        "\"media_name\":\"r.pdf\",\"media_size\":99,\"reactions\":[{\"emoji\":\"x\",\"count\":1,\"chosen\":false}]}");
    // format_message_new_event has no generation and takes chat_id from the preview itself. It
    // also writes reply, thread, reply count and forwarded before content_type, while
    // format_message_event writes them after the sender.
    EXPECT_EQ(format_message_new_event(m, 8, "Sam", 80),
              "{\"type\":\"message_new\",\"chat_id\":-100,\"id\":7,\"outgoing\":true,\"sending_state\":\"pending\","
              "\"date\":9,\"reply_to_message_id\":3,\"message_thread_id\":4,\"reply_count\":2147483647,"
              "\"forwarded\":true,\"content_type\":\"messageDocument\",\"text\":\"a\\\"b\\\\c\\nd\x7f\","
              "\"sender_user_id\":8,\"sender_name\":\"Sam\",\"sender_photo_small_id\":80,\"media_type\":\"file\","
              "\"media_file_id\":11,\"media_name\":\"r.pdf\",\"media_size\":99,"
              "\"reactions\":[{\"emoji\":\"x\",\"count\":1,\"chosen\":false}]}");
}

}  // namespace
