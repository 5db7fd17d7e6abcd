// wirehost with the simulated ZUVov library, end to end: login (code, wrong code,
// two-step password), the chat list with its left chats filtered, chat updates,
// opening a chat and paging its history (with the retry of a short first page), a
// restart on the same database, and every request checked against the schema.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/sim_wirehost.h"

namespace {

constexpr long long kCorvidDev = -1000000000601;   // supergroup, administrator
constexpr long long kBookClub = -503;              // basic group the account left
constexpr long long kOldProject = -1000000000605;  // supergroup the account left

// True when s begins with p. A p longer than s compares unequal, so the result is false.
bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

TEST(LoginChatsSim, LoginWithCodeReportsEachStateAndTheOwnUser) {
    SimWirehost b;
    ASSERT_TRUE(b.start_logged_in());
    const std::string& out = b.stdout_seen();
    // at moves to each match, so each state line must appear at or after the previous one. A
    // missing or out-of-order line fails and prints the whole stdout.
    size_t at = 0;
    for (const char* line : {"AUTH_STATE WaitPhoneNumber", "NEED phone", "AUTH_STATE WaitCode", "NEED code",
                             "AUTH_STATE Ready", "ME id=1000"}) {
        size_t p = out.find(line, at);
        ASSERT_NE(p, std::string::npos) << line << "\n" << out;
        at = p;
    }
    // Besides stdout, the event stream must carry the own user and exactly one code_info, for SMS
    // with code length 5.
    EXPECT_FALSE(b.wait_event({"{\"type\":\"me\",\"id\":1000"}).empty());
    std::vector<std::string> code = b.events_of("code_info");
    ASSERT_EQ(code.size(), 1u);
    EXPECT_TRUE(starts_with(code[0], "{\"type\":\"code_info\",\"delivery\":\"sms\",\"length\":5")) << code[0];
    EXPECT_FALSE(b.events_of("auth_state").empty());
    // The last auth_state event must be Ready.
    EXPECT_EQ(b.events_of("auth_state").back(), "{\"type\":\"auth_state\",\"state\":\"Ready\"}");
    RunResult r = b.stop();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The log is read after stop, so it is complete. It must contain neither the login code nor
    // the phone digits sent during login.
    const std::string log = b.log();
    EXPECT_EQ(log.find("12345"), std::string::npos) << "login code in the log";
    EXPECT_EQ(log.find("5550100"), std::string::npos) << "phone number in the log";
    EXPECT_EQ(b.check_requests(), "");
}

// "resend" at the code step: the library sends the next code by a call and says WaitCode
// again; the new way is reported. A second "resend" has no further way: its error comes back,
// and no code information is repeated.
TEST(LoginChatsSim, ResentCodeReportsHowTheNewCodeComes) {
    SimWirehost b;
    ASSERT_TRUE(b.start());
    ASSERT_TRUE(b.wait_stdout("NEED phone"));
    b.send("phone +1 555 0100");
    ASSERT_TRUE(b.wait_stdout("NEED code"));
    ASSERT_FALSE(b.wait_event({"{\"type\":\"code_info\",\"delivery\":\"sms\""}).empty());
    // Later waits start at this index, so they match only events after the resend, not the first
    // SMS code_info.
    const std::size_t before = b.events().size();
    b.send("resend");
    ASSERT_FALSE(b.wait_event({"{\"type\":\"code_info\",\"delivery\":\"call\""}, before).empty()) << b.events_text();
    ASSERT_TRUE(b.wait_log("CODE_INFO type=call"));
    const std::size_t resent = b.events().size();
    b.send("resend");
    // The second resend must come back as a td_error mentioning resend, searched for only after
    // the call code_info.
    ASSERT_FALSE(b.wait_event({"{\"type\":\"td_error\"", "resend"}, resent).empty());
    b.send("code 12345");
    ASSERT_TRUE(b.wait_stdout("AUTH_STATE Ready")) << b.stdout_seen();
    // Two code_info events in all, SMS then call; the failed resend adds none.
    EXPECT_EQ(b.events_of("code_info").size(), 2u) << b.events_text();
    // The WaitCode the library repeats after the first resend must not produce a second auth_state
    // event.
    EXPECT_EQ(b.events_with("{\"type\":\"auth_state\",\"state\":\"WaitCode\"}").size(), 1u);
    b.stop();
    EXPECT_EQ(b.check_requests(), "");
}

TEST(LoginChatsSim, WrongCodeIsAnErrorWithoutStateChangeAndPasswordLeadsToReady) {
    SimWirehost b;
    // The "password" option makes the account need a two-step password after the code, as the
    // later NEED password wait shows.
    ASSERT_TRUE(b.start({"password"}));
    ASSERT_TRUE(b.wait_stdout("NEED phone"));
    b.send("phone +1 555 0100");
    ASSERT_TRUE(b.wait_stdout("NEED code"));
    size_t before = b.events().size();
    b.send("code 99999");
    // A wrong code must produce a td_error after the index taken before sending it.
    ASSERT_FALSE(b.wait_event({"{\"type\":\"td_error\""}, before).empty());
    b.send("ping");  // one more pass: nothing else happened
    std::vector<std::string> after = b.events();
    // No event from before onward may be auth_state: a wrong code leaves the state at WaitCode.
    for (size_t k = before; k < after.size(); ++k)
        EXPECT_FALSE(starts_with(after[k], "{\"type\":\"auth_state\"")) << after[k];
    b.send("code 12345");
    ASSERT_TRUE(b.wait_stdout("NEED password")) << b.stdout_seen();
    b.send("password hunter2");
    ASSERT_TRUE(b.wait_stdout("AUTH_STATE Ready")) << b.stdout_seen();
    ASSERT_TRUE(b.wait_stdout("ME id="));
    // The password step is reported as a need event as well as on stdout.
    EXPECT_FALSE(b.wait_event({"{\"type\":\"need\",\"what\":\"password\"}"}).empty());
    b.stop();
    const std::string log = b.log();
    EXPECT_EQ(log.find("hunter2"), std::string::npos) << "password in the log";
    EXPECT_EQ(b.check_requests(), "");
}

TEST(LoginChatsSim, ChatListFiltersLeftChatsAndFollowsUpdates) {
    SimWirehost b;
    ASSERT_TRUE(b.start_logged_in());
    b.send("chats 60");
    // gen 1 is this run's first chats load. The loop keeps the last chats_begin and chats_end of
    // that generation, and only the rows between them are checked.
    ASSERT_FALSE(b.wait_event({"{\"type\":\"chats_end\",\"gen\":1}"}).empty());
    std::vector<std::string> ev = b.events();
    size_t begin = 0, end = 0;
    for (size_t i = 0; i < ev.size(); ++i) {
        if (ev[i] == "{\"type\":\"chats_begin\",\"gen\":1}") begin = i;
        if (ev[i] == "{\"type\":\"chats_end\",\"gen\":1}") end = i;
    }
    ASSERT_LT(begin, end);
    std::vector<std::string> rows;
    for (size_t i = begin + 1; i < end; ++i)
        if (starts_with(ev[i], "{\"type\":\"chat\",")) rows.push_back(ev[i]);
    // At least 20 rows are expected once left chats are removed.
    EXPECT_GE(rows.size(), 20u);
    bool dev_seen = false;
    for (const auto& row : rows) {
        // The trailing comma stops an id from matching a longer id that starts with the same
        // digits.
        EXPECT_EQ(row.find("\"id\":" + std::to_string(kBookClub) + ","), std::string::npos) << row;
        EXPECT_EQ(row.find("\"id\":" + std::to_string(kOldProject) + ","), std::string::npos) << row;
        if (row.find("\"id\":" + std::to_string(kCorvidDev) + ",\"title\":\"Corvid Dev\"") != std::string::npos) {
            dev_seen = true;
            EXPECT_NE(row.find("\"chat_type\":\"supergroup\""), std::string::npos) << row;
            // The administrator supergroup must be reported as a supergroup and as muted, with
            // muted_known true.
            EXPECT_NE(row.find("\"muted_known\":true,\"muted\":true"), std::string::npos) << row;
        }
        EXPECT_NE(row.find("\"muted_known\":"), std::string::npos) << row;
    }
    EXPECT_TRUE(dev_seen);

    const std::string dev = std::to_string(kCorvidDev);
    // Events from here on are the reactions to the injected updates, and each wait below searches
    // from mark.
    size_t mark = b.events().size();
    // The title carries an escaped quote and a newline. The chat_title event must carry them
    // escaped the same way.
    ASSERT_TRUE(b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatTitle\",\"chat_id\":" + dev +
                          ",\"title\":\"Dev \\\"quoted\\\"\\nline\"}}"));
    // order arrives as the string "42" and must be reported as the number 42. is_pinned must be
    // reported as pinned.
    ASSERT_TRUE(
        b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatPosition\",\"chat_id\":" + dev +
                  ",\"position\":{\"@type\":\"chatPosition\",\"list\":{\"@type\":\"chatListMain\"},\"order\":\"42\","
                  "\"is_pinned\":true,\"source\":null}}}"));
    ASSERT_TRUE(b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatReadInbox\",\"chat_id\":" + dev +
                          ",\"last_read_inbox_message_id\":1,\"unread_count\":7}}"));
    ASSERT_TRUE(b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatReadOutbox\",\"chat_id\":" + dev +
                          ",\"last_read_outbox_message_id\":3}}"));
    // A title change for a left chat must produce no event at all, checked below by searching
    // every event for its title.
    ASSERT_TRUE(b.control("{\"cmd\":\"update\",\"update\":{\"@type\":\"updateChatTitle\",\"chat_id\":" +
                          std::to_string(kOldProject) + ",\"title\":\"Left chat\"}}"));
    // An incoming message in the chat must at least emit a chat_last_message for it.
    ASSERT_TRUE(b.control("{\"cmd\":\"incoming_message\",\"chat_id\":" + dev + ",\"text\":\"fresh\"}"));
    for (const std::string& piece :
         {"{\"type\":\"chat_title\",\"chat_id\":" + dev + ",\"title\":\"Dev \\\"quoted\\\"\\nline\"}",
          "{\"type\":\"chat_position\",\"chat_id\":" + dev + ",\"order\":42,\"pinned\":true}",
          "{\"type\":\"chat_unread\",\"chat_id\":" + dev + ",\"unread_count\":7}",
          "{\"type\":\"chat_read_outbox\",\"chat_id\":" + dev + ",\"last_read_outbox_message_id\":3}",
          "{\"type\":\"chat_last_message\",\"chat_id\":" + dev + ","}) {
        EXPECT_FALSE(b.wait_event({piece}, mark).empty()) << piece;
    }
    for (const auto& e : b.events()) EXPECT_EQ(e.find("Left chat"), std::string::npos) << e;
    b.stop();
    EXPECT_EQ(b.check_requests(), "");
}

TEST(LoginChatsSim, OpenPagesHistoryAndRetriesAShortFirstPage) {
    SimWirehost b;
    ASSERT_TRUE(b.start_logged_in());
    const std::string dev = std::to_string(kCorvidDev);
    b.send("open " + dev);
    // The trailing comma in ",\"gen\":1," keeps this first history load from matching gen 10 or
    // later.
    ASSERT_FALSE(b.wait_event({"{\"type\":\"history_end\",\"chat_id\":" + dev + ",\"gen\":1,"}).empty());
    std::vector<std::string> ev = b.events();
    std::vector<std::string> page;
    long long oldest = 0;
    // Collects the type sequence of this chat's gen 1 events. Message events are recorded as
    // "message", and the id of the last one seen is kept as oldest.
    for (const auto& e : ev) {
        if (e.find("\"chat_id\":" + dev + ",\"gen\":1") == std::string::npos) continue;
        if (starts_with(e, "{\"type\":\"message\"")) {
            page.push_back("message");
            // "\"id\": finds the message id, not chat_id, because chat_id has an underscore before
            // id.
            oldest = std::stoll(e.substr(e.find("\"id\":") + 5));
        } else {
            // Offset 9 skips {"type":", so the substring up to the next quote is the type name,
            // e.g. history_begin.
            page.push_back(e.substr(9, e.find('"', 9) - 9));
        }
    }
    // Expected shape: history_begin, history_clear, the messages, history_end. With 33 entries, 33
    // − 3 gives the 30 messages the end event also counts.
    ASSERT_GE(page.size(), 4u);
    EXPECT_EQ(page.front(), "history_begin");
    EXPECT_EQ(page[1], "history_clear");
    EXPECT_EQ(page.back(), "history_end");
    size_t messages = page.size() - 3;
    EXPECT_EQ(messages, 30u);
    EXPECT_NE(b.events_of("history_end").back().find("\"count\":30,"), std::string::npos);

    // Asks for 20 more starting from the oldest shown id. The end event must echo gen 2, clear
    // false, that id and limit 20.
    b.send("history_more " + dev + " " + std::to_string(oldest) + " 20");
    ASSERT_FALSE(b.wait_event({"{\"type\":\"history_end\",\"chat_id\":" + dev +
                               ",\"gen\":2,\"clear\":false,\"from_message_id\":" + std::to_string(oldest) +
                               ",\"limit\":20,\"count\":"})
                     .empty());
    // The page starts at the oldest message shown and goes further back.
    int older = 0;
    for (const auto& e : b.events_of("message")) {
        // Counts gen 2 messages whose id, read after the six characters ,"id":, is below oldest.
        // At least 10 must be strictly older.
        if (e.find("\"gen\":2,") != std::string::npos && std::stoll(e.substr(e.find(",\"id\":") + 6)) < oldest) ++older;
    }
    EXPECT_GE(older, 10);

    // A chat whose first page comes back with one message is asked again, in append mode.
    ASSERT_TRUE(b.control("{\"cmd\":\"short_first_page\",\"count\":1}"));
    b.send("open 1001");
    // Generations keep counting across chats, so this open is gen 3: a clearing load from 0 with
    // limit 30 that got count 1.
    ASSERT_FALSE(
        b.wait_event({"{\"type\":\"history_end\",\"chat_id\":1001,\"gen\":3,\"clear\":true,\"from_message_id\":0,"
                      "\"limit\":30,\"count\":1,"})
            .empty());
    // The retry is gen 4 with clear false, so it appends to the short page instead of replacing
    // it, from 0 with the same limit.
    EXPECT_FALSE(
        b.wait_event({"{\"type\":\"history_begin\",\"chat_id\":1001,\"gen\":4,\"clear\":false,\"from_message_id\":0,"
                      "\"limit\":30}"})
            .empty());
    EXPECT_FALSE(b.wait_event({"{\"type\":\"history_end\",\"chat_id\":1001,\"gen\":4,\"clear\":false"}).empty());
    b.stop();
    // The log is read after stop and must record that the retry was scheduled.
    EXPECT_NE(b.log().find("history: scheduling getChatHistory retry"), std::string::npos);
    EXPECT_EQ(b.check_requests(), "");
}

TEST(LoginChatsSim, RestartOnTheSameDatabaseComesUpReadyWithTheSameChats) {
    // Both runs share this tree, so the second one starts on the first one's data.
    PackageTree tree;
    std::vector<std::string> first_rows;
    {
        SimWirehost b(&tree);
        ASSERT_TRUE(b.start_logged_in());
        b.send("chats 60");
        ASSERT_FALSE(b.wait_event({"{\"type\":\"chats_end\",\"gen\":1}"}).empty());
        first_rows = b.events_of("chat");
        ASSERT_EQ(b.stop().exit_code, 0);
    }
    SimWirehost again(&tree);
    // A plain start, not start_logged_in: the stored session alone must reach Ready without asking
    // for the phone.
    ASSERT_TRUE(again.start());
    ASSERT_TRUE(again.wait_stdout("AUTH_STATE Ready")) << again.stdout_seen();
    EXPECT_EQ(again.stdout_seen().find("NEED phone"), std::string::npos);
    again.send("chats 60");
    ASSERT_FALSE(again.wait_event({"{\"type\":\"chats_end\",\"gen\":1}"}).empty());
    std::vector<std::string> ids_first, ids_again;
    // Each row is cut before ",\"title\"", which leaves its type and id. The lists then compare
    // ids in order and ignore the later fields.
    for (const auto& r : first_rows) ids_first.push_back(r.substr(0, r.find(",\"title\"")));
    for (const auto& r : again.events_of("chat")) ids_again.push_back(r.substr(0, r.find(",\"title\"")));
    EXPECT_EQ(ids_again, ids_first);
}

// The library announces the list's chats in updates before it answers getChats; those
// updates start live fetches of chats the load then reaches. Every chat is asked for once and
// reported once per load, and a second load reports each chat again, once.
TEST(LoginChatsSim, EachChatOfALoadIsAskedForAndReportedOnce) {
    SimWirehost b;
    ASSERT_TRUE(b.start_logged_in());
    for (int gen = 1; gen <= 2; ++gen) {
        // Labels any failure with the load it happened in.
        SCOPED_TRACE("load " + std::to_string(gen));
        // A byte offset into the requests text, so this load's getChat requests are read from here
        // on.
        const std::size_t before_requests = b.requests().size();
        b.send("chats 60");
        // Rows are counted only between this load's begin and end events, not from updates outside
        // them.
        const std::string begin = "{\"type\":\"chats_begin\",\"gen\":" + std::to_string(gen) + "}";
        const std::string end = "{\"type\":\"chats_end\",\"gen\":" + std::to_string(gen) + "}";
        ASSERT_FALSE(b.wait_event({end}).empty());
        const std::vector<std::string> ev = b.events();
        std::map<long long, int> rows;
        bool inside = false;
        for (const auto& e : ev) {
            if (e == begin) inside = true;
            if (e == end) inside = false;
            // The prefix {"type":"chat","id": is 20 characters long, so substr(20) starts at the
            // id.
            if (inside && starts_with(e, "{\"type\":\"chat\",\"id\":")) ++rows[std::stoll(e.substr(20))];
        }
        EXPECT_GE(rows.size(), 20u);
        for (const auto& [id, n] : rows) EXPECT_EQ(n, 1) << "chat " << id;
        // getChat requests of this load, live or not, one per chat.
        std::map<long long, int> asked;
        std::istringstream lines(b.requests().substr(before_requests));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("{\"@type\":\"getChat\",\"chat_id\":");
            // The prefix {"@type":"getChat","chat_id": is 29 characters from at, so the id follows
            // it.
            if (at != std::string::npos) ++asked[std::stoll(line.substr(at + 29))];
        }
        // No chat may be asked for twice within one load, whether by a live fetch or by the load
        // itself.
        for (const auto& [id, n] : asked) EXPECT_EQ(n, 1) << "chat " << id;
        // Every reported chat must have been asked for during this load.
        for (const auto& [id, n] : rows) EXPECT_EQ(asked.count(id), 1u) << "chat " << id;
    }
    b.stop();
    EXPECT_EQ(b.check_requests(), "");
}

}  // namespace
