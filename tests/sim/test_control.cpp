// What tests inject through the control folder: updates from other users, faults per
// request type or tag, delays, lost answers, short first pages and failing sends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim_client.h"

using simtest::Client;
using simtest::control;
using simtest::Json;

namespace {

constexpr int64_t kMaya = 1001;            // private chat with Maya in the demo
constexpr int64_t kHikers = -501;          // basic group
constexpr int64_t kNews = -1000000000603;  // channel with a discussion group

// Each test gets a logged-in client on a fresh database. Faults are cleared before and after each
// test, and latency is reset to zero afterwards.
class Control : public ::testing::Test {
protected:
    void SetUp() override {
        // Faults are cleared before logging in, so a rule left active cannot hit the login
        // requests.
        control({{{"cmd", "clear_faults"}}});
        client_.login(simtest::fresh_dir("control"));
        // Login traffic is dropped so that a wait_for by type cannot match an object from the
        // login instead of one caused by the test.
        client_.clear_backlog();
    }
    void TearDown() override { control({{{"cmd", "clear_faults"}}, {{"cmd", "latency"}, {"ms", 0}}}); }

    // Fetches a page of history. With a tag, the request keeps that exact "@extra", which fault
    // rules can match, and only a "messages" reply counts, so an error answer gives null after the
    // timeout. Without a tag, request() returns whatever answer arrives.
    Json history(int64_t chat, int64_t from = 0, int offset = 0, int limit = 30, const std::string& tag = "") {
        Json req = {{"@type", "getChatHistory"}, {"chat_id", chat}, {"from_message_id", from},
                    {"offset", offset},          {"limit", limit},  {"only_local", false}};
        if (!tag.empty()) {
            req["@extra"] = tag;
            client_.send(req);
            return client_.wait_for("messages", [&](const Json& o) { return o.value("@extra", "") == tag; });
        }
        return client_.request(req);
    }

    Client client_;
};

// Writers wait for a control file to disappear instead of sleeping, so the library
// deletes it only after every command in it ran: by then even the last of many
// commands has left its trace (here the log line of a command no client takes).
TEST_F(Control, AFileIsDeletedOnlyAfterItsCommandsRan) {
    // The log goes to a fresh folder, so the file holds only this test's lines.
    const std::string log_path = simtest::fresh_dir("control_log") + "/zuvov.log";
    ASSERT_EQ(simtest::lib().set_log_file_path(log_path.c_str()), 1);
    simtest::lib().set_log_verbosity_level(1);
    std::vector<Json> commands;
    // 3000 commands go in one file, all for a client id no client has, so the only trace of each
    // is its log line. Finding the last title in the log shows that control() returned only after
    // the whole file had run.
    for (int i = 1; i <= 3000; ++i) {
        commands.push_back(
            {{"cmd", "chat_title"}, {"client_id", 999999}, {"chat_id", kHikers}, {"title", "t" + std::to_string(i)}});
    }
    control(commands);
    std::ifstream in(log_path);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    simtest::lib().set_log_file_path("");
    // On failure, the message shows the last 500 characters of the log, or the whole log when it
    // is shorter.
    EXPECT_NE(log.find("\"title\":\"t3000\""), std::string::npos)
        << log.substr(log.size() > 500 ? log.size() - 500 : 0);
}

TEST_F(Control, IncomingMessageArrivesWithItsChatUpdates) {
    control(
        {{{"cmd", "incoming_message"}, {"chat_id", kHikers}, {"sender_user_id", 1002}, {"text", "Summit at noon"}}});
    // The injected message comes from user 1002 into the basic group, so it must arrive as
    // incoming, not outgoing.
    Json update = client_.wait_for("updateNewMessage");
    ASSERT_FALSE(update.is_null());
    EXPECT_EQ(update["message"]["chat_id"], kHikers);
    EXPECT_EQ(update["message"]["sender_id"]["user_id"], 1002);
    EXPECT_EQ(update["message"]["content"]["text"]["text"], "Summit at noon");
    EXPECT_FALSE(update["message"]["is_outgoing"].get<bool>());
    // The last-message update must point at the same message id as the new-message update.
    Json last = client_.wait_for("updateChatLastMessage", [](const Json& u) { return u["chat_id"] == kHikers; });
    ASSERT_FALSE(last.is_null());
    EXPECT_EQ(last["last_message"]["id"], update["message"]["id"]);
    Json read = client_.wait_for("updateChatReadInbox", [](const Json& u) { return u["chat_id"] == kHikers; });
    ASSERT_FALSE(read.is_null());
    // At least 1, because the count may also include messages that were already unread in the
    // demo.
    EXPECT_GE(read["unread_count"].get<int>(), 1);
    // The history has it on top.
    Json page = history(kHikers, 0, 0, 1);
    EXPECT_EQ(page["messages"][0]["id"], update["message"]["id"]);
}

// As the real library does, a client hears of a chat before any update about it: a chat it was
// not told of yet comes first, once, with its unread count as it stood before the message.
TEST_F(Control, AnIncomingMessageIntoAChatNotToldOfYetAnnouncesTheChatFirst) {
    // Both messages go in one file, so the chat announcement and both messages come from a single
    // hand-over.
    control({{{"cmd", "incoming_message"}, {"chat_id", kHikers}, {"sender_user_id", 1002}, {"text", "one"}},
             {{"cmd", "incoming_message"}, {"chat_id", kHikers}, {"sender_user_id", 1002}, {"text", "two"}}});
    std::vector<std::string> order;
    std::vector<int> counts;  // the announced count, then each read-inbox count
    // Up to 200 pumps of 0.05 s, about 10 s, until three counts are seen. Each round rebuilds
    // order and counts from the whole backlog, which only grows here, so the last round holds the
    // full picture.
    for (int tries = 0; tries < 200 && counts.size() < 3; ++tries) {
        simtest::pump(0.05);
        order.clear();
        counts.clear();
        // Only updates about the basic group are kept. A new chat records its count, a new message
        // records only its place, a read-inbox update records its count, and continue skips every
        // other object.
        for (const Json& o : client_.backlog()) {
            const std::string type = o.value("@type", "");
            if (type == "updateNewChat" && o["chat"]["id"] == kHikers) {
                counts.push_back(o["chat"]["unread_count"].get<int>());
            } else if (type == "updateNewMessage" && o["message"]["chat_id"] == kHikers) {
            } else if (type == "updateChatReadInbox" && o["chat_id"] == kHikers) {
                counts.push_back(o["unread_count"].get<int>());
            } else {
                continue;
            }
            order.push_back(type);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"updateNewChat", "updateNewMessage", "updateChatReadInbox",
                                               "updateNewMessage", "updateChatReadInbox"}));
    // Counts rise by one per message from the announced value: for example, an announced 2 must be
    // followed by 3 and then 4.
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[1], counts[0] + 1);
    EXPECT_EQ(counts[2], counts[0] + 2);
}

TEST_F(Control, EditDeletionTitleAndRawUpdatesAreInjected) {
    // Ids are taken before the commands run: index 0 is the newest message and index 1 the one
    // before it.
    Json page = history(kMaya, 0, 0, 2);
    int64_t newest = page["messages"][0]["id"];
    int64_t older = page["messages"][1]["id"];
    // Four commands in one file, applied in the listed order; the last one injects an update
    // object given in full.
    control(
        {{{"cmd", "edit_message"}, {"chat_id", kMaya}, {"message_id", newest}, {"text", "edited"}},
         {{"cmd", "delete_messages"}, {"chat_id", kMaya}, {"message_ids", {older}}},
         {{"cmd", "chat_title"}, {"chat_id", kHikers}, {"title", "Hikers 2"}},
         {{"cmd", "update"},
          {"update", {{"@type", "updateChatOnlineMemberCount"}, {"chat_id", kHikers}, {"online_member_count", 3}}}}});
    Json content = client_.wait_for("updateMessageContent");
    ASSERT_FALSE(content.is_null());
    EXPECT_EQ(content["new_content"]["text"]["text"], "edited");
    Json deleted = client_.wait_for("updateDeleteMessages");
    ASSERT_FALSE(deleted.is_null());
    EXPECT_EQ(deleted["message_ids"][0], older);
    // An injected deletion is reported as permanent.
    EXPECT_TRUE(deleted["is_permanent"].get<bool>());
    EXPECT_EQ(client_.wait_for("updateChatTitle")["title"], "Hikers 2");
    EXPECT_EQ(client_.wait_for("updateChatOnlineMemberCount")["online_member_count"], 3);
    // The deleted message can no longer be fetched.
    Json gone = client_.request({{"@type", "getMessage"}, {"chat_id", kMaya}, {"message_id", older}});
    EXPECT_EQ(gone["@type"], "error");
}

TEST_F(Control, ErrorFaultsMatchTypeOrTagAndRunOut) {
    // A rule for tags that begin with "history:", used once, that answers with the given error
    // code and message.
    control({{{"cmd", "fault"},
              {"tag_prefix", "history:"},
              {"times", 1},
              {"error", {{"code", 500}, {"message", "Request timeout"}}}}});
    client_.send({{"@type", "getChatHistory"},
                  {"chat_id", kMaya},
                  {"from_message_id", 0},
                  {"offset", 0},
                  {"limit", 5},
                  {"only_local", false},
                  {"@extra", "history:1001:1:clear:0:5"}});
    Json failed =
        client_.wait_for("error", [](const Json& o) { return o.value("@extra", "") == "history:1001:1:clear:0:5"; });
    ASSERT_FALSE(failed.is_null());
    EXPECT_EQ(failed["code"], 500);
    EXPECT_EQ(failed["message"], "Request timeout");
    // Another tag is untouched, and the rule is used up after one match.
    EXPECT_EQ(history(kMaya, 0, 0, 5)["@type"], "messages");
    EXPECT_EQ(history(kMaya, 0, 0, 5, "history:1001:2:clear:0:5")["@type"], "messages");
}

// Without times the rule stays active, so it is cleared explicitly before the same request is
// retried.
TEST_F(Control, FloodWaitOnTheLoginIsScriptable) {
    control({{{"cmd", "fault"},
              {"request", "getChats"},
              {"error", {{"code", 429}, {"message", "Too Many Requests: retry after 7"}}}}});
    Json answer = client_.request({{"@type", "getChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 10}});
    EXPECT_EQ(answer["code"], 429);
    control({{{"cmd", "clear_faults"}}});
    EXPECT_EQ(
        client_.request({{"@type", "getChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 10}})["@type"],
        "chats");
}

TEST_F(Control, DroppedRequestsGetNoAnswerAndOthersGoOn) {
    // The first getChat is swallowed and gets no answer at all.
    control({{{"cmd", "fault"}, {"request", "getChat"}, {"drop", true}, {"times", 1}}});
    client_.send({{"@type", "getChat"}, {"chat_id", kMaya}, {"@extra", "lost"}});
    // A later request of another type is still answered while the dropped one stays unanswered.
    EXPECT_EQ(client_.request({{"@type", "getUser"}, {"user_id", 1002}})["@type"], "user");
    // Pumps for 0.4 s before concluding that the tag never arrived.
    EXPECT_TRUE(client_.no_answer("lost", 0.4));
}

TEST_F(Control, DelayedAnswerComesAfterALaterRequest) {
    // No times is given, so the 300 ms delay lasts until TearDown clears the faults.
    control({{{"cmd", "fault"}, {"request", "getUserFullInfo"}, {"delay_ms", 300}}});
    client_.send({{"@type", "getUserFullInfo"}, {"user_id", 1001}, {"@extra", "slow"}});
    client_.send({{"@type", "getUser"}, {"user_id", 1001}, {"@extra", "fast"}});
    // A position in the backlog is arrival order, since pump only appends; -1 means not yet
    // received.
    auto index_of = [&](const std::string& extra) {
        const auto& list = client_.backlog();
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].value("@extra", "") == extra) return static_cast<int>(i);
        }
        return -1;
    };
    // Up to 100 pumps of 0.05 s, about 5 s, waiting for the delayed answer.
    for (int i = 0; i < 100 && index_of("slow") < 0; ++i) simtest::pump(0.05);
    ASSERT_GE(index_of("slow"), 0);
    ASSERT_GE(index_of("fast"), 0);
    // The undelayed answer to the later request must have arrived first.
    EXPECT_LT(index_of("fast"), index_of("slow"));
}

TEST_F(Control, FirstHistoryPageMayComeBackShort) {
    // Only the first history page is cut, here to one message; the same request sent again gets
    // the full 30.
    control({{{"cmd", "short_first_page"}, {"count", 1}}});
    Json first = history(kMaya, 0, 0, 30);
    EXPECT_EQ(first["messages"].size(), 1u);
    Json again = history(kMaya, 0, 0, 30);
    EXPECT_EQ(again["messages"].size(), 30u);
    // A fault can shorten any page too.
    control({{{"cmd", "fault"}, {"request", "getChatHistory"}, {"short_page", 3}, {"times", 1}}});
    EXPECT_EQ(history(kMaya, 0, 0, 30)["messages"].size(), 3u);
}

TEST_F(Control, SendFailureIsReportedAfterThePendingMessage) {
    // send_fail lets the request itself succeed: the answer is the pending message, and the error
    // arrives later as an update.
    control({{{"cmd", "fault"},
              {"request", "sendMessage"},
              {"times", 1},
              {"send_fail", {{"code", 400}, {"message", "CHAT_WRITE_FORBIDDEN"}}}}});
    Json pending =
        client_.request({{"@type", "sendMessage"},
                         {"chat_id", kMaya},
                         {"input_message_content",
                          {{"@type", "inputMessageText"},
                           {"text", {{"@type", "formattedText"}, {"text", "hello"}, {"entities", Json::array()}}}}}});
    ASSERT_EQ(pending["@type"], "message");
    Json failed = client_.wait_for("updateMessageSendFailed");
    ASSERT_FALSE(failed.is_null());
    // The failure update refers to the pending message by its old id.
    EXPECT_EQ(failed["old_message_id"], pending["id"]);
    EXPECT_EQ(failed["error"]["message"], "CHAT_WRITE_FORBIDDEN");
    EXPECT_EQ(failed["message"]["sending_state"]["@type"], "messageSendingStateFailed");
}

TEST_F(Control, IncomingCallRingsAndCanBeAnswered) {
    control({{{"cmd", "incoming_call"}, {"user_id", 1005}}});
    // An incoming call from user 1005 shows up as an updateCall that is pending and not outgoing.
    Json ring = client_.wait_for("updateCall");
    ASSERT_FALSE(ring.is_null());
    EXPECT_FALSE(ring["call"]["is_outgoing"].get<bool>());
    EXPECT_EQ(ring["call"]["state"]["@type"], "callStatePending");
    // acceptCall is given a complete callProtocol object.
    Json protocol = {{"@type", "callProtocol"}, {"udp_p2p", true}, {"udp_reflector", true},
                     {"min_layer", 65},         {"max_layer", 92}, {"library_versions", {"2.4.4"}}};
    EXPECT_EQ(
        client_.request({{"@type", "acceptCall"}, {"call_id", ring["call"]["id"]}, {"protocol", protocol}})["@type"],
        "ok");
    // Accepting must move the call to the ready state, reported by a later updateCall.
    Json ready =
        client_.wait_for("updateCall", [](const Json& u) { return u["call"]["state"]["@type"] == "callStateReady"; });
    ASSERT_FALSE(ready.is_null());
    Json discard = client_.request({{"@type", "discardCall"},
                                    {"call_id", ring["call"]["id"]},
                                    {"is_disconnected", false},
                                    {"invite_link", ""},
                                    {"duration", 3},
                                    {"is_video", false},
                                    {"connection_id", "0"}});
    EXPECT_EQ(discard["@type"], "ok");
    // After a discard the call is gone, so a second discard is answered with an error.
    Json again = client_.request({{"@type", "discardCall"}, {"call_id", ring["call"]["id"]}});
    EXPECT_EQ(again["message"], "Call not found");
}

TEST_F(Control, LatencyDelaysEveryAnswer) {
    // 150 ms of latency is set, and TearDown sets it back to 0. The check below requires at least
    // 0.12 s, 30 ms less than the latency.
    control({{{"cmd", "latency"}, {"ms", 150}}});
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client_.request({{"@type", "getUser"}, {"user_id", 1001}})["@type"], "user");
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0.12);
    (void)kNews;
}

}  // namespace
