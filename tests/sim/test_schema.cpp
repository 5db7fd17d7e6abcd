// A scripted session over most request types; everything the library wrote must pass
// the schema checker, keep the schema's member order and the compact one-line form,
// and the request log must check as requests with its secrets hidden.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "sim_client.h"
#include "support/file_text.h"

using simtest::Client;
using simtest::Json;

namespace {

// These are fixed ids of the account's built-in chats, addressed without a lookup. The session
// reads `newest` from kMaya's first history page, so that chat must hold at least one message.
constexpr int64_t kMaya = 1001;
constexpr int64_t kDev = -1000000000601;
constexpr int64_t kNews = -1000000000603;

// Builds an inputMessageText with no entities and null link-preview options, with every member
// spelled out. Both sendMessage and editMessageText take this shape as input_message_content.
Json text_content(const std::string& text) {
    return {{"@type", "inputMessageText"},
            {"text", {{"@type", "formattedText"}, {"text", text}, {"entities", Json::array()}}},
            {"link_preview_options", nullptr},
            {"clear_draft", false}};
}

// Runs one logged-in session through a wide spread of requests, in an order where some answers
// feed the next. The first kMaya page yields `newest`, which is replied to, reacted to and
// forwarded. The send's success update yields `mine`, which is edited, pinned and then deleted.
// Later requests reuse ids taken from earlier answers: the thread, the photo file, the proxy and
// the call.
void run_session(Client& c, const std::string& db) {
    c.login(db);
    c.request({{"@type", "getMe"}});
    for (const char* scope : {"notificationSettingsScopePrivateChats", "notificationSettingsScopeGroupChats",
                              "notificationSettingsScopeChannelChats"}) {
        // There are three scopes, each fetched once.
        c.request({{"@type", "getScopeNotificationSettings"}, {"scope", {{"@type", scope}}}});
    }
    // Each chat in the main list, up to 200 of them, gets getChat, a first history page of up to
    // 100 and the records that its type calls for.
    Json chats = c.request({{"@type", "getChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 200}});
    for (const auto& id : chats["chat_ids"]) {
        Json chat = c.request({{"@type", "getChat"}, {"chat_id", id}});
        c.request({{"@type", "getChatHistory"},
                   {"chat_id", id},
                   {"from_message_id", 0},
                   {"offset", 0},
                   {"limit", 100},
                   {"only_local", false}});
        const Json& type = chat["type"];
        // Basic groups and supergroups carry their own ids, and any other chat type is read as
        // carrying user_id.
        if (type["@type"] == "chatTypeBasicGroup") {
            c.request({{"@type", "getBasicGroup"}, {"basic_group_id", type["basic_group_id"]}});
            c.request({{"@type", "getBasicGroupFullInfo"}, {"basic_group_id", type["basic_group_id"]}});
        } else if (type["@type"] == "chatTypeSupergroup") {
            c.request({{"@type", "getSupergroup"}, {"supergroup_id", type["supergroup_id"]}});
            c.request({{"@type", "getSupergroupFullInfo"}, {"supergroup_id", type["supergroup_id"]}});
        } else {
            c.request({{"@type", "getUser"}, {"user_id", type["user_id"]}});
            c.request({{"@type", "getUserFullInfo"}, {"user_id", type["user_id"]}});
        }
    }
    c.request({{"@type", "openChat"}, {"chat_id", kMaya}});
    Json page = c.request({{"@type", "getChatHistory"},
                           {"chat_id", kMaya},
                           {"from_message_id", 0},
                           {"offset", 0},
                           {"limit", 5},
                           {"only_local", false}});
    // History pages come newest first, so index 0 is the latest message of kMaya.
    int64_t newest = page["messages"][0]["id"];
    c.request({{"@type", "getMessageProperties"}, {"chat_id", kMaya}, {"message_id", newest}});
    c.request({{"@type", "getChatPinnedMessage"}, {"chat_id", kMaya}});
    c.request({{"@type", "viewMessages"},
               {"chat_id", kMaya},
               {"message_ids", {newest}},
               {"source", {{"@type", "messageSourceChatHistory"}}},
               {"force_read", true}});
    // The reply targets `newest`. The later edit, pin and delete use the id from
    // updateMessageSendSucceeded's message, not anything from `sent`, so the wait below must come
    // first.
    Json sent = c.request({{"@type", "sendMessage"},
                           {"chat_id", kMaya},
                           {"topic_id", nullptr},
                           {"reply_to", {{"@type", "inputMessageReplyToMessage"}, {"message_id", newest}}},
                           {"options", nullptr},
                           {"reply_markup", nullptr},
                           {"input_message_content", text_content("see https://example.org")}});
    Json done = c.wait_for("updateMessageSendSucceeded");
    int64_t mine = done["message"]["id"];
    c.request({{"@type", "editMessageText"},
               {"chat_id", kMaya},
               {"message_id", mine},
               {"reply_markup", nullptr},
               {"input_message_content", text_content("edited")}});
    // The same reaction is added and then removed, so `newest` ends with the reactions it started
    // with while both requests are still made.
    c.request({{"@type", "addMessageReaction"},
               {"chat_id", kMaya},
               {"message_id", newest},
               {"reaction_type", {{"@type", "reactionTypeEmoji"}, {"emoji", "\xF0\x9F\x91\x8D"}}},
               {"is_big", false},
               {"update_recent_reactions", true}});
    c.request({{"@type", "removeMessageReaction"},
               {"chat_id", kMaya},
               {"message_id", newest},
               {"reaction_type", {{"@type", "reactionTypeEmoji"}, {"emoji", "\xF0\x9F\x91\x8D"}}}});
    // `mine` is pinned here and deleted further down, so the delete acts on a pinned message.
    c.request({{"@type", "pinChatMessage"},
               {"chat_id", kMaya},
               {"message_id", mine},
               {"disable_notification", false},
               {"only_for_self", false}});
    c.request({{"@type", "forwardMessages"},
               {"chat_id", kDev},
               {"from_chat_id", kMaya},
               {"message_ids", {newest}},
               {"options", nullptr},
               {"send_copy", false},
               {"remove_caption", false}});
    // This waits for the forward to kDev to finish sending before the session moves on.
    c.wait_for("updateMessageSendSucceeded");
    c.request({{"@type", "deleteMessages"}, {"chat_id", kMaya}, {"message_ids", {mine}}, {"revoke", true}});
    // It takes the first 100 posts of kNews, opens the thread of the first post with reply_info
    // and reads 20 messages of it, then stops. If no post has reply_info, no thread request is
    // sent.
    Json post_page = c.request({{"@type", "getChatHistory"},
                                {"chat_id", kNews},
                                {"from_message_id", 0},
                                {"offset", 0},
                                {"limit", 100},
                                {"only_local", false}});
    for (const auto& m : post_page["messages"]) {
        if (m["interaction_info"].is_object() && m["interaction_info"]["reply_info"].is_object()) {
            Json thread = c.request({{"@type", "getMessageThread"}, {"chat_id", kNews}, {"message_id", m["id"]}});
            // The chat and thread ids come from the getMessageThread answer, not from kNews and
            // the post's id.
            c.request({{"@type", "getMessageThreadHistory"},
                       {"chat_id", thread["chat_id"]},
                       {"message_id", thread["message_thread_id"]},
                       {"from_message_id", 0},
                       {"offset", 0},
                       {"limit", 20}});
            break;
        }
    }
    // Six filters are searched once each on kDev. The query is empty, so only the filter selects
    // messages.
    for (const char* filter : {"searchMessagesFilterPhoto", "searchMessagesFilterVideo", "searchMessagesFilterDocument",
                               "searchMessagesFilterUrl", "searchMessagesFilterPinned", "searchMessagesFilterEmpty"}) {
        c.request({{"@type", "searchChatMessages"},
                   {"chat_id", kDev},
                   {"topic_id", nullptr},
                   {"query", ""},
                   {"sender_id", nullptr},
                   {"from_message_id", 0},
                   {"offset", 0},
                   {"limit", 50},
                   {"filter", {{"@type", filter}}}});
    }
    c.request({{"@type", "searchPublicChats"}, {"query", "corvid"}});
    c.request({{"@type", "searchPublicChat"}, {"username", "zara_a"}});
    c.request({{"@type", "createPrivateChat"}, {"user_id", 1020}, {"force", true}});
    // The settings are read back from the chat and only mute_for is changed, so every other member
    // keeps the value the library reported. 2147483647 is the largest 32-bit signed value.
    Json settings = c.request({{"@type", "getChat"}, {"chat_id", kMaya}})["notification_settings"];
    settings["mute_for"] = 2147483647;
    c.request({{"@type", "setChatNotificationSettings"}, {"chat_id", kMaya}, {"notification_settings", settings}});
    // The same chat is left and then joined again, in that order.
    c.request({{"@type", "leaveChat"}, {"chat_id", -1000000000602}});
    c.request({{"@type", "joinChat"}, {"chat_id", -1000000000602}});
    c.request({{"@type", "deleteChatHistory"}, {"chat_id", 1013}, {"remove_from_chat_list", false}, {"revoke", false}});
    Json me = c.request({{"@type", "getUser"}, {"user_id", 1001}});
    // The small profile photo of user 1001 supplies the file id. Offset 0 with limit 0 asks for
    // the whole file, and the wait below holds until an updateFile reports the download complete.
    c.request({{"@type", "downloadFile"},
               {"file_id", me["profile_photo"]["small"]["id"]},
               {"priority", 32},
               {"offset", 0},
               {"limit", 0},
               {"synchronous", false}});
    c.wait_for("updateFile", [](const Json& u) { return u["file"]["local"]["is_downloading_completed"] == true; });
    // One proxy object is pinged, added and listed, then disabled, and finally removed by the id
    // that addProxy returned.
    Json proxy = {{"@type", "proxy"},
                  {"server", "127.0.0.1"},
                  {"port", 8443},
                  {"type", {{"@type", "proxyTypeMtproto"}, {"secret", "ee0123456789abcdef0123456789abcdef"}}}};
    c.request({{"@type", "pingProxy"}, {"proxy", proxy}});
    Json added = c.request({{"@type", "addProxy"}, {"proxy", proxy}, {"enable", true}});
    c.request({{"@type", "getProxies"}});
    c.request({{"@type", "disableProxy"}});
    c.request({{"@type", "removeProxy"}, {"proxy_id", added["id"]}});
    Json protocol = {{"@type", "callProtocol"}, {"udp_p2p", true}, {"udp_reflector", true},
                     {"min_layer", 65},         {"max_layer", 92}, {"library_versions", {"2.4.4"}}};
    Json call = c.request({{"@type", "createCall"}, {"user_id", 1005}, {"protocol", protocol}, {"is_video", false}});
    // discardCall is sent only after an updateCall reports callStateReady, so the call reaches
    // that state before it ends.
    c.wait_for("updateCall", [](const Json& u) { return u["call"]["state"]["@type"] == "callStateReady"; });
    c.request({{"@type", "discardCall"},
               {"call_id", call["id"]},
               {"is_disconnected", false},
               {"invite_link", ""},
               {"duration", 1},
               {"is_video", false},
               {"connection_id", "0"}});
    simtest::pump(0.3);
}

// The whole transcript goes to the schema checker and then to the member-order checker. A zero
// exit status is not enough on its own: the output must also not say "checked 0 objects", which
// would mean nothing was checked.
TEST(Schema, EverythingWrittenChecksAgainstTheSchema) {
    Client client;
    run_session(client, simtest::fresh_dir("schema"));
    const std::string checker = simtest::tl_check_path();
    const std::string schema = simtest::schema_path();
    std::string out;
    const std::string& transcript = simtest::env().transcript;
    int status = simtest::run("python3 " + checker + " " + schema + " " + transcript, out);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.find("checked 0 objects"), std::string::npos) << out;

    status = simtest::run(
        "python3 " + simtest::source_path("tests/sim/check_member_order.py") + " " + schema + " " + transcript, out);
    EXPECT_EQ(status, 0) << out;

    // One compact object per line, "@type" first.
    std::istringstream lines(read_file(transcript));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // rfind with position 0 matches only at the start of the line, so every line must begin
        // with the "@type" key.
        EXPECT_EQ(line.rfind("{\"@type\":\"", 0), 0u) << line.substr(0, 80);
        // A spaced dump puts `": ` after every key, so finding it anywhere shows the line is not
        // in the compact form.
        EXPECT_EQ(line.find("\": "), std::string::npos) << line.substr(0, 80);
    }
    // Requiring more than 200 lines makes a cut-off or nearly empty transcript fail.
    EXPECT_GT(count, 200);
}

// It logs in on a fresh folder, makes one getChats and then reads the whole request log. Each
// non-empty line is checked for shape, at least four lines are required, and the log must not
// contain the raw login values.
TEST(Schema, RequestLogChecksAsRequestsWithSecretsHidden) {
    Client client;
    client.login(simtest::fresh_dir("reqlog"));
    client.request({{"@type", "getChats"}, {"chat_list", {{"@type", "chatListMain"}}}, {"limit", 20}});
    std::string log = read_file(simtest::env().request_log);
    // One line per request: time stamp, blank, the request.
    std::istringstream lines(log);
    std::string line;
    int requests = 0;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        ++requests;
        size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos);
        // The first non-digit must be the first space, so only digits come before it. For "123
        // {...", both positions are 3.
        EXPECT_EQ(line.find_first_not_of("0123456789"), blank) << line;
        EXPECT_EQ(line[blank + 1], '{');
    }
    EXPECT_GE(requests, 4);
    EXPECT_EQ(log.find("12345\""), std::string::npos) << "the login code is hidden";
    EXPECT_EQ(log.find("15550001000"), std::string::npos) << "the phone number is hidden";
    EXPECT_EQ(log.find("0123456789abcdef0123456789abcdef"), std::string::npos) << "the api hash is hidden";
    // This positive check makes an empty or unwritten log fail, which the absence checks above
    // would let through.
    EXPECT_NE(log.find("\"getChats\""), std::string::npos);

    std::string out;
    // The same log then goes to the schema checker with --requests.
    int status = simtest::run("python3 " + simtest::tl_check_path() + " " + simtest::schema_path() + " --requests " +
                                  simtest::env().request_log,
                              out);
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
