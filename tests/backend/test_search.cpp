// Searches: public chats (all getChat requests at once, counted down, ended by a
// time-out), in-chat message search and shared media with dense idx, and the
// link finder of shared links.
#include <gtest/gtest.h>

#include "dispatch.h"
#include "engine_capture.h"
#include "link_scan.h"
#include "search.h"
#include "install_topics.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Fixture: installs the topic hooks so that fed answers reach the search handlers by their @extra
// tag, and marks login ready so commands send requests instead of replying not_ready.
class Search : public ::testing::Test {
protected:
    void SetUp() override {
        install_topic_hooks(hooks);
        cap.st.auth.state = kAuthReady;
    }
    // Runs a JSON answer through the same dispatcher the engine uses, so each test drives the
    // handlers purely through the tag its request carried.
    void feed(const std::string& json) { dispatch_td_object(cap.st, hooks, json); }
    TopicHooks hooks;
    EngineCapture cap;
};

// Builds a text message from user 7 in chat 5 with a fixed date. extra_before_content is spliced
// in just before "content", so it must end with a comma, as quoted_reply does.
std::string text_message(long long id, const std::string& text, const std::string& extra_before_content = "") {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":7},\"chat_id\":5,\"is_outgoing\":false,"
           "\"date\":1700000000," +
           extra_before_content +
           "\"content\":{\"@type\":\"messageText\",\"text\":"
           "{\"@type\":\"formattedText\",\"text\":\"" +
           text + "\",\"entities\":[]}}}";
}

// Builds a photo message with one 800x600 size that holds the given file id, and an empty caption.
std::string photo_message(long long id, long long file_id, bool outgoing) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) + ",\"is_outgoing\":" + (outgoing ? "true" : "false") +
           ",\"date\":5,\"content\":{\"@type\":\"messagePhoto\",\"photo\":{\"@type\":\"photo\",\"sizes\":[{\"@type\":"
           "\"photoSize\",\"type\":\"x\",\"photo\":{\"@type\":\"file\",\"id\":" +
           std::to_string(file_id) +
           ",\"size\":10},\"width\":800,\"height\":600}]},\"caption\":{\"@type\":\"formattedText\",\"text\":\"\"}}}";
}

// Wraps messages in a foundChatMessages answer with total_count 500 and the given @extra tag. tail
// goes after the array and before @extra, so it needs a leading comma.
std::string found(const std::string& tag, const std::vector<std::string>& messages, const std::string& tail = "") {
    std::string s = "{\"@type\":\"foundChatMessages\",\"total_count\":500,\"messages\":[";
    for (size_t i = 0; i < messages.size(); ++i) s += (i ? "," : "") + messages[i];
    return s + "]" + tail + ",\"@extra\":\"" + tag + "\"}";
}

// find_plain_url returns the first URL whose scheme is allowed. Trailing punctuation and closing
// brackets are cut off. A scheme must be letters directly before "://" at a word start, so a bare
// "://" and "1http" yield nothing. Disallowed schemes (file, javascript, ftp) are skipped and the
// search goes on past them. Non-ASCII UTF-8 bytes stay in the URL, and empty text gives "".
TEST(LinkScan, PlainUrls) {
    struct Case {
        const char* text;
        const char* url;
    } cases[] = {
        {"see (https://example.org/a?b=1).", "https://example.org/a?b=1"},
        {"go to http://x.example/path!?", "http://x.example/path"},
        {"://start only", ""},
        {"a ://after blank", ""},
        {"1http://digits-first.example", ""},
        {"mixed HTTPS://Upper.example/x", "HTTPS://Upper.example/x"},
        {"tg://resolve?domain=corvid_news, ok", "tg://resolve?domain=corvid_news"},
        {"file:///etc/passwd then https://ok.example", "https://ok.example"},
        {"javascript://x ftp://y", ""},
        {"bad ://x then good http://a.b", "http://a.b"},
        {"utf8 https://example.org/\xC3\xA4\xC3\xB6 end", "https://example.org/\xC3\xA4\xC3\xB6"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(find_plain_url(c.text), c.url) << c.text;
    // The scheme test ignores case and needs the full "://", so "https:/x" fails.
    EXPECT_TRUE(is_allowed_link_scheme("Tg://x"));
    EXPECT_FALSE(is_allowed_link_scheme("intent://x"));
    EXPECT_FALSE(is_allowed_link_scheme("https:/x"));
}

TEST_F(Search, CommandArgumentsAndRequests) {
    // Each case runs one command on a cleared capture. expect is either a piece of the single
    // request sent or, when it starts with ERR, the only status line.
    struct Case {
        void (*cmd)(EngineState&, const std::string&);
        const char* args;
        const char* expect;  // a piece of the request, or the reply line when nothing is sent
    } cases[] = {
        {cmd_search_server64, "3 Y29ydmlk",
         "{\"@type\":\"searchPublicChats\",\"query\":\"corvid\",\"@extra\":\"searchServer:3\"}"},
        {cmd_search_server64, "3 Y29ydmlk 30",
         "{\"@type\":\"searchPublicChats\",\"query\":\"corvid\",\"@extra\":\"searchServer:3\"}"},
        {cmd_search_server64, "0 Y29ydmlk", "ERR usage search_server64 <req_id> <base64_utf8_query> [limit]"},
        {cmd_search_server64, "3", "ERR usage search_server64 <req_id> <base64_utf8_query> [limit]"},
        {cmd_search_server64, "3 ICAJ", "ERR search_server64 empty_query"},
        {cmd_search_server64, "3 Y2!9", "ERR search_server64 bad_base64_query"},
        {cmd_search_server64, "3 /w==", "ERR search_server64 bad_base64_query"},  // not UTF-8
        {cmd_chat_search64, "4 -100 aGk= -9 0",
         "\"query\":\"hi\",\"sender_id\":null,\"from_message_id\":0,\"offset\":0,\"limit\":1,"
         "\"filter\":{\"@type\":\"searchMessagesFilterEmpty\"},\"@extra\":\"chatSearch:4:-100\"}"},
        {cmd_chat_search64, "4 -100 aGk= 77 500", "\"from_message_id\":77,\"offset\":0,\"limit\":100,"},
        {cmd_chat_search64, "4 -100 aGk= 77 lots", "\"from_message_id\":77,\"offset\":0,\"limit\":60,"},
        {cmd_chat_search64,
         "4 0 aGk=", "ERR usage chat_search64 <req_id> <chat_id> <base64_utf8_query> [from_message_id] [limit]"},
        {cmd_chat_search64, "4 -100 ****", "ERR chat_search64 bad_base64_query"},
        {cmd_shared64, "5 -100 PHOTO",
         "{\"@type\":\"searchChatMessages\",\"chat_id\":-100,\"topic_id\":null,\"query\":\"\",\"sender_id\":null,"
         "\"from_message_id\":0,\"offset\":0,\"limit\":60,\"filter\":{\"@type\":\"searchMessagesFilterPhoto\"},"
         "\"@extra\":\"shared:5:-100:photo\"}"},
        {cmd_shared64, "5 -100 link 9 20",
         "\"from_message_id\":9,\"offset\":0,\"limit\":20,\"filter\":{\"@type\":\"searchMessagesFilterUrl\"}"},
        {cmd_shared64, "5 -100 file", "searchMessagesFilterDocument"},
        {cmd_shared64, "5 -100 Video", "searchMessagesFilterVideo"},
        {cmd_shared64, "5 -100 audio", "ERR shared64 bad_kind"},
        {cmd_shared64, "x -100 photo", "ERR usage shared64 <req_id> <chat_id> <kind> [from_message_id] [limit]"},
    };
    for (const auto& c : cases) {
        cap.clear();
        c.cmd(cap.st, c.args);
        const std::string expect = c.expect;
        // rfind at position 0 is a prefix test.
        if (expect.rfind("ERR", 0) == 0) {
            // A refused command sends no request and emits no event; its status line is the only
            // output.
            EXPECT_TRUE(cap.requests().empty()) << c.args;
            EXPECT_TRUE(cap.events().empty()) << c.args;
            EXPECT_EQ(cap.status(), std::vector<std::string>({expect})) << c.args;
        } else {
            ASSERT_EQ(cap.requests().size(), 1u) << c.args;
            EXPECT_NE(cap.requests()[0].find(expect), std::string::npos) << c.args << "\n" << cap.requests()[0];
            // A sent command also emits exactly one event, the begin event.
            EXPECT_EQ(cap.events().size(), 1u) << c.args;  // the begin event
        }
    }
    // The kind check comes before the login gate; the gate before sending.
    cap.st.auth.state = kAuthWaitCode;
    cap.clear();
    // With login not ready, a bad kind still gets bad_kind, because the kind check runs first.
    run_command(cap.st, "shared64 5 -100 audio");
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR shared64 bad_kind"}));
    cap.clear();
    // A valid kind in upper case gets not_ready instead, and nothing is sent.
    run_command(cap.st, "shared64 5 -100 LINK");
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"}));
    EXPECT_TRUE(cap.requests().empty());
}

// A chats answer with 150 ids sends getChat for only the first 120, each tagged
// searchChat:<req>:<idx>:<chat id> with a zero-based idx. search_end waits until every one of
// those 120 has an answer, and an error counts as an answer.
TEST_F(Search, PublicSearchCountsItsChatsDown) {
    cmd_search_server64(cap.st, "9 Y29ydmlk");
    cap.clear();
    std::string ids;
    for (int i = 1; i <= 150; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
    feed("{\"@type\":\"chats\",\"total_count\":150,\"chat_ids\":[" + ids + "],\"@extra\":\"searchServer:9\"}");
    ASSERT_EQ(cap.requests().size(), 120u);
    // The last request is idx 119 for chat 120, which shows the cut at 120.
    EXPECT_EQ(cap.requests()[119], "{\"@type\":\"getChat\",\"chat_id\":120,\"@extra\":\"searchChat:9:119:120\"}");
    // Answers 119 of the 120 requests (chat i at idx i-1); one request is still open, so no end
    // may appear yet.
    for (int i = 1; i <= 119; ++i) {
        feed("{\"@type\":\"chat\",\"id\":" + std::to_string(i) +
             ",\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":" + std::to_string(i) +
             "},\"title\":\"C\",\"@extra\":\"searchChat:9:" + std::to_string(i - 1) + ":" + std::to_string(i) + "\"}");
    }
    EXPECT_TRUE(cap.events_of("search_end").empty());
    // An error for the last open request closes the count without adding a row. That leaves 119
    // rows, and the pending map is emptied.
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"Chat not found\",\"@extra\":\"searchChat:9:119:120\"}");
    EXPECT_EQ(cap.events_of("search_chat").size(), 119u);
    // Each row carries req, idx, id, title, and chat_type derived from the chatTypePrivate answer.
    EXPECT_EQ(cap.events_of("search_chat")[0],
              "{\"type\":\"search_chat\",\"req\":9,\"idx\":0,\"id\":1,\"title\":\"C\",\"chat_type\":\"private\"}");
    EXPECT_EQ(cap.events_of("search_end"), std::vector<std::string>({"{\"type\":\"search_end\",\"req\":9}"}));
    EXPECT_TRUE(cap.st.search.pending_chats.empty());

    // A late answer writes its row but no second end.
    cap.clear();
    feed("{\"@type\":\"chat\",\"id\":3,\"title\":\"Late\",\"@extra\":\"searchChat:9:2:3\"}");
    EXPECT_EQ(cap.events_of("search_chat").size(), 1u);
    EXPECT_TRUE(cap.events_of("search_end").empty());

    // Each answer on its own: an empty list ends at once. Ids that are all 0 are skipped, so no
    // getChat is sent and the search ends. A server error gives action_error and then the end. A
    // tag whose request id is not a number ("x") produces nothing.
    struct Case {
        const char* answer;
        std::vector<std::string> events;
    } cases[] = {
        {"{\"@type\":\"chats\",\"total_count\":0,\"chat_ids\":[],\"@extra\":\"searchServer:4\"}",
         {"{\"type\":\"search_end\",\"req\":4}"}},
        {"{\"@type\":\"chats\",\"total_count\":2,\"chat_ids\":[0,0],\"@extra\":\"searchServer:4\"}",
         {"{\"type\":\"search_end\",\"req\":4}"}},
        {"{\"@type\":\"error\",\"code\":500,\"message\":\"Oops\",\"@extra\":\"searchServer:4\"}",
         {"{\"type\":\"action_error\",\"action\":\"search\",\"chat_id\":0,\"code\":500,\"message\":\"Oops\"}",
          "{\"type\":\"search_end\",\"req\":4}"}},
        {"{\"@type\":\"chats\",\"total_count\":0,\"chat_ids\":[],\"@extra\":\"searchServer:x\"}", {}},
    };
    for (const auto& c : cases) {
        cap.clear();
        feed(c.answer);
        EXPECT_TRUE(cap.requests().empty()) << c.answer;
        EXPECT_EQ(cap.events(), c.events) << c.answer;
    }
}

// Only one of the two chats answers, so the search stays open until its deadline.
TEST_F(Search, UnansweredPublicSearchEndsByTimeOut) {
    feed("{\"@type\":\"chats\",\"total_count\":2,\"chat_ids\":[11,12],\"@extra\":\"searchServer:6\"}");
    feed("{\"@type\":\"chat\",\"id\":11,\"title\":\"A\",\"@extra\":\"searchChat:6:0:11\"}");
    // at() throws if request 6 has no deadline, so this also checks that the chats answer
    // registered one.
    const std::int64_t deadline = cap.st.search.pending_deadline_ms.at(6);
    cap.clear();
    // One millisecond before the deadline nothing happens; at the deadline exactly, the search
    // ends with error "timeout" and the pending map is cleared.
    run_search_timeout_step_at(cap.st, deadline - 1);
    EXPECT_TRUE(cap.events().empty());
    run_search_timeout_step_at(cap.st, deadline);
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"search_end\",\"req\":6,\"error\":\"timeout\"}"}));
    EXPECT_TRUE(cap.st.search.pending_chats.empty());
    cap.clear();
    // The second chat answering after the time-out must not end the search again.
    feed("{\"@type\":\"chat\",\"id\":12,\"title\":\"B\",\"@extra\":\"searchChat:6:1:12\"}");
    EXPECT_TRUE(cap.events_of("search_end").empty());  // ended once only
}

TEST_F(Search, ChatSearchItems) {
    std::vector<std::string> messages;
    // 130 messages with ids 1000 down to 871. Only the first 100 become items, so item 99 has id
    // 1000-99=901, and the end reports count 100 together with the answer's total_count of 500.
    for (int i = 0; i < 130; ++i) messages.push_back(text_message(1000 - i, "m" + std::to_string(i)));
    feed(found("chatSearch:2:5", messages));
    EXPECT_EQ(cap.events_of("chat_search_item").size(), 100u);
    EXPECT_NE(cap.events_of("chat_search_item")[99].find("\"idx\":99,\"id\":901,"), std::string::npos);
    EXPECT_EQ(cap.events_of("chat_search_end"),
              std::vector<std::string>(
                  {"{\"type\":\"chat_search_end\",\"req\":2,\"chat_id\":5,\"count\":100,\"total_count\":500}"}));

    cap.clear();
    // A reply carrying a quote and its own content. The item text must stay the message's own
    // text, not the quoted text.
    const std::string quoted_reply =
        "\"reply_to\":{\"@type\":\"messageReplyToMessage\",\"chat_id\":9,\"message_id\":4,\"quote\":{\"@type\":"
        "\"textQuote\",\"text\":{\"@type\":\"formattedText\",\"text\":\"quoted\"}},\"content\":{\"@type\":"
        "\"messagePhoto\"}},";
    // For a document, the item text is the file name, not the caption.
    const std::string document =
        "{\"@type\":\"message\",\"id\":30,\"is_outgoing\":true,\"date\":9,\"content\":{\"@type\":\"messageDocument\","
        "\"document\":{\"@type\":\"document\",\"file_name\":\"report.pdf\",\"mime_type\":\"application/"
        "pdf\",\"thumbnail\":null,"
        "\"document\":{\"@type\":\"file\",\"id\":77,\"size\":1234}},\"caption\":{\"@type\":\"formattedText\",\"text\":"
        "\"see this\"}}}";
    feed(found("chatSearch:2:5", {text_message(31, "own text", quoted_reply), document}));
    EXPECT_EQ(cap.events_of("chat_search_item"),
              std::vector<std::string>(
                  {"{\"type\":\"chat_search_item\",\"req\":2,\"chat_id\":5,\"idx\":0,\"id\":31,\"outgoing\":false,"
                   "\"date\":1700000000,\"content_type\":\"messageText\",\"text\":\"own text\"}",
                   "{\"type\":\"chat_search_item\",\"req\":2,\"chat_id\":5,\"idx\":1,\"id\":30,\"outgoing\":true,"
                   "\"date\":9,\"content_type\":\"messageDocument\",\"text\":\"report.pdf\"}"}));

    cap.clear();
    // An error yields action_error and then an end with count 0 and no total_count, so the
    // caller's list always closes.
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"Chat not found\",\"@extra\":\"chatSearch:2:5\"}");
    EXPECT_EQ(cap.events(), std::vector<std::string>(
                                {"{\"type\":\"action_error\",\"action\":\"chat_search\",\"chat_id\":5,\"code\":400,"
                                 "\"message\":\"Chat not found\"}",
                                 "{\"type\":\"chat_search_end\",\"req\":2,\"chat_id\":5,\"count\":0}"}));
}

TEST_F(Search, SharedItemsAreDenseAndEndAlways) {
    // A photo with no sizes gives no item. idx stays dense (0, then 1 for message 20), and count
    // is 2, not 3.
    const std::string no_photo =
        "{\"@type\":\"message\",\"id\":21,\"date\":5,\"content\":{\"@type\":\"messagePhoto\",\"photo\":"
        "{\"@type\":\"photo\",\"sizes\":[]}}}";
    feed(found("shared:1:-100:PHOTO", {photo_message(22, 501, true), no_photo, photo_message(20, 502, false)}));
    // The tag's kind "PHOTO" comes back lower-cased. "outgoing" is written only when true, and
    // media_file_id, w and h come from the photo's single size.
    EXPECT_EQ(cap.events(),
              std::vector<std::string>(
                  {"{\"type\":\"shared_item\",\"req\":1,\"chat_id\":-100,\"kind\":\"photo\",\"idx\":0,\"id\":22,"
                   "\"date\":5,\"outgoing\":true,\"media_file_id\":501,\"w\":800,\"h\":600}",
                   "{\"type\":\"shared_item\",\"req\":1,\"chat_id\":-100,\"kind\":\"photo\",\"idx\":1,\"id\":20,"
                   "\"date\":5,\"media_file_id\":502,\"w\":800,\"h\":600}",
                   "{\"type\":\"shared_end\",\"req\":1,\"chat_id\":-100,\"kind\":\"photo\",\"count\":2,"
                   "\"total_count\":500,\"next_from_message_id\":0}"}));

    cap.clear();
    // A text URL entity supplies the url, while the message text supplies the item text.
    const std::string text_url =
        "{\"@type\":\"message\",\"id\":40,\"date\":5,\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":"
        "\"formattedText\","
        "\"text\":\"our "
        "channel\",\"entities\":[{\"@type\":\"textEntity\",\"offset\":0,\"length\":11,\"type\":{\"@type\":"
        "\"textEntityTypeTextUrl\",\"url\":\"tg://resolve?domain=corvid_news\"}}]}}}";
    const std::string file_url =
        "{\"@type\":\"message\",\"id\":39,\"date\":5,\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":"
        "\"formattedText\","
        "\"text\":\"look file:///etc/passwd\",\"entities\":[{\"@type\":\"textEntity\",\"type\":{\"@type\":"
        "\"textEntityTypeTextUrl\",\"url\":\"javascript://alert\"}}]}}}";
    // The text is 300 letters followed by a URL. The item text is cut to its first 256 bytes, but
    // the URL past the cut is still found.
    std::string long_text(300, 'a');
    feed("{\"@type\":\"foundChatMessages\",\"messages\":[" + text_url + "," + file_url + "," +
         text_message(38, "(see https://example.org/x).") + "," + text_message(37, long_text + " http://e.example") +
         "],\"@extra\":\"shared:2:-100:link\"}");
    const auto items = cap.events_of("shared_item");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_NE(
        items[0].find(
            "\"idx\":0,\"id\":40,\"date\":5,\"text\":\"our channel\",\"url\":\"tg://resolve?domain=corvid_news\"}"),
        std::string::npos)
        << items[0];
    EXPECT_NE(items[1].find("\"idx\":1,\"id\":38,\"date\":1700000000,\"text\":\"(see "
                            "https://example.org/x).\",\"url\":\"https://example.org/x\"}"),
              std::string::npos)
        << items[1];
    EXPECT_NE(items[2].find("\"text\":\"" + std::string(256, 'a') + "\",\"url\":\"http://e.example\"}"),
              std::string::npos)
        << items[2];
    // total_count is 0 because this answer has no total_count field.
    EXPECT_EQ(cap.events_of("shared_end")[0],
              "{\"type\":\"shared_end\",\"req\":2,\"chat_id\":-100,\"kind\":\"link\",\"count\":3,"
              "\"total_count\":0,\"next_from_message_id\":0}");

    cap.clear();
    // An error for a shared search gives one td_error event and still a shared_end with count 0
    // and the error message.
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"Chat not found\",\"@extra\":\"shared:3:-100:video\"}");
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
    EXPECT_EQ(cap.events_of("shared_end"),
              std::vector<std::string>({"{\"type\":\"shared_end\",\"req\":3,\"chat_id\":-100,\"kind\":"
                                        "\"video\",\"count\":0,\"total_count\":0,\"next_from_message_id\":0,"
                                        "\"error\":\"Chat not found\"}"}));
}

}  // namespace
