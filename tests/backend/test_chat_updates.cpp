// Chat row updates and their filtering for chats the user has left.
#include <gtest/gtest.h>

#include <functional>

#include "chat_updates.h"
#include "engine_capture.h"
#include "user_cache.h"

namespace {

const std::string kMain =
    "{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListMain\"},\"order\":\"123\",\"is_pinned\":true}";
const std::string kArchive =
    "{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListArchive\"},\"order\":\"5\",\"is_pinned\":false}";

std::string last_message_update(long long chat, const std::string& msg, const std::string& positions) {
    return "{\"@type\":\"updateChatLastMessage\",\"chat_id\":" + std::to_string(chat) + ",\"last_message\":" + msg +
           ",\"positions\":[" + positions + "]}";
}

std::string msg(long long chat, long long id, const std::string& text) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":1},\"chat_id\":" + std::to_string(chat) +
           ",\"is_outgoing\":false,\"date\":50,\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":"
           "\"formattedText\",\"text\":\"" +
           text + "\",\"entities\":[]}}}";
}

// A route handler of any topic, which takes its view of the engine state (topic_state.h).
using Handler = std::function<void(EngineState&, const std::string&, const std::string&)>;

TEST(ChatUpdates, EachUpdateBecomesItsEvent) {
    struct Case {
        Handler handler;
        std::string update;
        std::vector<std::string> events;
    } cases[] = {
        {handle_update_chat_last_message,
         last_message_update(5, msg(5, 9, "hi"), kMain),
         {"{\"type\":\"chat_last_message\",\"chat_id\":5,\"message_id\":9,\"outgoing\":false,\"date\":50,"
          "\"content_type\":\"messageText\",\"text\":\"hi\"}",
          "{\"type\":\"chat_position\",\"chat_id\":5,\"order\":123}"}},
        {handle_update_chat_last_message,
         last_message_update(5, "null", ""),
         {"{\"type\":\"chat_last_message\",\"chat_id\":5,\"message_id\":0,\"outgoing\":false}"}},
        {handle_update_chat_last_message, last_message_update(0, "null", ""), {}},
        {handle_update_chat_position,
         "{\"@type\":\"updateChatPosition\",\"chat_id\":5,\"position\":" + kMain + "}",
         {"{\"type\":\"chat_position\",\"chat_id\":5,\"order\":123,\"pinned\":true}"}},
        {handle_update_chat_position,
         "{\"@type\":\"updateChatPosition\",\"chat_id\":5,\"position\":{\"@type\":\"chatPosition\",\"list\":{\"@type\":"
         "\"chatListMain\"},\"order\":\"0\"}}",
         {"{\"type\":\"chat_position\",\"chat_id\":5,\"order\":0}"}},
        {handle_update_chat_position,
         "{\"@type\":\"updateChatPosition\",\"chat_id\":5,\"position\":" + kArchive + "}",
         {}},
        {handle_update_chat_read_inbox,
         "{\"@type\":\"updateChatReadInbox\",\"chat_id\":5,\"last_read_inbox_message_id\":3,\"unread_count\":-4}",
         {"{\"type\":\"chat_unread\",\"chat_id\":5,\"unread_count\":0}"}},
        {handle_update_chat_read_outbox,
         "{\"@type\":\"updateChatReadOutbox\",\"chat_id\":5,\"last_read_outbox_message_id\":8}",
         {"{\"type\":\"chat_read_outbox\",\"chat_id\":5,\"last_read_outbox_message_id\":8}"}},
        {handle_update_chat_online_member_count,
         "{\"@type\":\"updateChatOnlineMemberCount\",\"chat_id\":5,\"online_member_count\":12}",
         {"{\"type\":\"chat_online_count\",\"chat_id\":5,\"count\":12}"}},
        {handle_update_chat_title,
         "{\"@type\":\"updateChatTitle\",\"chat_id\":5,\"title\":\"New \\\"T\\\"\\n\"}",
         {"{\"type\":\"chat_title\",\"chat_id\":5,\"title\":\"New \\\"T\\\"\\n\"}"}},
        {handle_update_chat_title, "{\"@type\":\"updateChatTitle\",\"chat_id\":5,\"title\":\"\"}", {}},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.chats.shown.insert(5);
        c.handler(cap.st, c.update, "");
        EXPECT_EQ(cap.events(), c.events) << c.update;
        // The same update for a chat the user has left writes nothing.
        EngineCapture left;
        left.st.chats.is_member[5] = false;
        c.handler(left.st, c.update, "");
        EXPECT_TRUE(left.events().empty()) << c.update;
    }
}

TEST(ChatUpdates, UpdatesForUnseenChatsFetchThem) {
    EngineCapture cap;
    handle_update_chat_read_inbox(cap.st, "{\"@type\":\"updateChatReadInbox\",\"chat_id\":-77,\"unread_count\":1}", "");
    handle_update_chat_last_message(cap.st, last_message_update(-77, msg(-77, 2, "x"), ""), "");
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_NE(cap.requests()[0].find("liveGetChat:-77"), std::string::npos);
    handle_update_chat_title(cap.st, "{\"@type\":\"updateChatTitle\",\"chat_id\":-78,\"title\":\"T\"}", "");
    handle_update_chat_read_outbox(
        cap.st, "{\"@type\":\"updateChatReadOutbox\",\"chat_id\":-79,\"last_read_outbox_message_id\":1}", "");
    EXPECT_EQ(cap.requests().size(), 1u);
    EXPECT_EQ(cap.st.notify.chat_titles[-78], "T");
}

std::string new_chat(long long id, long long unread, const std::string& last_message = "null") {
    return "{\"@type\":\"updateNewChat\",\"chat\":{\"@type\":\"chat\",\"id\":" + std::to_string(id) +
           ",\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":" + std::to_string(id) +
           "},\"title\":\"T\",\"last_message\":" + last_message +
           ",\"positions\":[],\"unread_count\":" + std::to_string(unread) + "}}";
}

std::string read_inbox(long long chat, long long unread) {
    return "{\"@type\":\"updateChatReadInbox\",\"chat_id\":" + std::to_string(chat) +
           ",\"last_read_inbox_message_id\":1,\"unread_count\":" + std::to_string(unread) + "}";
}

std::string unread_event(long long chat, long long unread, long long arrived = 0) {
    return "{\"type\":\"chat_unread\",\"chat_id\":" + std::to_string(chat) +
           ",\"unread_count\":" + std::to_string(unread) +
           (arrived ? ",\"new_unread\":" + std::to_string(arrived) : std::string()) + "}";
}

// The library announces a chat (updateNewChat) before any other update about it, with its
// count as it stood; each count after says how far it rose above the one told before: the
// messages that have just arrived, which a reader who sees the chat's count for the first time
// tells from the unread messages the chat held before. In whichever order the message's own
// update comes.
TEST(ChatUpdates, AnUnreadCountSaysHowManyOfItHaveJustArrived) {
    const struct {
        const char* what;
        std::vector<std::string> updates;
        std::vector<std::string> events;
    } cases[] = {
        {"announced with 3, then a message", {new_chat(5, 3), read_inbox(5, 4)}, {unread_event(5, 4, 1)}},
        {"announced with 0, then the count of two messages",
         {new_chat(5, 0), read_inbox(5, 2)},
         {unread_event(5, 2, 2)}},
        {"the message's update before its count",
         {new_chat(5, 3), last_message_update(5, msg(5, 9, "hi"), kMain), read_inbox(5, 4)},
         {unread_event(5, 4, 1)}},
        {"announced with a last message",
         {new_chat(5, 2, msg(5, 8, "unread_count")), read_inbox(5, 3)},
         {unread_event(5, 3, 1)}},
        {"read on another device, then a message",
         {new_chat(5, 6), read_inbox(5, 2), read_inbox(5, 2), read_inbox(5, 3)},
         {unread_event(5, 2), unread_event(5, 2), unread_event(5, 3, 1)}},
        {"a count of a chat never announced: nothing to tell it from",
         {read_inbox(5, 4), read_inbox(5, 5)},
         {unread_event(5, 4), unread_event(5, 5, 1)}},
        {"another chat's announcement", {new_chat(6, 0), read_inbox(5, 1)}, {unread_event(5, 1)}},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.chats.shown.insert(5);
        for (const std::string& u : c.updates) run_td_object(cap.st, u);
        EXPECT_EQ(cap.events_of("chat_unread"), c.events) << c.what;
    }
}

// A chat back in the main list, by each road the library takes: the interface dropped its
// row when its main order went to 0, so the chat is asked for again and reported whole.
struct ReturnRoad {
    const char* name;
    std::vector<std::string> updates;
};

std::string position_update(long long chat, const std::string& position) {
    return "{\"@type\":\"updateChatPosition\",\"chat_id\":" + std::to_string(chat) + ",\"position\":" + position + "}";
}

std::string main_position(const char* order) {
    return std::string("{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListMain\"},\"order\":\"") + order +
           "\",\"is_pinned\":false}";
}

std::string added_to_main(long long chat) {
    return "{\"@type\":\"updateChatAddedToList\",\"chat_id\":" + std::to_string(chat) +
           ",\"chat_list\":{\"@type\":\"chatListMain\"}}";
}

std::string private_chat(long long id, const char* tag) {
    return "{\"@type\":\"chat\",\"id\":" + std::to_string(id) +
           ",\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":" + std::to_string(id) +
           "},\"title\":\"Back\",\"last_message\":null,\"positions\":[" + main_position("900") +
           "],\"unread_count\":1,\"@extra\":\"" + tag + "\"}";
}

class ChatBackInMainList : public ::testing::TestWithParam<ReturnRoad> {
protected:
    void SetUp() override {
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, "chats 60");
        run_td_object(cap.st, R"({"@type":"chats","total_count":1,"chat_ids":[10],"@extra":"getChats:1"})");
        run_td_object(cap.st, private_chat(10, "getChat:1:10"));
        ASSERT_EQ(cap.events_of("chat").size(), 1u);
    }
    // Archived: the row goes; messages in the archive do not bring it back.
    void archive() {
        run_td_object(cap.st, position_update(10, main_position("0")));
        run_td_object(cap.st, last_message_update(10, msg(10, 3, "in the archive"), kArchive));
        EXPECT_EQ(cap.events_of("chat_position").back(),
                  R"({"type":"chat_position","chat_id":10,"order":0,"pinned":false})");
        EXPECT_EQ(fetches(10), 0u);
    }
    std::size_t fetches(long long chat) const {
        std::size_t n = 0;
        for (const auto& r : cap.requests())
            if (r.find("\"@extra\":\"liveGetChat:" + std::to_string(chat) + "\"") != std::string::npos) ++n;
        return n;
    }
    EngineCapture cap;
};

TEST_P(ChatBackInMainList, IsAskedForAndReportedAgain) {
    archive();
    cap.clear();
    for (const std::string& u : GetParam().updates) run_td_object(cap.st, u);
    ASSERT_EQ(fetches(10), 1u);
    run_td_object(cap.st, private_chat(10, "liveGetChat:10"));
    const std::vector<std::string> rows = cap.events_of("chat");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("\"order\":900"), std::string::npos);
    // Back for good: later updates do not ask again.
    run_td_object(cap.st, position_update(10, main_position("950")));
    run_td_object(cap.st, last_message_update(10, msg(10, 4, "again"), main_position("960")));
    EXPECT_EQ(fetches(10), 1u);
}

TEST_P(ChatBackInMainList, DuringALoadIsAskedForWhenTheLoadEnds) {
    archive();
    run_command(cap.st, "chats 60");
    run_td_object(cap.st, R"({"@type":"chats","total_count":1,"chat_ids":[20],"@extra":"getChats:2"})");
    cap.clear();
    for (const std::string& u : GetParam().updates) run_td_object(cap.st, u);
    EXPECT_EQ(fetches(10), 0u);
    run_td_object(cap.st, private_chat(20, "getChat:2:20"));
    EXPECT_EQ(cap.events_of("chats_end").size(), 1u);
    EXPECT_EQ(fetches(10), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ChatBackInMainList,
    ::testing::Values(ReturnRoad{"NewMessageCarryingAPosition", {last_message_update(10, msg(10, 5, "back"), kMain)}},
                      ReturnRoad{"NewOrder", {position_update(10, main_position("123"))}},
                      ReturnRoad{"AddedThenOrdered", {added_to_main(10), position_update(10, main_position("123"))}}),
    [](const ::testing::TestParamInfo<ReturnRoad>& info) { return std::string(info.param.name); });

TEST(ChatBackInMainListOnce, ChatNeverShownIsAskedForWhenAddedAndOrdered) {
    EngineCapture cap;
    cap.st.auth.state = kAuthReady;
    // A position alone for a chat the interface never had asks for nothing...
    run_td_object(cap.st, position_update(11, main_position("5")));
    EXPECT_TRUE(cap.requests().empty());
    // ...but a chat added to the main list (unarchived before it was ever shown) is.
    run_td_object(cap.st, added_to_main(11));
    run_td_object(cap.st, position_update(11, main_position("6")));
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_NE(cap.requests()[0].find("liveGetChat:11"), std::string::npos);
}

}  // namespace
