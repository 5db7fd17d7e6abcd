// Chat list loading, membership checks, live chats and the mute state of rows.
#include <gtest/gtest.h>

#include "chat_list.h"
#include "chat_notify_cache.h"
#include "engine_capture.h"
#include "user_cache.h"

namespace {

std::string last_msg(long long id, long long chat, const std::string& text) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":1},\"chat_id\":" + std::to_string(chat) +
           ",\"is_outgoing\":true,\"date\":1700000001,\"interaction_info\":{\"@type\":\"messageInteractionInfo\","
           "\"reply_info\":{\"@type\":\"messageReplyInfo\",\"reply_count\":0,\"last_read_outbox_message_id\":999}},"
           "\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":\"formattedText\",\"text\":\"" +
           text + "\",\"entities\":[]}}}";
}

// A chat in the library's member order: last_message precedes the counters.
std::string chat(long long id, const std::string& type, const std::string& title, const std::string& last = "null",
                 const std::string& settings =
                     "{\"@type\":\"chatNotificationSettings\",\"use_default_mute_for\":false,"
                     "\"mute_for\":0}") {
    return "{\"@type\":\"chat\",\"id\":" + std::to_string(id) + ",\"type\":" + type + ",\"title\":\"" + title +
           "\",\"photo\":{\"@type\":\"chatPhotoInfo\",\"small\":{\"@type\":\"file\",\"id\":55}},\"last_message\":" +
           last +
           ",\"positions\":[{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListMain\"},\"order\":\"900\","
           "\"is_pinned\":false}],\"unread_count\":3,\"last_read_outbox_message_id\":7,\"notification_settings\":" +
           settings + "}";
}

const char kPrivate[] = "{\"@type\":\"chatTypePrivate\",\"user_id\":42}";
std::string supergroup(long long sg, bool channel) {
    return "{\"@type\":\"chatTypeSupergroup\",\"supergroup_id\":" + std::to_string(sg) +
           ",\"is_channel\":" + (channel ? "true" : "false") + "}";
}
std::string status_group(const std::string& status) {
    return "{\"@type\":\"supergroup\",\"id\":5,\"status\":{\"@type\":\"" + status + "\"},\"member_count\":3}";
}

class ChatList : public ::testing::Test {
protected:
    void SetUp() override { cap.st.auth.state = kAuthReady; }
    EngineCapture cap;
    bool logged(const std::string& text) {
        for (const auto& l : cap.log())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::string last_request() { return cap.requests().empty() ? "" : cap.requests().back(); }
};

TEST_F(ChatList, CommandGateAndLimits) {
    cap.st.auth.state = kAuthWaitCode;
    run_command(cap.st, "chats 60");
    EXPECT_TRUE(cap.requests().empty());
    EXPECT_TRUE(cap.events().empty());
    EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"}));
    cap.st.auth.state = kAuthReady;
    struct Case {
        const char* arg;
        const char* limit;
    } cases[] = {{"", "50"}, {"0", "1"}, {"500", "200"}, {"abc", "50"}, {"60", "60"}, {"6 0", "50"}};
    for (const auto& c : cases) {
        cmd_chats(cap.st, c.arg);
        EXPECT_NE(last_request().find(std::string("\"limit\":") + c.limit + ","), std::string::npos) << c.arg;
    }
    EXPECT_NE(last_request().find("\"@extra\":\"getChats:6\""), std::string::npos);
}

TEST_F(ChatList, LoadWritesRowsInOrderFiltersLeftChatsAndEnds) {
    cmd_chats(cap.st, "10");
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":3,\"chat_ids\":[10,-20,-30]}", "getChats:1");
    EXPECT_NE(last_request().find("\"chat_id\":10,\"@extra\":\"getChat:1:10\""), std::string::npos);
    handle_get_chat_answer(cap.st, chat(10, kPrivate, "Ann \\\"A\\\"\\nB", last_msg(77, 10, "hello")), "getChat:1:10");
    // Supergroup of unknown membership: one check, then filtered.
    handle_get_chat_answer(cap.st, chat(-20, supergroup(5, false), "Left group"), "getChat:1:-20");
    EXPECT_NE(last_request().find("getSupergroup"), std::string::npos);
    EXPECT_NE(last_request().find("\"@extra\":\"member:1:-20:sg:5\""), std::string::npos);
    size_t before = cap.requests().size();
    handle_member_answer(cap.st, status_group("chatMemberStatusLeft"), "member:1:-20:sg:5");
    EXPECT_EQ(cap.requests().size(), before + 1);  // next chat
    handle_get_chat_answer(cap.st, chat(-30, supergroup(6, true), "News"), "getChat:1:-30");
    handle_member_answer(cap.st, status_group("chatMemberStatusMember"), "member:1:-30:sg:6");

    std::vector<std::string> rows = cap.events_of("chat");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(
        rows[0],
        "{\"type\":\"chat\",\"id\":10,\"title\":\"Ann \\\"A\\\"\\nB\",\"chat_type\":\"private\",\"photo_small_id\":55,"
        "\"order\":900,\"unread_count\":3,\"last_read_outbox_message_id\":7,\"last_message_id\":77,"
        "\"last_date\":1700000001,\"last_content_type\":\"messageText\",\"last_text\":\"hello\","
        "\"last_outgoing\":true,\"muted_known\":true,\"muted\":false}");
    EXPECT_NE(rows[1].find("\"id\":-30,\"title\":\"News\",\"chat_type\":\"channel\""), std::string::npos);
    EXPECT_EQ(cap.events_of("chats_end"), std::vector<std::string>({"{\"type\":\"chats_end\",\"gen\":1}"}));
    EXPECT_EQ(cap.events().front(), "{\"type\":\"chats_begin\",\"gen\":1}");
    EXPECT_EQ(cap.events().back(), "{\"type\":\"chats_end\",\"gen\":1}");
    EXPECT_TRUE(logged("MEMBER_STATUS chat_id=-20 status=left member=0"));
    EXPECT_TRUE(cap.st.chats.is_member[10]);
    EXPECT_FALSE(cap.st.chats.is_member[-20]);
    EXPECT_EQ(cap.st.notify.peer_user_chat_id[42], 10);

    // The next load filters the left group at once, without asking again.
    cap.clear();
    cmd_chats(cap.st, "10");
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":1,\"chat_ids\":[-20]}", "getChats:2");
    handle_get_chat_answer(cap.st, chat(-20, supergroup(5, false), "Left group"), "getChat:2:-20");
    EXPECT_TRUE(cap.events_of("chat").empty());
    EXPECT_EQ(cap.events_of("chats_end").size(), 1u);
    for (const auto& r : cap.requests()) EXPECT_EQ(r.find("getSupergroup"), std::string::npos);
    EXPECT_TRUE(logged("CHAT_FILTERED chat_id=-20 chat_type=supergroup title=Left group reason=not_member"));
}

TEST_F(ChatList, FailedChatDoesNotStallTheLoadAndOldGenerationsAreDropped) {
    cmd_chats(cap.st, "");
    cmd_chats(cap.st, "");  // the first load is abandoned
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":1,\"chat_ids\":[1]}", "getChats:1");
    EXPECT_EQ(cap.requests().size(), 2u);
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":2,\"chat_ids\":[1,2]}", "getChats:2");
    handle_get_chat_error(
        cap.st, "{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_NOT_FOUND\",\"@extra\":\"getChat:2:1\"}",
        "getChat:2:1");
    EXPECT_NE(last_request().find("\"@extra\":\"getChat:2:2\""), std::string::npos);
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
    handle_get_chat_answer(cap.st, chat(1, kPrivate, "stale"), "getChat:1:1");  // old generation
    handle_get_chat_answer(cap.st, chat(2, kPrivate, "Two"), "getChat:2:2");
    std::vector<std::string> rows = cap.events_of("chat");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NE(rows[0].find("\"title\":\"Two\""), std::string::npos);
    EXPECT_EQ(cap.events_of("chats_end"), std::vector<std::string>({"{\"type\":\"chats_end\",\"gen\":2}"}));
    // Empty list: begin and end only.
    cap.clear();
    cmd_chats(cap.st, "");
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":0,\"chat_ids\":[]}", "getChats:3");
    EXPECT_EQ(cap.events(),
              std::vector<std::string>({"{\"type\":\"chats_begin\",\"gen\":3}", "{\"type\":\"chats_end\",\"gen\":3}"}));
}

TEST_F(ChatList, FailedChatListRequestEndsTheLoadWithItsError) {
    run_command(cap.st, "chats 60");
    cap.clear();
    run_td_object(cap.st, R"({"@type":"error","code":500,"message":"Internal Server Error","@extra":"getChats:1"})");
    EXPECT_EQ(
        cap.events_of("chats_end"),
        std::vector<std::string>({R"({"type":"chats_end","gen":1,"code":500,"message":"Internal Server Error"})"}));
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);  // still reported as any library error
    EXPECT_TRUE(logged("CHAT_LIST_ERROR gen=1 code=500 msg=Internal Server Error"));
    // The load is over: a chat first seen in an update is fetched at once.
    request_live_chat(cap.st, 77);
    EXPECT_NE(last_request().find("\"@extra\":\"liveGetChat:77\""), std::string::npos);

    // The error of an abandoned load ends nothing; the newer load ends as usual.
    run_command(cap.st, "chats 60");
    run_command(cap.st, "chats 60");
    cap.clear();
    run_td_object(cap.st, R"({"@type":"error","code":500,"message":"Timeout","@extra":"getChats:2"})");
    EXPECT_TRUE(cap.events_of("chats_end").empty());
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
    run_td_object(cap.st, R"({"@type":"chats","total_count":0,"chat_ids":[],"@extra":"getChats:3"})");
    EXPECT_EQ(cap.events_of("chats_end"), std::vector<std::string>({R"({"type":"chats_end","gen":3})"}));
}

TEST_F(ChatList, MembershipErrorShowsTheChatButAsksAgainNextTime) {
    cmd_chats(cap.st, "");
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":1,\"chat_ids\":[-30]}", "getChats:1");
    handle_get_chat_answer(cap.st, chat(-30, supergroup(6, true), "News"), "getChat:1:-30");
    handle_member_error(cap.st, "{\"@type\":\"error\",\"code\":500,\"message\":\"Timeout\"}", "member:1:-30:sg:6");
    EXPECT_EQ(cap.events_of("chat").size(), 1u);
    EXPECT_EQ(cap.events_of("chats_end").size(), 1u);
    EXPECT_EQ(cap.st.chats.is_member.count(-30), 0u);
}

TEST_F(ChatList, LiveChatsAreFetchedOnceAndCheckedOutsideALoad) {
    request_live_chat(cap.st, -40);
    request_live_chat(cap.st, -40);
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_NE(cap.requests()[0].find("\"@extra\":\"liveGetChat:-40\""), std::string::npos);
    handle_live_get_chat_answer(cap.st, chat(-40, supergroup(8, false), "Fresh"), "liveGetChat:-40");
    EXPECT_NE(last_request().find("\"@extra\":\"liveMember:-40:sg:8\""), std::string::npos);
    handle_live_member_answer(cap.st, status_group("chatMemberStatusMember"), "liveMember:-40:sg:8");
    EXPECT_EQ(cap.events_of("chat").size(), 1u);
    request_live_chat(cap.st, -40);  // shown: never fetched again
    EXPECT_EQ(cap.requests().size(), 2u);
    // A failed fetch is reported and the next update asks again.
    request_live_chat(cap.st, -42);
    run_td_object(cap.st, R"({"@type":"error","code":500,"message":"Timeout","@extra":"liveGetChat:-42"})");
    EXPECT_EQ(cap.events_of("td_error").size(), 1u);
    request_live_chat(cap.st, -42);
    EXPECT_EQ(cap.requests().size(), 4u);
    EXPECT_NE(last_request().find("\"@extra\":\"liveGetChat:-42\""), std::string::npos);
    // No live fetch while a load runs.
    cmd_chats(cap.st, "");
    handle_get_chats_answer(cap.st, "{\"@type\":\"chats\",\"total_count\":1,\"chat_ids\":[9]}", "getChats:1");
    size_t n = cap.requests().size();
    request_live_chat(cap.st, -41);
    EXPECT_EQ(cap.requests().size(), n);
}

// A chat as the library announces it, with its unread count then.
std::string announced(long long id, const std::string& type, int unread) {
    return "{\"@type\":\"updateNewChat\",\"chat\":{\"@type\":\"chat\",\"id\":" + std::to_string(id) +
           ",\"type\":" + type +
           ",\"title\":\"G\",\"last_message\":null,\"positions\":[],\"unread_count\":" + std::to_string(unread) + "}}";
}

std::string read_inbox(long long id, int unread) {
    return "{\"@type\":\"updateChatReadInbox\",\"chat_id\":" + std::to_string(id) +
           ",\"last_read_inbox_message_id\":1,\"unread_count\":" + std::to_string(unread) + "}";
}

// A group's count waits while the user's membership of it is asked: messages into a group the
// user has left never count as new, those into one the user is in do, however many came
// meanwhile; a private chat's count goes out at once.
TEST(ChatListUnread, AGroupsCountWaitsForTheMembershipAnswer) {
    const struct {
        const char* status;
        std::vector<std::string> settled;  // what the answer lets out
        std::size_t after;                 // counts written once a later count came
    } cases[] = {
        {"chatMemberStatusMember", {R"({"type":"chat_unread","chat_id":-40,"unread_count":7,"new_unread":2})"}, 3},
        {"chatMemberStatusLeft", {R"({"type":"chat_unread","chat_id":-40,"unread_count":7})"}, 2},
    };
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_td_object(cap.st, announced(-40, supergroup(8, false), 5));
        run_td_object(cap.st, announced(42, kPrivate, 0));
        run_td_object(cap.st, read_inbox(-40, 6));
        run_td_object(cap.st, read_inbox(42, 1));
        run_td_object(cap.st, read_inbox(-40, 7));
        EXPECT_EQ(cap.events_of("chat_unread"),
                  std::vector<std::string>({R"({"type":"chat_unread","chat_id":42,"unread_count":1,"new_unread":1})"}))
            << c.status;
        handle_live_get_chat_answer(cap.st, chat(-40, supergroup(8, false), "G"), "liveGetChat:-40");
        EXPECT_EQ(cap.events_of("chat_unread").size(), 1u) << c.status << ": the chat came, its membership not yet";
        handle_live_member_answer(cap.st, status_group(c.status), "liveMember:-40:sg:8");
        std::vector<std::string> settled = cap.events_of("chat_unread");
        settled.erase(settled.begin());
        EXPECT_EQ(settled, c.settled) << c.status;
        // A member's later counts go out at once; a chat the user has left writes none.
        run_td_object(cap.st, read_inbox(-40, 8));
        EXPECT_EQ(cap.events_of("chat_unread").size(), c.after) << c.status;
    }
}

// Updates that arrive between "chats" and its getChats answer start live fetches of chats the
// load then reaches: each such chat is asked for once and reported once in the load, whatever
// the live fetch's state when the load gets to it. A chat shown before the load began is still
// reported by the load (the interface starts its rows afresh at chats_begin).
TEST_F(ChatList, ChatFetchedLiveDuringTheLoadIsAskedForAndReportedOnce) {
    enum class Live { ShownBeforeLoad, AnsweredBeforeIds, InFlightAtItsTurn, FailsAtItsTurn, GroupCheckAtItsTurn };
    struct Case {
        const char* name;
        Live live;
        int load_requests_for_ten;  // getChat of the load for chat 10
    } cases[] = {
        {"shown before the load", Live::ShownBeforeLoad, 1},
        {"answered before the ids", Live::AnsweredBeforeIds, 0},
        {"in flight at its turn", Live::InFlightAtItsTurn, 0},
        {"fails at its turn", Live::FailsAtItsTurn, 1},
        {"membership check at its turn", Live::GroupCheckAtItsTurn, 0},
    };
    const std::string ids = R"({"@type":"chats","total_count":2,"chat_ids":[10,11]})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineCapture run;
        run.st.auth.state = kAuthReady;
        const bool group = c.live == Live::GroupCheckAtItsTurn;
        const std::string ten = chat(10, group ? supergroup(5, false) : kPrivate, "Ten");
        auto requests_with = [&](const std::string& piece) {
            int n = 0;
            for (const auto& r : run.requests()) n += r.find(piece) != std::string::npos;
            return n;
        };
        if (c.live == Live::ShownBeforeLoad) {
            request_live_chat(run.st, 10);
            handle_live_get_chat_answer(run.st, ten, "liveGetChat:10");
        }
        run_command(run.st, "chats 60");
        const std::size_t begin = run.events().size();
        if (c.live != Live::ShownBeforeLoad) request_live_chat(run.st, 10);
        if (c.live == Live::AnsweredBeforeIds) handle_live_get_chat_answer(run.st, ten, "liveGetChat:10");
        handle_get_chats_answer(run.st, ids, "getChats:1");
        if (c.live == Live::InFlightAtItsTurn || c.live == Live::GroupCheckAtItsTurn) {
            EXPECT_EQ(requests_with("\"getChat:1:"), 0);  // the load waits for the live answer
            handle_live_get_chat_answer(run.st, ten, "liveGetChat:10");
        }
        if (c.live == Live::GroupCheckAtItsTurn) {
            EXPECT_EQ(requests_with("\"getChat:1:"), 0);  // and for its membership
            handle_live_member_answer(run.st, status_group("chatMemberStatusMember"), "liveMember:10:sg:5");
        }
        if (c.live == Live::FailsAtItsTurn)
            run_td_object(run.st, R"({"@type":"error","code":500,"message":"Timeout","@extra":"liveGetChat:10"})");
        // The load's own requests are answered until it ends.
        for (int guard = 0; guard < 5 && run.events_of("chats_end").empty(); ++guard) {
            const std::string last = run.requests().empty() ? "" : run.requests().back();
            if (last.find("\"getChat:1:10\"") != std::string::npos) handle_get_chat_answer(run.st, ten, "getChat:1:10");
            if (last.find("\"getChat:1:11\"") != std::string::npos)
                handle_get_chat_answer(run.st, chat(11, kPrivate, "Eleven"), "getChat:1:11");
        }
        EXPECT_EQ(requests_with("\"getChat:1:10\""), c.load_requests_for_ten);
        EXPECT_EQ(requests_with("\"getChat:1:11\""), 1);
        EXPECT_EQ(requests_with("\"liveGetChat:10\""), 1);
        const std::vector<std::string> all = run.events();
        const std::vector<std::string> after(all.begin() + static_cast<std::ptrdiff_t>(begin), all.end());
        int rows_ten = 0, rows_eleven = 0;
        for (const auto& e : after) {
            rows_ten += e.rfind("{\"type\":\"chat\",\"id\":10,", 0) == 0;
            rows_eleven += e.rfind("{\"type\":\"chat\",\"id\":11,", 0) == 0;
        }
        EXPECT_EQ(rows_ten, 1);
        EXPECT_EQ(rows_eleven, 1);
        EXPECT_EQ(run.events_of("chats_end"), std::vector<std::string>({"{\"type\":\"chats_end\",\"gen\":1}"}));
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.back(), "{\"type\":\"chats_end\",\"gen\":1}");
    }
}

TEST(ChatFieldReaders, ChatObjectsAndMemberStatus) {
    // The reply info inside the last message must not be read as the chat's counters.
    EngineState st;
    ChatFields c = read_chat_fields(st, 0, chat(5, kPrivate, "T", last_msg(1, 5, "x")));
    EXPECT_EQ(c.last_read_outbox_message_id, 7);
    EXPECT_EQ(c.chat_id, 5);
    EXPECT_TRUE(c.has_last_message);
    c = read_chat_fields(st, 3, "{\"@type\":\"chat\",\"title\":\"x\"}");
    EXPECT_EQ(c.chat_id, 3);
    EXPECT_EQ(c.chat_type, "unknown");
    EXPECT_FALSE(c.has_last_message);
    struct Case {
        const char* status;
        bool member;
        const char* kind;
    } cases[] = {
        {"{\"@type\":\"chatMemberStatusCreator\"}", true, "creator"},
        {"{\"@type\":\"chatMemberStatusLeft\"}", false, "left"},
        {"{\"@type\":\"chatMemberStatusBanned\",\"banned_until_date\":0}", false, "banned"},
        {"{\"@type\":\"chatMemberStatusRestricted\",\"is_member\":false}", false, "restricted_non_member"},
        {"{\"@type\":\"chatMemberStatusRestricted\",\"is_member\":true}", true, "restricted"},
        {"null", true, "unknown"},
    };
    for (const auto& k : cases) {
        std::string g =
            std::string("{\"@type\":\"basicGroup\",\"id\":1,\"member_count\":2,\"status\":") + k.status + "}";
        EXPECT_EQ(chat_member_status_is_member(g), k.member) << k.status;
        EXPECT_EQ(chat_member_status_kind(g), k.kind) << k.status;
    }
}

TEST(ChatNotifyCache, MuteRule) {
    EngineState st;
    struct Case {
        const char* settings;
        const char* type;
        bool scope_known;
        int scope_mute;
        bool known;
        bool muted;
    } cases[] = {
        {"{\"use_default_mute_for\":false,\"mute_for\":0}", "private", false, 0, true, false},
        {"{\"use_default_mute_for\":false,\"mute_for\":3600}", "private", false, 0, true, true},
        {"{\"use_default_mute_for\":true,\"mute_for\":0}", "supergroup", false, 0, false, false},
        {"{\"use_default_mute_for\":true,\"mute_for\":0}", "supergroup", true, 100, true, true},
        {"{\"use_default_mute_for\":true,\"mute_for\":0}", "unknown", true, 100, false, false},
        {"{\"use_default_mute_for\":false,\"mute_for\":99999999999}", "channel", false, 0, true, true},
        {"{\"use_default_mute_for\":false,\"mute_for\":-5}", "channel", false, 0, true, false},
        {"{\"sound_id\":1}", "private", true, 100, false, false},
    };
    std::int64_t id = 100;
    for (const auto& c : cases) {
        ++id;
        st.notify.scope_settings = {};
        NotifyScope scope = notify_scope_of_chat_type(c.type);
        if (scope != kNotifyScopeUnknown)
            st.notify.scope_settings[scope] = ScopeNotifySettings{c.scope_known, c.scope_mute};
        remember_chat(st, id, "t", c.type,
                      std::string("{\"@type\":\"chat\",\"notification_settings\":") + c.settings + "}");
        bool muted = true;
        EXPECT_EQ(chat_mute_state(st, id, muted), c.known) << c.settings;
        EXPECT_EQ(muted, c.muted) << c.settings;
    }
    EXPECT_EQ(st.notify.chat_settings[106].mute_for, 2147483647);
    remember_chat(st, 0, "x", "private", "{}");
    EXPECT_EQ(st.notify.chat_titles.count(0), 0u);
}

}  // namespace
