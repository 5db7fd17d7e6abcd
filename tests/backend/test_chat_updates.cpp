// Chat row updates and their filtering for chats the user has left.
#include <gtest/gtest.h>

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

using Handler = void (*)(EngineState&, const std::string&, const std::string&);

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

}  // namespace
