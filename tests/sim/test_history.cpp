// History paging with the real library's from_message_id / offset / limit rules, the
// chat list, threads, searches and the demo account's shape.
#include <gtest/gtest.h>

#include <set>

#include "sim_client.h"

using simtest::Client;
using simtest::Json;

namespace {

constexpr int64_t kMaya = 1001;
// Server message ids are multiples of 2^20, so index n maps to id n * kStep. For example, the
// 100th message has id 100 * 1048576 = 104857600.
constexpr int64_t kStep = int64_t{1} << 20;
// A channel id and the id of the chat its posts' comment threads open in. The checks on the
// thread's chat id and on linked_chat_id below tie the two together.
constexpr int64_t kNews = -1000000000603;
constexpr int64_t kNewsChat = -1000000000604;

class Account : public ::testing::Test {
protected:
    // Each test logs in on a fresh folder, so changes made by one test never reach another.
    void SetUp() override { client_.login(simtest::fresh_dir("history")); }
    // Plain getChatHistory with only_local false. The from, offset and limit values go through
    // unchecked, so tests can send invalid ones too.
    Json history(int64_t chat, int64_t from, int offset, int limit) {
        return client_.request({{"@type", "getChatHistory"},
                                {"chat_id", chat},
                                {"from_message_id", from},
                                {"offset", offset},
                                {"limit", limit},
                                {"only_local", false}});
    }
    // Message ids in the order the page lists them, newest first.
    std::vector<int64_t> ids(const Json& page) {
        std::vector<int64_t> out;
        for (const auto& m : page["messages"]) out.push_back(m["id"]);
        return out;
    }
    Client client_;
};

struct PageCase {
    const char* name;
    int64_t from_index;  // 0: from_message_id 0; otherwise the n-th message (1 = oldest)
    int offset;
    int limit;
    int64_t first_index;  // expected newest message of the page (n-th message)
    size_t count;
};

class HistoryPages : public Account, public ::testing::WithParamInterface<PageCase> {};

TEST_P(HistoryPages, FollowTheLibrarysPagingRules) {
    // Worked case anchored_81: from 200 with offset -40 starts 40 messages newer, at 240, and 81
    // messages run down to 160. For anchor_near_the_top, from 390 would start at 430, but only 400
    // exist, so the page runs from 400 down to 350, which is 51 messages.
    const PageCase& c = GetParam();
    // Maya's chat holds 400 messages with ids n * 2^20.
    Json page = history(kMaya, c.from_index * kStep, c.offset, c.limit);
    ASSERT_EQ(page["@type"], "messages") << page.dump();
    std::vector<int64_t> got = ids(page);
    ASSERT_EQ(got.size(), c.count);
    if (!got.empty()) {
        EXPECT_EQ(got.front(), c.first_index * kStep);
    }
    // Strictly decreasing ids also rule out duplicates within a page.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i - 1], got[i]) << "newest first";
    // total_count is expected to equal the number of messages on the page, not the size of the
    // whole history.
    EXPECT_EQ(page["total_count"], static_cast<int>(c.count));
}

// More traces. offset -1 from 100 starts at 101, so 50 messages run from 101 to 52. From 10 with
// limit 50 reaches only down to message 1, giving 10. A limit of 500 yields 100.
INSTANTIATE_TEST_SUITE_P(Cases, HistoryPages,
                         ::testing::Values(PageCase{"newest_page", 0, 0, 30, 400, 30},
                                           PageCase{"from_is_included", 100, 0, 50, 100, 50},
                                           PageCase{"offset_minus_one_adds_one_newer", 100, -1, 50, 101, 50},
                                           PageCase{"anchored_81", 200, -40, 81, 240, 81},
                                           PageCase{"anchor_near_the_top", 390, -40, 81, 400, 51},
                                           PageCase{"last_page_is_short", 10, 0, 50, 10, 10},
                                           PageCase{"limit_capped_at_100", 0, 0, 500, 400, 100},
                                           PageCase{"one", 0, 0, 1, 400, 1}),
                         [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

// Refused cases: a limit of 0, a positive offset, and an offset of -10 with a limit of only 10.
TEST_F(Account, BadPageParametersAreRefused) {
    EXPECT_EQ(history(kMaya, 0, 0, 0)["@type"], "error");
    EXPECT_EQ(history(kMaya, 0, 1, 10)["@type"], "error");
    EXPECT_EQ(history(kMaya, 0, -10, 10)["@type"], "error");
    EXPECT_EQ(history(424242, 0, 0, 10)["message"], "Chat not found");
}

TEST_F(Account, ChatListComesWithNewChatUpdatesFirst) {
    Json chats = client_.request({{"@type", "getChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 200}});
    ASSERT_EQ(chats["@type"], "chats");
    EXPECT_GE(chats["chat_ids"].size(), 20u);
    std::set<int64_t> announced;
    // Every chat that getChats returns must already have been announced by an updateNewChat among
    // the objects the client has collected.
    for (const Json& o : client_.backlog()) {
        if (o["@type"] == "updateNewChat") announced.insert(o["chat"]["id"].get<int64_t>());
    }
    for (const auto& id : chats["chat_ids"]) EXPECT_TRUE(announced.count(id.get<int64_t>())) << id;
    // Pinned chats lead, in pin order.
    EXPECT_EQ(chats["chat_ids"][0], kMaya);
    // Every kind of chat is there, including one the user has left.
    std::set<std::string> kinds;
    // Set once any basic group reports the user's status as left.
    bool left_seen = false;
    for (const auto& id : chats["chat_ids"]) {
        Json chat = client_.request({{"@type", "getChat"}, {"chat_id", id}});
        kinds.insert(chat["type"]["@type"].get<std::string>());
        if (chat["type"]["@type"] == "chatTypeBasicGroup") {
            Json g = client_.request({{"@type", "getBasicGroup"}, {"basic_group_id", chat["type"]["basic_group_id"]}});
            left_seen = left_seen || g["status"]["@type"] == "chatMemberStatusLeft";
        }
    }
    EXPECT_EQ(kinds,
              (std::set<std::string>{"chatTypePrivate", "chatTypeSecret", "chatTypeBasicGroup", "chatTypeSupergroup"}));
    EXPECT_TRUE(left_seen);
    // loadChats has nothing more to load now.
    EXPECT_EQ(
        client_.request({{"@type", "loadChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 20}})["code"],
        404);
}

TEST_F(Account, DemoHistoriesHoldEveryContentKind) {
    std::set<std::string> kinds;
    bool reply = false, forward = false, reactions = false, entity_url = false;
    // Walks four demo chats in full, page by page from the newest message.
    for (int64_t chat : {int64_t{kMaya}, int64_t{-501}, int64_t{-1000000000601}, kNews}) {
        for (int64_t from = 0;;) {
            Json page = history(chat, from, 0, 100);
            const Json& list = page["messages"];
            size_t fresh = 0;
            for (const auto& m : list) {
                // from_message_id is included in the next page, so the anchor repeats as its first
                // entry and is skipped here rather than counted twice.
                if (from != 0 && m["id"] == from) continue;
                ++fresh;
                kinds.insert(m["content"]["@type"].get<std::string>());
                reply = reply || !m["reply_to"].is_null();
                forward = forward || !m["forward_info"].is_null();
                reactions =
                    reactions || (!m["interaction_info"].is_null() && !m["interaction_info"]["reactions"].is_null());
                // Searches the whole serialized message, so an entity nested anywhere in its
                // content counts.
                entity_url = entity_url || m.dump().find("textEntityTypeTextUrl") != std::string::npos;
            }
            // A page that holds nothing beyond the repeated anchor, or nothing at all, means the
            // oldest message has been read.
            if (fresh == 0) break;
            // The next page is anchored at the oldest id seen so far.
            from = list.back()["id"];
        }
    }
    for (const char* kind : {"messageText", "messagePhoto", "messageVideo", "messageVoiceNote", "messageVideoNote",
                             "messageDocument", "messageChatAddMembers", "messageChatJoinByLink"}) {
        EXPECT_TRUE(kinds.count(kind)) << kind;
    }
    EXPECT_TRUE(reply);
    EXPECT_TRUE(forward);
    EXPECT_TRUE(reactions);
    EXPECT_TRUE(entity_url);
}

TEST_F(Account, ChannelPostsOpenTheirCommentThread) {
    Json page = history(kNews, 0, 0, 100);
    int64_t post = 0;
    // The first message carrying reply_info in its interaction_info is taken as a post that has a
    // comment thread.
    for (const auto& m : page["messages"]) {
        if (!m["interaction_info"].is_null() && !m["interaction_info"]["reply_info"].is_null()) {
            post = m["id"];
            break;
        }
    }
    ASSERT_NE(post, 0);
    Json thread = client_.request({{"@type", "getMessageThread"}, {"chat_id", kNews}, {"message_id", post}});
    ASSERT_EQ(thread["@type"], "messageThreadInfo") << thread.dump();
    // The thread lives in the linked discussion chat, not in the channel itself.
    EXPECT_EQ(thread["chat_id"], kNewsChat);
    int64_t thread_id = thread["message_thread_id"];
    Json replies = client_.request({{"@type", "getMessageThreadHistory"},
                                    {"chat_id", kNewsChat},
                                    {"message_id", thread_id},
                                    {"from_message_id", 0},
                                    {"offset", 0},
                                    {"limit", 50}});
    ASSERT_EQ(replies["@type"], "messages");
    ASSERT_GE(replies["messages"].size(), 2u);
    for (const auto& m : replies["messages"]) {
        // The message that opens the thread is skipped. Every other reply must carry the thread id
        // in its topic_id.
        if (m["id"] == thread_id) continue;
        EXPECT_EQ(m["topic_id"]["message_thread_id"], thread_id);
    }
    // Supergroup 603 is the one behind chat kNews, and its full info names the discussion chat as
    // linked.
    Json linked = client_.request({{"@type", "getSupergroupFullInfo"}, {"supergroup_id", 603}});
    EXPECT_EQ(linked["linked_chat_id"], kNewsChat);
    // A message in a private chat has no thread, so asking for one gives an error.
    EXPECT_EQ(client_.request({{"@type", "getMessageThread"}, {"chat_id", kMaya}, {"message_id", 5 * kStep}})["@type"],
              "error");
}

TEST_F(Account, SearchesFilterAndPage) {
    // searchChatMessages in Maya's chat with no topic or sender filter, starting at offset 0. Only
    // the filter, query, start id and limit vary.
    auto search = [&](const std::string& filter, const std::string& query, int64_t from, int limit) {
        return client_.request({{"@type", "searchChatMessages"},
                                {"chat_id", kMaya},
                                {"topic_id", nullptr},
                                {"query", query},
                                {"sender_id", nullptr},
                                {"from_message_id", from},
                                {"offset", 0},
                                {"limit", limit},
                                {"filter", {{"@type", filter}}}});
    };
    Json photos = search("searchMessagesFilterPhoto", "", 0, 100);
    ASSERT_EQ(photos["@type"], "foundChatMessages");
    ASSERT_GT(photos["messages"].size(), 0u);
    for (const auto& m : photos["messages"]) EXPECT_EQ(m["content"]["@type"], "messagePhoto");
    Json first = search("searchMessagesFilterEmpty", "", 0, 10);
    ASSERT_EQ(first["messages"].size(), 10u);
    // Paging continues from next_from_message_id, and the second page must start older than the
    // last message of the first.
    Json second = search("searchMessagesFilterEmpty", "", first["next_from_message_id"], 10);
    EXPECT_LT(second["messages"][0]["id"].get<int64_t>(), first["messages"][9]["id"].get<int64_t>());
    Json pinned = search("searchMessagesFilterPinned", "", 0, 50);
    // Maya's chat holds exactly one pinned message. Its id is matched against getChatPinnedMessage
    // at the end.
    EXPECT_EQ(pinned["messages"].size(), 1u);
    Json urls = search("searchMessagesFilterUrl", "", 0, 50);
    for (const auto& m : urls["messages"]) EXPECT_NE(m.dump().find("textEntityType"), std::string::npos);
    Json words = search("searchMessagesFilterEmpty", "THANKS", 0, 50);
    // An uppercase query still matches. Looking for "hanks" accepts both "thanks" and "Thanks".
    for (const auto& m : words["messages"]) EXPECT_NE(m.dump().find("hanks"), std::string::npos);
    Json pinned_message = client_.request({{"@type", "getChatPinnedMessage"}, {"chat_id", kMaya}});
    EXPECT_EQ(pinned_message["@type"], "message");
    EXPECT_EQ(pinned_message["id"], pinned["messages"][0]["id"]);
}

TEST_F(Account, AChatWithReactionsOffAllowsNone) {
    const int64_t flats = -1000000000602;
    Json chat = client_.request({{"@type", "getChat"}, {"chat_id", flats}});
    // Reactions being off shows up as chatAvailableReactionsSome with an empty list, not as a
    // separate type.
    ASSERT_EQ(chat["available_reactions"]["@type"], "chatAvailableReactionsSome") << chat.dump();
    EXPECT_TRUE(chat["available_reactions"]["reactions"].empty());
    Json page = history(flats, 0, 0, 1);
    ASSERT_EQ(page["messages"].size(), 1u);
    Json refused = client_.request({{"@type", "addMessageReaction"},
                                    {"chat_id", flats},
                                    {"message_id", page["messages"][0]["id"]},
                                    {"reaction_type", {{"@type", "reactionTypeEmoji"}, {"emoji", "\xF0\x9F\x91\x8D"}}},
                                    {"is_big", false},
                                    {"update_recent_reactions", true}});
    EXPECT_EQ(refused["@type"], "error");
    EXPECT_EQ(refused["message"], "REACTION_INVALID");
    // Other chats keep theirs: Maya's allows every reaction.
    EXPECT_EQ(client_.request({{"@type", "getChat"}, {"chat_id", kMaya}})["available_reactions"]["@type"],
              "chatAvailableReactionsAll");
}

TEST_F(Account, ReadingClearsTheUnreadCount) {
    // Chat 1007 starts with unread messages. Viewing its newest one with force_read is expected to
    // clear them all.
    Json chat = client_.request({{"@type", "getChat"}, {"chat_id", 1007}});
    ASSERT_GT(chat["unread_count"].get<int>(), 0);
    Json page = history(1007, 0, 0, 1);
    Json ok = client_.request({{"@type", "viewMessages"},
                               {"chat_id", 1007},
                               {"message_ids", {page["messages"][0]["id"]}},
                               {"source", {{"@type", "messageSourceChatHistory"}}},
                               {"force_read", true}});
    EXPECT_EQ(ok["@type"], "ok");
    // The predicate waits for the update for chat 1007 specifically, ignoring read updates for
    // other chats.
    Json read = client_.wait_for("updateChatReadInbox", [](const Json& u) { return u["chat_id"] == 1007; });
    ASSERT_FALSE(read.is_null());
    EXPECT_EQ(read["unread_count"], 0);
}

}  // namespace
