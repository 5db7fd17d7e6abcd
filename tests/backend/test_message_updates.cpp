// Live message updates: each update type as the events it must write, including
// the removals (reactions taken back, reply counts back to zero) and the ids ZUVov
// only dropped from its cache, which are not deletions.
#include <gtest/gtest.h>

#include <functional>

#include "engine_capture.h"
#include "message_updates.h"
#include "user_cache.h"

namespace {

// Unlike the reader test's helper, chat comes before id. A non-empty `rest_after_date` must start
// with a comma. The date is always 500 and the text is always "hello".
std::string msg(long long chat, long long id, const std::string& rest_after_date, bool outgoing = false,
                long long sender = 1001) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":" + std::to_string(sender) +
           "},\"chat_id\":" + std::to_string(chat) + ",\"is_outgoing\":" + (outgoing ? "true" : "false") +
           ",\"date\":500" + rest_after_date +
           ",\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":\"formattedText\",\"text\":\"hello\","
           "\"entities\":[]}}}";
}

// A reactions fragment with one emoji reaction counted 2 and chosen by the current user. Its list
// also carries fields the reader does not emit.
const std::string kReactions =
    "\"reactions\":{\"@type\":\"messageReactions\",\"reactions\":[{\"@type\":\"messageReaction\",\"type\":{\"@type\":"
    "\"reactionTypeEmoji\",\"emoji\":\"\xF0\x9F\x91\x8D\"},\"total_count\":2,\"is_chosen\":true,\"used_sender_id\":"
    "null,"
    "\"recent_sender_ids\":[]}],\"are_tags\":false,\"paid_reactors\":[],\"can_get_added_reactions\":false}";

// Chat -42 and message 7 are fixed. `info` is spliced raw, so passing null makes interaction_info
// itself null.
std::string interaction(const std::string& info) {
    return "{\"@type\":\"updateMessageInteractionInfo\",\"chat_id\":-42,\"message_id\":7,\"interaction_info\":" + info +
           "}";
}

std::string reply_info(int count) {
    return "\"reply_info\":{\"@type\":\"messageReplyInfo\",\"reply_count\":" + std::to_string(count) +
           ",\"recent_replier_ids\":[],\"last_read_inbox_message_id\":0,\"last_read_outbox_message_id\":0,"
           "\"last_message_id\":0}";
}

// A route handler of any topic, which takes its view of the engine state (topic_state.h).
using Handler = std::function<void(EngineState&, const std::string&, const std::string&)>;

// Each handler is checked against the exact list of events it writes, and an empty list means it
// must write nothing. For example, send succeeded writes two events but none when old_message_id
// is 0. A failed send whose message cannot be read falls back to the update's chat_id and leaves
// out the error text. A reply count of 0 is still reported, and null reactions become an empty
// array. A photo edit without a caption writes nothing. An unknown connection state is reported as
// "unknown". Deletions keep the given id order and are skipped when only dropped from the cache or
// when the list is empty.
TEST(MessageUpdates, EachUpdateBecomesItsEvents) {
    struct Case {
        const char* name;
        Handler handler;
        std::string update;
        std::vector<std::string> events;
    } cases[] = {
        {"send succeeded",
         handle_update_message_send_succeeded,
         "{\"@type\":\"updateMessageSendSucceeded\",\"message\":" + msg(-42, 15, "", true) + ",\"old_message_id\":10}",
         {"{\"type\":\"message_send_succeeded\",\"chat_id\":-42,\"old_id\":10,\"new_id\":15,\"date\":500}",
          "{\"type\":\"message\",\"chat_id\":-42,\"id\":15,\"outgoing\":true,\"date\":500,\"content_type\":"
          "\"messageText\",\"text\":\"hello\"}"}},
        {"send succeeded without old id",
         handle_update_message_send_succeeded,
         "{\"@type\":\"updateMessageSendSucceeded\",\"message\":" + msg(-42, 15, "", true) + ",\"old_message_id\":0}",
         {}},
        {"send failed with text",
         handle_update_message_send_failed,
         "{\"@type\":\"updateMessageSendFailed\",\"message\":" + msg(-42, 16, "", true) +
             ",\"old_message_id\":11,\"error\":{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_WRITE_FORBIDDEN\"}"
             "}",
         {"{\"type\":\"message_send_failed\",\"chat_id\":-42,\"old_id\":11,\"error\":\"CHAT_WRITE_FORBIDDEN\"}"}},
        {"send failed, unreadable message, chat from update",
         handle_update_message_send_failed,
         "{\"@type\":\"updateMessageSendFailed\",\"chat_id\":-43,\"message\":{},\"old_message_id\":12,\"error\":{\"@"
         "type\":"
         "\"error\",\"code\":400}}",
         {"{\"type\":\"message_send_failed\",\"chat_id\":-43,\"old_id\":12}"}},
        {"acknowledged",
         handle_update_message_send_acknowledged,
         "{\"@type\":\"updateMessageSendAcknowledged\",\"chat_id\":-42,\"message_id\":10}",
         {"{\"type\":\"message_send_acked\",\"chat_id\":-42,\"id\":10}"}},
        {"acknowledged without chat",
         handle_update_message_send_acknowledged,
         "{\"@type\":\"updateMessageSendAcknowledged\",\"message_id\":10}",
         {}},
        {"replies only",
         handle_update_message_interaction_info,
         interaction("{\"@type\":\"messageInteractionInfo\",\"view_count\":3," + reply_info(3) + "}"),
         {"{\"type\":\"message_reply_count\",\"chat_id\":-42,\"id\":7,\"reply_count\":3}"}},
        {"replies back to zero",
         handle_update_message_interaction_info,
         interaction("{\"@type\":\"messageInteractionInfo\",\"view_count\":3," + reply_info(0) +
                     ",\"reactions\":null}"),
         {"{\"type\":\"message_reply_count\",\"chat_id\":-42,\"id\":7,\"reply_count\":0}",
          "{\"type\":\"message_reactions\",\"chat_id\":-42,\"id\":7,\"reactions\":[]}"}},
        {"reactions",
         handle_update_message_interaction_info,
         interaction("{\"@type\":\"messageInteractionInfo\",\"view_count\":0,\"reply_info\":null," + kReactions + "}"),
         {"{\"type\":\"message_reactions\",\"chat_id\":-42,\"id\":7,\"reactions\":[{\"emoji\":\"\xF0\x9F\x91\x8D\","
          "\"count\":2,\"chosen\":true}]}"}},
        {"interaction info gone",
         handle_update_message_interaction_info,
         interaction("null"),
         {"{\"type\":\"message_reactions\",\"chat_id\":-42,\"id\":7,\"reactions\":[]}"}},
        {"edited text",
         handle_update_message_content,
         "{\"@type\":\"updateMessageContent\",\"chat_id\":5,\"message_id\":9,\"new_content\":{\"@type\":"
         "\"messageText\","
         "\"text\":{\"@type\":\"formattedText\",\"text\":\"new \\\"text\\\"\",\"entities\":[]}}}",
         {"{\"type\":\"message_update\",\"chat_id\":5,\"id\":9,\"text\":\"new \\\"text\\\"\"}"}},
        {"edited caption",
         handle_update_message_content,
         "{\"@type\":\"updateMessageContent\",\"chat_id\":5,\"message_id\":9,\"new_content\":{\"@type\":"
         "\"messagePhoto\","
         "\"photo\":{},\"caption\":{\"@type\":\"formattedText\",\"text\":\"cap\",\"entities\":[]}}}",
         {"{\"type\":\"message_update\",\"chat_id\":5,\"id\":9,\"text\":\"cap\"}"}},
        {"photo without caption",
         handle_update_message_content,
         "{\"@type\":\"updateMessageContent\",\"chat_id\":5,\"message_id\":9,\"new_content\":{\"@type\":"
         "\"messagePhoto\","
         "\"photo\":{},\"caption\":{\"@type\":\"formattedText\",\"text\":\"\",\"entities\":[]}}}",
         {}},
        {"connecting to proxy",
         handle_update_connection_state,
         "{\"@type\":\"updateConnectionState\",\"state\":{\"@type\":\"connectionStateConnectingToProxy\"}}",
         {"{\"type\":\"connection_state\",\"state\":\"connecting_to_proxy\"}"}},
        {"connecting",
         handle_update_connection_state,
         "{\"@type\":\"updateConnectionState\",\"state\":{\"@type\":\"connectionStateConnecting\"}}",
         {"{\"type\":\"connection_state\",\"state\":\"connecting\"}"}},
        {"unlisted state",
         handle_update_connection_state,
         "{\"@type\":\"updateConnectionState\",\"state\":{\"@type\":\"connectionStateSomethingNew\"}}",
         {"{\"type\":\"connection_state\",\"state\":\"unknown\"}"}},
        {"deleted for good",
         handle_update_delete_messages,
         "{\"@type\":\"updateDeleteMessages\",\"chat_id\":5,\"message_ids\":[3,1,2],\"is_permanent\":true,"
         "\"from_cache\":false}",
         {"{\"type\":\"messages_deleted\",\"chat_id\":5,\"message_ids\":[3,1,2]}"}},
        {"only dropped from the cache",
         handle_update_delete_messages,
         "{\"@type\":\"updateDeleteMessages\",\"chat_id\":5,\"message_ids\":[3],\"is_permanent\":false,"
         "\"from_cache\":true}",
         {}},
        {"no ids",
         handle_update_delete_messages,
         "{\"@type\":\"updateDeleteMessages\",\"chat_id\":5,\"message_ids\":[],\"is_permanent\":true,"
         "\"from_cache\":false}",
         {}},
    };
    // A fresh EngineCapture per case keeps one case's state from reaching the next. The third
    // handler argument is passed empty.
    for (const auto& c : cases) {
        EngineCapture cap;
        c.handler(cap.st, c.update, "");
        EXPECT_EQ(cap.events(), c.events) << c.name;
    }
}

// 1500 ids go in and one event comes out. Its list ends at 1024 and contains no 1025, so the first
// 1024 ids are kept in order.
TEST(MessageUpdates, DeletionListsAreCappedAt1024Ids) {
    std::string ids;
    for (int i = 1; i <= 1500; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
    EngineCapture cap;
    handle_update_delete_messages(cap.st,
                                  "{\"@type\":\"updateDeleteMessages\",\"chat_id\":5,\"message_ids\":[" + ids +
                                      "],\"is_permanent\":true,\"from_cache\":false}",
                                  "");
    auto ev = cap.events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NE(ev[0].find(",1024]}"), std::string::npos);
    EXPECT_EQ(ev[0].find(",1025"), std::string::npos);
}

TEST(MessageUpdates, NewMessageWritesMessageNewThenTheHubDecision) {
    EngineCapture cap;
    // Auth is set to ready and chat 5 gets a notification settings entry before the update is
    // handled. The hub event is expected with both in place.
    cap.st.auth.state = kAuthReady;
    cap.st.notify.chat_settings[5] = ChatNotifySettingsCache{true, 0, false, "{}"};
    handle_update_new_message(cap.st, "{\"@type\":\"updateNewMessage\",\"message\":" + msg(5, 20, "") + "}", "");
    auto ev = cap.events();
    ASSERT_EQ(ev.size(), 2u);
    // The event must start with its type, chat id and message id, while the rest of its members
    // are left unchecked.
    EXPECT_EQ(ev[0].rfind("{\"type\":\"message_new\",\"chat_id\":5,\"id\":20,", 0), 0u) << ev[0];
    EXPECT_EQ(ev[0].find("sender_name"), std::string::npos);  // user not cached yet
    EXPECT_EQ(ev[1],
              "{\"type\":\"hub_notify_message\",\"chat_id\":5,\"message_id\":20,\"date\":500,\"text\":\"hello\"}");
    // Sender 1001 was not in the user cache, so the event has no sender_name and the id is queued
    // for a request.
    EXPECT_EQ(cap.st.users.request_queue, std::vector<std::int64_t>{1001});

    // clear drops the captured events but keeps the engine state, including the queued user.
    cap.clear();
    // The second message is outgoing, so it still produces message_new but no hub notification.
    handle_update_new_message(cap.st, "{\"@type\":\"updateNewMessage\",\"message\":" + msg(5, 21, "", true) + "}", "");
    EXPECT_EQ(cap.events_of("message_new").size(), 1u);
    EXPECT_TRUE(cap.events_of("hub_notify_message").empty());
}

// Every live event that carries a message's text carries all of it, up to the library's
// 4096 characters: 4096 Cyrillic letters are 8192 bytes.
TEST(MessageUpdates, LongTextsArriveWholeInLiveEvents) {
    // 4096 two-byte letters make 8192 bytes, well past any byte-based preview limit.
    std::string text;
    for (int i = 0; i < 4096; ++i) text += "\xD0\x96";  // Cyrillic Zhe
    const std::string content = "{\"@type\":\"messageText\",\"text\":{\"@type\":\"formattedText\",\"text\":\"" + text +
                                "\",\"entities\":[]},\"link_preview\":null}";
    const std::string message =
        "{\"@type\":\"message\",\"id\":30,\"sender_id\":{\"@type\":\"messageSenderUser\","
        "\"user_id\":1001},\"chat_id\":5,\"is_outgoing\":true,\"date\":500,\"content\":" +
        content + "}";
    const struct {
        const char* update;
        std::string json;
        const char* event;
    } cases[] = {
        {"new message", "{\"@type\":\"updateNewMessage\",\"message\":" + message + "}", "message_new"},
        {"send succeeded",
         "{\"@type\":\"updateMessageSendSucceeded\",\"message\":" + message + ",\"old_message_id\":29}", "message"},
        {"edit", "{\"@type\":\"updateMessageContent\",\"chat_id\":5,\"message_id\":30,\"new_content\":" + content + "}",
         "message_update"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.update);
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        // Each update goes through run_td_object, which picks the handler from the update's type,
        // so routing is exercised along with the handler.
        run_td_object(cap.st, c.json);
        const std::vector<std::string> events = cap.events_of(c.event);
        ASSERT_EQ(events.size(), 1u);
        // The whole text must appear unchanged as the event's "text" member, with no cut and no
        // ellipsis.
        EXPECT_NE(events[0].find("\"text\":\"" + text + "\""), std::string::npos);
    }
}

}  // namespace
