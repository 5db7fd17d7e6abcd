// Chat actions, thread/pin/query commands and message actions as command lines
// (reply, request) and their answers (events), in tables.
#include <gtest/gtest.h>

#include <functional>

#include "chat_actions.h"
#include "engine_capture.h"
#include "message_actions.h"
#include "threads_pins.h"

namespace {

using Cmd = void (*)(EngineState&, const std::string&);
// A route handler of any topic, which takes its view of the engine state (topic_state.h).
using Handler = std::function<void(EngineState&, const std::string&, const std::string&)>;

// Each row runs one command handler on its argument text and expects exactly one status line, plus
// either no request or exactly the request given. Usage errors send nothing.
TEST(CommandLines, ReplyAndRequest) {
    struct Case {
        Cmd cmd;
        // Row traces: "5 all 10 11" revokes for all with tag delete:5:all. "5 10  11", with no
        // "all", takes 10 and 11 as ids, does not revoke and tags self. forward keeps a duplicate
        // id but rejects 0. react defaults to add and accepts only lowercase add or remove.
        std::string args;
        std::string reply;
        std::string request;  // exact request, "" for none
    } cases[] = {
        {cmd_delete, "5 all 10 11", "OK delete",
         "{\"@type\":\"deleteMessages\",\"chat_id\":5,\"message_ids\":[10,11],\"revoke\":true,\"@extra\":\"delete:5:"
         "all\"}"},
        {cmd_delete, "5 10  11", "OK delete",
         "{\"@type\":\"deleteMessages\",\"chat_id\":5,\"message_ids\":[10,11],\"revoke\":false,\"@extra\":\"delete:5:"
         "self\"}"},
        {cmd_delete, "5 all", "ERR usage delete <chat_id> <self|all> <message_id...>", ""},
        {cmd_delete, "5 all 10 x", "ERR usage delete <chat_id> <self|all> <message_id...>", ""},
        {cmd_forward, "5 6 10 10", "OK forward",
         "{\"@type\":\"forwardMessages\",\"chat_id\":5,\"from_chat_id\":6,\"message_ids\":[10,10],\"options\":{\"@"
         "type\":"
         "\"messageSendOptions\",\"suggested_post_info\":null,\"disable_notification\":false,\"from_background\":false,"
         "\"protect_content\":false,\"allow_paid_broadcast\":false,\"paid_message_star_count\":0,"
         "\"update_order_of_installed_sticker_sets\":false,\"scheduling_state\":null,\"effect_id\":0,\"sending_id\":1,"
         "\"only_preview\":false},\"send_copy\":false,\"remove_caption\":false,\"@extra\":\"forward:5:6\"}"},
        {cmd_forward, "5 6 10 0", "ERR usage forward <chat_id> <from_chat_id> <message_id...>", ""},
        {cmd_react, "5 10 \xF0\x9F\x91\x8D", "OK react",
         "{\"@type\":\"addMessageReaction\",\"chat_id\":5,\"message_id\":10,\"reaction_type\":{\"@type\":"
         "\"reactionTypeEmoji\",\"emoji\":\"\xF0\x9F\x91\x8D\"},\"is_big\":false,\"update_recent_reactions\":true,"
         "\"@extra\":\"react:5:10:add\"}"},
        {cmd_react, "5 10 \xF0\x9F\x91\x8D remove", "OK react",
         "{\"@type\":\"removeMessageReaction\",\"chat_id\":5,\"message_id\":10,\"reaction_type\":{\"@type\":"
         "\"reactionTypeEmoji\",\"emoji\":\"\xF0\x9F\x91\x8D\"},\"@extra\":\"react:5:10:remove\"}"},
        {cmd_react, "5 10 \xF0\x9F\x91\x8D ADD", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", ""},
        {cmd_react, "5 10 a\x01", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", ""},
        {cmd_react, "5 10 \xE2\x80\xAE\xF0\x9F\x91\x8D", "ERR usage react <chat_id> <message_id> <emoji> <add|remove>",
         ""},
        {cmd_react,
         "5 10 a\xC2\xA0"
         "b",
         "ERR usage react <chat_id> <message_id> <emoji> <add|remove>", ""},
        {cmd_pin, "5 10", "OK pin",
         "{\"@type\":\"pinChatMessage\",\"chat_id\":5,\"message_id\":10,\"disable_notification\":false,"
         "\"only_for_self\":false,\"@extra\":\"pin:5:10\"}"},
        {cmd_pin, "5 -10 yes 1", "OK pin",
         "{\"@type\":\"pinChatMessage\",\"chat_id\":5,\"message_id\":-10,\"disable_notification\":false,"
         "\"only_for_self\":true,\"@extra\":\"pin:5:-10\"}"},
        {cmd_pin, "5 0", "ERR usage pin <chat_id> <message_id> [disable_notification] [only_for_self]", ""},
        {cmd_join, "5 6", "ERR usage join <chat_id>", ""},
        {cmd_join, "-5", "OK join", "{\"@type\":\"joinChat\",\"chat_id\":-5,\"@extra\":\"join:-5\"}"},
        {cmd_clear_history, "-5", "OK clear_history",
         "{\"@type\":\"deleteChatHistory\",\"chat_id\":-5,\"remove_from_chat_list\":false,\"revoke\":false,"
         "\"@extra\":\"clearHistory:-5\"}"},
        {cmd_thread_open, "-100 55 1000", "OK thread_open",
         "{\"@type\":\"getMessageThread\",\"chat_id\":-100,\"message_id\":55,\"@extra\":\"threadOpen:-100:55:8:100\"}"},
        {cmd_thread_open, "-100 0", "ERR usage thread_open <channel_chat_id> <post_message_id> [limit]", ""},
        {cmd_props, "5 -3", "OK props",
         "{\"@type\":\"getMessageProperties\",\"chat_id\":5,\"message_id\":-3,\"@extra\":\"props:5:-3\"}"},
        {cmd_read, "5 -3", "ERR usage read <chat_id> <message_id>", ""},
        {cmd_read, "5 3", "OK read",
         "{\"@type\":\"viewMessages\",\"chat_id\":5,\"message_ids\":[3],\"source\":{\"@type\":"
         "\"messageSourceChatHistory\"},"
         "\"force_read\":true,\"@extra\":\"read:5:3\"}"},
        {cmd_pinned_list, "5 500", "OK pinned_list",
         "{\"@type\":\"searchChatMessages\",\"chat_id\":5,\"topic_id\":null,\"query\":\"\",\"sender_id\":null,"
         "\"from_message_id\":0,\"offset\":0,\"limit\":100,\"filter\":{\"@type\":\"searchMessagesFilterPinned\"},"
         "\"@extra\":\"pinned_list:5:1\"}"},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        // In Ready the login gate stays out of the way, so only each handler's own checks decide
        // the reply.
        cap.st.auth.state = kAuthReady;
        // With gen 7 set, thread_open "-100 55 1000" is tagged with gen 8 and its limit is carried
        // as 100. pinned_list 500 is likewise sent with limit 100.
        cap.st.history.gen = 7;
        // In pin "5 -10 yes 1", only_for_self becomes true while disable_notification stays false.
        // Negative message ids pass pin and props but fail read, and 0 fails pin and thread_open.
        c.cmd(cap.st, c.args);
        EXPECT_EQ(cap.status(), std::vector<std::string>{c.reply}) << c.args;
        auto req = cap.requests();
        // An empty request means none may be sent, since a usage error must stop before anything
        // goes out.
        if (c.request.empty()) {
            EXPECT_TRUE(req.empty()) << c.args;
        } else {
            EXPECT_EQ(req, std::vector<std::string>{c.request}) << c.args;
        }
    }
}

// An outgoing text message, id 40 in chat 5 with date 9. Its text reappears in the pinned, list
// and preview events.
const std::string kMsg =
    "{\"@type\":\"message\",\"id\":40,\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":1},\"chat_id\":5,"
    "\"is_outgoing\":true,\"date\":9,\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":\"formattedText\","
    "\"text\":\"pinned text\",\"entities\":[]}}}";

// Each handler gets the answer object and the tag its request carried. Chat and message ids in the
// events come from the tag, so "props:0:0" reports chat 0 and id 0. An error without a code
// reports -1 and omits message. "clearHistory:x", whose chat id does not parse, gives no event.
TEST(Answers, BecomeTheirEvents) {
    struct Case {
        Handler handler;
        std::string json;
        std::string tag;
        // Events are listed in the order emitted. The pinned list answer gives one item per
        // message, then an end event with gen 4 from the tag, count 1 and total_count 3 from the
        // answer. Its error gives count 0 and no total. An absent can_be_pinned reports false, and
        // thread info with chat_id 0 emits nothing.
        std::vector<std::string> events;
    } cases[] = {
        {handle_pin_ok, "{\"@type\":\"ok\"}", "pin:5:40", {"{\"type\":\"pin_ok\",\"chat_id\":5,\"id\":40}"}},
        {handle_pin_error,
         "{\"@type\":\"error\",\"code\":400,\"message\":\"x\"}",
         "pin:5:40",
         {"{\"type\":\"pin_error\",\"chat_id\":5,\"id\":40,\"code\":400,\"message\":\"x\"}"}},
        {handle_react_error,
         "{\"@type\":\"error\"}",
         "react:5:40",
         {"{\"type\":\"reaction_error\",\"chat_id\":5,\"id\":40,\"code\":-1}"}},
        {handle_react_ok,
         "{\"@type\":\"ok\"}",
         "react:5:40:remove",
         {"{\"type\":\"reaction_ok\",\"chat_id\":5,\"id\":40,\"mode\":\"remove\"}"}},
        {handle_delete_error,
         "{\"@type\":\"error\",\"code\":403}",
         "delete:5:all",
         {"{\"type\":\"delete_error\",\"chat_id\":5,\"scope\":\"all\",\"code\":403}"}},
        {handle_chat_action_ok,
         "{\"@type\":\"ok\"}",
         "deleteChatHistory:5",
         {"{\"type\":\"chat_deleted\",\"chat_id\":5}"}},
        {handle_chat_action_ok, "{\"@type\":\"ok\"}", "clearHistory:x", {}},
        {handle_action_error,
         "{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_NOT_FOUND\"}",
         "deleteChatHistory:5",
         {"{\"type\":\"action_error\",\"action\":\"delete_chat\",\"chat_id\":5,\"code\":400,\"message\":\"CHAT_NOT_"
          "FOUND\"}"}},
        {handle_action_error,
         "{\"@type\":\"error\",\"code\":400}",
         "muteToggle:6:0",
         {"{\"type\":\"action_error\",\"action\":\"mute\",\"chat_id\":6,\"code\":400}"}},
        {handle_action_error,
         "{\"@type\":\"error\"}",
         "read:7:3",
         {"{\"type\":\"action_error\",\"action\":\"read\",\"chat_id\":7,\"code\":-1}"}},
        {handle_pinned_answer,
         kMsg,
         "pinned:5:2",
         {"{\"type\":\"pinned_message\",\"chat_id\":5,\"id\":40,\"outgoing\":true,\"date\":9,\"content_type\":"
          "\"messageText\",\"text\":\"pinned text\"}"}},
        {handle_pinned_error,
         "{\"@type\":\"error\",\"code\":404}",
         "pinned:5:2",
         {"{\"type\":\"pinned_none\",\"chat_id\":5}"}},
        {handle_pinned_list_answer,
         "{\"@type\":\"foundChatMessages\",\"total_count\":3,\"messages\":[" + kMsg + "]}",
         "pinned_list:5:4",
         {"{\"type\":\"pinned_list_item\",\"chat_id\":5,\"id\":40,\"outgoing\":true,\"date\":9,\"content_type\":"
          "\"messageText\",\"text\":\"pinned text\"}",
          "{\"type\":\"pinned_list_end\",\"chat_id\":5,\"gen\":4,\"count\":1,\"total_count\":3}"}},
        {handle_pinned_list_error,
         "{\"@type\":\"error\"}",
         "pinned_list:5:4",
         {"{\"type\":\"pinned_list_end\",\"chat_id\":5,\"gen\":4,\"count\":0}"}},
        {handle_properties_answer,
         "{\"@type\":\"messageProperties\",\"can_be_copied\":true,\"can_be_deleted_for_all_users\":true,"
         "\"can_be_deleted_only_for_self\":false,\"can_be_edited\":true,\"can_be_forwarded\":true,\"can_be_replied\":"
         "true}",
         "props:5:40",
         {"{\"type\":\"message_properties\",\"chat_id\":5,\"id\":40,\"can_be_deleted_only_for_self\":false,"
          "\"can_be_deleted_for_all_users\":true,\"can_be_edited\":true,\"can_be_forwarded\":true,\"can_be_replied\":"
          "true,"
          "\"can_be_copied\":true,\"can_be_pinned\":false}"}},
        {handle_properties_error,
         "{\"@type\":\"error\",\"code\":400,\"message\":\"m\"}",
         "props:0:0",
         {"{\"type\":\"message_properties_error\",\"chat_id\":0,\"id\":0,\"code\":400,\"message\":\"m\"}"}},
        {handle_preview_answer,
         kMsg,
         "preview:5:40",
         {"{\"type\":\"message_preview\",\"chat_id\":5,\"id\":40,\"text\":\"pinned text\"}"}},
        {handle_thread_info,
         "{\"@type\":\"messageThreadInfo\",\"chat_id\":0,\"message_thread_id\":5}",
         "threadOpen:-100:55:8:60",
         {}},
        {handle_thread_open_error,
         "{\"@type\":\"error\",\"code\":400,\"message\":\"MSG_ID_INVALID\"}",
         "threadOpen:-100:55:8:60",
         {"{\"type\":\"thread_open_error\",\"channel_chat_id\":-100,\"post_message_id\":55,\"gen\":8,\"code\":400,"
          "\"message\":\"MSG_ID_INVALID\"}"}},
    };
    for (const auto& c : cases) {
        // A new capture per row keeps events from piling up across cases.
        EngineCapture cap;
        c.handler(cap.st, c.json, c.tag);
        EXPECT_EQ(cap.events(), c.events) << c.tag;
    }
}

// A thread info naming chat -604 emits thread_info and history_begin under gen 8 from the tag,
// makes -604 the open chat and sends three requests. A tag limit of 0 shows up as limit 1.
TEST(Answers, ThreadInfoOpensTheThreadChatAndItsFirstPage) {
    EngineCapture cap;
    handle_thread_info(cap.st,
                       "{\"@type\":\"messageThreadInfo\",\"chat_id\":-604,\"message_thread_id\":90,\"messages\":[]}",
                       "threadOpen:-100:55:8:0");
    EXPECT_EQ(cap.events(),
              (std::vector<std::string>{"{\"type\":\"thread_info\",\"channel_chat_id\":-100,\"post_message_id\":55,"
                                        "\"thread_chat_id\":-604,\"message_thread_id\":90,\"gen\":8}",
                                        "{\"type\":\"history_begin\",\"chat_id\":-604,\"gen\":8,\"clear\":true,"
                                        "\"from_message_id\":0,\"limit\":1}"}));
    EXPECT_EQ(cap.st.history.open_chat_id, -604);
    auto req = cap.requests();
    ASSERT_EQ(req.size(), 3u);
    // The second request is the first history page, cleared, under the same gen and limit.
    EXPECT_NE(req[1].find("\"@extra\":\"history:-604:8:clear:0:1\""), std::string::npos) << req[1];
    // The thread's pinned panel shows the discussion chat's pinned message.
    EXPECT_NE(req[2].find("\"@type\":\"getChatPinnedMessage\",\"chat_id\":-604"), std::string::npos) << req[2];
    EXPECT_NE(req[2].find("\"@extra\":\"pinned:-604:"), std::string::npos) << req[2];
}

// Join and leave answers set is_member for the chat named in the tag. Each pin success on a
// non-zero chat requests the pinned message again under a counter that goes 1, then 2. Chat 0
// sends nothing, so exactly two requests go out.
TEST(Answers, JoinLeaveKeepMembershipAndPinRereads) {
    EngineCapture cap;
    handle_chat_action_ok(cap.st, "{\"@type\":\"ok\"}", "join:-5");
    EXPECT_TRUE(cap.st.chats.is_member.at(-5));
    handle_chat_action_ok(cap.st, "{\"@type\":\"ok\"}", "leave:-5");
    EXPECT_FALSE(cap.st.chats.is_member.at(-5));
    handle_action_error(cap.st, "{\"@type\":\"error\"}", "join:-5");
    EXPECT_FALSE(cap.st.chats.is_member.at(-5));  // an error never changes membership
    handle_pin_ok(cap.st, "{\"@type\":\"ok\"}", "pin:5:40");
    handle_pin_ok(cap.st, "{\"@type\":\"ok\"}", "pin:5:41");
    handle_pin_ok(cap.st, "{\"@type\":\"ok\"}", "pin:0:41");
    auto req = cap.requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_NE(req[0].find("\"@extra\":\"pinned:5:1\""), std::string::npos);
    EXPECT_NE(req[1].find("\"@extra\":\"pinned:5:2\""), std::string::npos);
}

}  // namespace
