// Chat and user information: the partial chat_info events per chat type, user_info,
// open_user_chat from the cache or ZUVov, and resolving public user names.
#include <gtest/gtest.h>

#include "chat_info.h"
#include "dispatch.h"
#include "engine_capture.h"
#include "install_topics.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Every test starts in the ready auth state. feed routes library objects and run executes a
// command line, both against the same captured state.
class ChatInfo : public ::testing::Test {
protected:
    void SetUp() override {
        install_topic_hooks(hooks);
        cap.st.auth.state = kAuthReady;
    }
    void feed(const std::string& json) { dispatch_td_object(cap.st, hooks, json); }
    void run(const std::string& line) { run_command(cap.st, line); }
    TopicHooks hooks;
    EngineCapture cap;
};

// Builds a private-chat answer tagged chatInfo:<chat_id>. Its last message is a title change to a
// different text, so the tests confirm that the title comes from the chat's own title field.
// reactions is raw JSON and defaults to null.
std::string private_chat(long long chat_id, long long user_id, const std::string& reactions = "null") {
    return "{\"@type\":\"chat\",\"id\":" + std::to_string(chat_id) +
           ",\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":" + std::to_string(user_id) +
           "},\"title\":\"Maya Patel\",\"photo\":null,\"last_message\":{\"@type\":\"message\",\"id\":5,"
           "\"content\":{\"@type\":\"messageChatChangeTitle\",\"title\":\"Decoy\"}},\"available_reactions\":" +
           reactions + ",\"@extra\":\"chatInfo:" + std::to_string(chat_id) + "\"}";
}

TEST_F(ChatInfo, PrivateChatGivesThreePartialEvents) {
    run("chat_info 1001");
    ASSERT_EQ(cap.requests(),
              std::vector<std::string>({"{\"@type\":\"getChat\",\"chat_id\":1001,\"@extra\":\"chatInfo:1001\"}"}));
    EXPECT_EQ(cap.status(), std::vector<std::string>({"OK chat_info"}));
    cap.clear();

    // A private chat yields a first partial event with type and title, then asks for the peer user
    // and the full info. Both tags carry the chat id and the user id so that each answer can find
    // its chat.
    feed(private_chat(1001, 77));
    EXPECT_EQ(cap.events(),
              std::vector<std::string>(
                  {"{\"type\":\"chat_info\",\"chat_id\":1001,\"chat_type\":\"private\",\"title\":\"Maya Patel\"}"}));
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>(
                  {"{\"@type\":\"getUser\",\"user_id\":77,\"@extra\":\"chatInfoUser:1001:77\"}",
                   "{\"@type\":\"getUserFullInfo\",\"user_id\":77,\"@extra\":\"chatInfoUserFull:1001:77\"}"}));
    // The answer also records the peer-to-chat mapping and the title. Call updates later use both
    // to name the chat.
    EXPECT_EQ(cap.st.notify.peer_user_chat_id[77], 1001);
    EXPECT_EQ(cap.st.notify.chat_titles[1001], "Maya Patel");
    cap.clear();

    feed(
        "{\"@type\":\"user\",\"id\":77,\"first_name\":\"Maya\",\"last_name\":\"Patel\",\"usernames\":{\"@type\":"
        "\"usernames\",\"active_usernames\":[\"mayap\"],\"disabled_usernames\":[],\"editable_username\":\"mayap\"},"
        "\"phone_number\":\"15550001001\",\"@extra\":\"chatInfoUser:1001:77\"}");
    // The user answer yields a second partial event with username and phone, filed under the chat
    // id taken from the tag.
    ASSERT_EQ(cap.events_of("chat_info").size(), 1u);
    EXPECT_EQ(
        cap.events_of("chat_info")[0],
        "{\"type\":\"chat_info\",\"chat_id\":1001,\"user_id\":77,\"username\":\"mayap\",\"phone\":\"15550001001\"}");
    EXPECT_EQ(cap.events_of("user").size(), 1u);  // the cache learnt a new user
    cap.clear();

    // The bio is a formattedText; its own text is the about line.
    feed(
        "{\"@type\":\"userFullInfo\",\"personal_photo\":null,\"bio\":{\"@type\":\"formattedText\",\"text\":"
        "\"Designer \\\"first\\\"\",\"entities\":[]},\"note\":{\"@type\":\"formattedText\",\"text\":\"x\"},"
        "\"@extra\":\"chatInfoUserFull:1001:77\"}");
    // Quotes in the bio are escaped in the event, and the note field is ignored.
    EXPECT_EQ(cap.events(), std::vector<std::string>(
                                {"{\"type\":\"chat_info\",\"chat_id\":1001,\"about\":\"Designer \\\"first\\\"\"}"}));
    cap.clear();
    feed(
        "{\"@type\":\"userFullInfo\",\"bio\":{\"@type\":\"formattedText\",\"text\":\"\",\"entities\":[]},"
        "\"@extra\":\"chatInfoUserFull:1001:77\"}");
    // An empty bio still yields an event, but it carries only the chat id.
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"chat_info\",\"chat_id\":1001}"}));
}

TEST_F(ChatInfo, AvailableReactions) {
    struct Case {
        const char* raw;
        bool all;
        std::vector<std::string> emoji;
    } cases[] = {
        {"{\"@type\":\"chatAvailableReactionsAll\",\"max_reaction_count\":11}", true, {}},
        {"{\"@type\":\"chatAvailableReactionsSome\",\"reactions\":[{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"a\"},"
         "{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"\"},{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"b\"},"
         "{\"@type\":\"reactionTypeCustomEmoji\",\"custom_emoji_id\":\"5\"},{\"@type\":\"reactionTypeEmoji\",\"emoji\":"
         "\"a\"}]}",
         false,
         {"a", "b"}},
        {"{\"@type\":\"chatAvailableReactionsSome\",\"reactions\":[{\"@type\":\"reactionTypeEmoji\",\"emoji\":"
         "\"q\\\"\"}]}",
         false,
         {"q\""}},
        {"{\"@type\":\"somethingElse\",\"reactions\":[{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"a\"}]}", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        // The outputs are preset to the opposite flag and a stale entry, which proves that every
        // case overwrites both.
        bool all = !c.all;
        // For "Some", emoji are kept in order. Empty emoji, custom-emoji reactions and a repeated
        // "a" are dropped, and an escaped quote comes out unescaped. An unknown type or an empty
        // string gives false and an empty list.
        std::vector<std::string> emoji{"stale"};
        read_available_reactions(c.raw, all, emoji);
        EXPECT_EQ(all, c.all) << c.raw;
        EXPECT_EQ(emoji, c.emoji) << c.raw;
    }
    // Only the first 64 entries are looked at.
    std::string many = "{\"@type\":\"chatAvailableReactionsSome\",\"reactions\":[";
    // Seventy entries are built, e0 through e69.
    for (int i = 0; i < 70; ++i)
        many +=
            std::string(i ? "," : "") + "{\"@type\":\"reactionTypeEmoji\",\"emoji\":\"e" + std::to_string(i) + "\"}";
    bool all = false;
    std::vector<std::string> emoji;
    read_available_reactions(many + "]}", all, emoji);
    ASSERT_EQ(emoji.size(), 64u);
    EXPECT_EQ(emoji.back(), "e63");

    // User id 0 gives no usable peer. The reactions appear in the first event as a true flag with
    // an empty list.
    feed(private_chat(9, 0, "{\"@type\":\"chatAvailableReactionsAll\",\"max_reaction_count\":11}"));
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"chat_info\",\"chat_id\":9,\"chat_type\":\"private\","
                                                      "\"title\":\"Maya Patel\",\"available_reactions_all\":true,"
                                                      "\"available_reactions\":[]}"}));
    EXPECT_TRUE(cap.requests().empty());  // no usable user id: only the first event
}

TEST_F(ChatInfo, GroupMembershipAndSending) {
    struct Case {
        const char* tag;
        const char* object;
        const char* expect;  // "" when no event
        // member is the value expected in chats.is_member for chat -100 after a group object.
        // Full-info objects do not touch it.
        bool member;
    } cases[] = {
        {"chatInfoSuper:-100:3",
         "{\"@type\":\"supergroup\",\"id\":3,\"usernames\":null,\"status\":{\"@type\":\"chatMemberStatusMember\"},"
         "\"member_count\":9,\"is_channel\":true",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"member_count\":9,\"is_member\":true,\"can_send\":false}", true},
        {"chatInfoSuper:-100:3",
         "{\"@type\":\"supergroup\",\"id\":3,\"status\":{\"@type\":\"chatMemberStatusAdministrator\",\"custom_title\":"
         "\"\"},\"member_count\":9,\"is_channel\":true",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"member_count\":9,\"is_member\":true,\"can_send\":true}", true},
        {"chatInfoSuper:-100:3",
         "{\"@type\":\"supergroup\",\"id\":3,\"usernames\":{\"@type\":\"usernames\",\"active_usernames\":[\"dev\"],"
         "\"editable_username\":\"dev\"},\"status\":{\"@type\":\"chatMemberStatusMember\"},\"member_count\":214,\"is_"
         "channel\":false",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"member_count\":214,\"username\":\"dev\",\"is_member\":true,\"can_"
         "send\":true}",
         true},
        {"chatInfoSuper:-100:3",
         "{\"@type\":\"supergroup\",\"id\":3,\"status\":{\"@type\":\"chatMemberStatusLeft\"},\"is_channel\":false",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"is_member\":false,\"can_send\":false}", false},
        {"chatInfoBasic:-100:3",
         "{\"@type\":\"basicGroup\",\"id\":3,\"member_count\":4,\"status\":{\"@type\":\"chatMemberStatusCreator\",\"is_"
         "member\":true}",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"member_count\":4,\"is_member\":true,\"can_send\":true}", true},
        {"chatInfoBasic:-100:3", "{\"@type\":\"basicGroup\",\"id\":3,\"status\":{\"@type\":\"chatMemberStatusMember\"}",
         "", true},
        {"chatInfoSuperFull:-100:3", "{\"@type\":\"supergroupFullInfo\",\"photo\":null,\"member_count\":3", "", false},
        {"chatInfoSuperFull:-100:3",
         "{\"@type\":\"supergroupFullInfo\",\"description\":\"About us\",\"linked_chat_id\":0",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"about\":\"About us\",\"linked_chat_id\":0}", false},
        {"chatInfoBasicFull:-100:3", "{\"@type\":\"basicGroupFullInfo\",\"description\":\"Fam\"",
         "{\"type\":\"chat_info\",\"chat_id\":-100,\"about\":\"Fam\"}", false},
    };
    for (const auto& c : cases) {
        cap.clear();
        // Clearing the map proves that the count check below sees this case's own write.
        cap.st.chats.is_member.clear();
        // The objects are given without their closing brace, so the tag and the brace are added
        // here.
        feed(std::string(c.object) + ",\"@extra\":\"" + c.tag + "\"}");
        std::vector<std::string> want;
        if (*c.expect) want.push_back(c.expect);
        EXPECT_EQ(cap.events(), want) << c.object;
        // Membership is keyed by the chat id -100 taken from the tag, not by the group id 3 inside
        // the object.
        if (std::string(c.object).find("FullInfo") == std::string::npos) {
            ASSERT_EQ(cap.st.chats.is_member.count(-100), 1u) << c.object;
            EXPECT_EQ(cap.st.chats.is_member[-100], c.member) << c.object;
        }
    }
}

TEST_F(ChatInfo, GroupChatsAskForTheirGroups) {
    feed(
        "{\"@type\":\"chat\",\"id\":-1000000000601,\"type\":{\"@type\":\"chatTypeSupergroup\",\"supergroup_id\":601,"
        "\"is_channel\":true},\"title\":\"News\",\"@extra\":\"chatInfo:-1000000000601\"}");
    // A supergroup flagged is_channel is reported as chat_type channel. Its two requests carry
    // both the chat id and the supergroup id in their tags.
    EXPECT_EQ(cap.events_of("chat_info")[0],
              "{\"type\":\"chat_info\",\"chat_id\":-1000000000601,\"chat_type\":\"channel\",\"title\":\"News\"}");
    EXPECT_EQ(
        cap.requests(),
        std::vector<std::string>(
            {"{\"@type\":\"getSupergroup\",\"supergroup_id\":601,\"@extra\":\"chatInfoSuper:-1000000000601:601\"}",
             "{\"@type\":\"getSupergroupFullInfo\",\"supergroup_id\":601,\"@extra\":\"chatInfoSuperFull:-1000000000601:"
             "601\"}"}));
    cap.clear();
    feed(
        "{\"@type\":\"chat\",\"id\":-502,\"type\":{\"@type\":\"chatTypeBasicGroup\",\"basic_group_id\":502},"
        "\"title\":\"Family\",\"@extra\":\"chatInfo:-502\"}");
    // A basic group asks for the group and its full info in the same way, with chatInfoBasic tags.
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>(
                  {"{\"@type\":\"getBasicGroup\",\"basic_group_id\":502,\"@extra\":\"chatInfoBasic:-502:502\"}",
                   "{\"@type\":\"getBasicGroupFullInfo\",\"basic_group_id\":502,\"@extra\":\"chatInfoBasicFull:-502:"
                   "502\"}"}));
    cap.clear();
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"Chat not found\",\"@extra\":\"chatInfo:-9\"}");
    // An error on a chatInfo tag becomes chat_info_error, with the chat id taken from the tag.
    EXPECT_EQ(cap.events(),
              std::vector<std::string>(
                  {"{\"type\":\"chat_info_error\",\"chat_id\":-9,\"code\":400,\"message\":\"Chat not found\"}"}));
}

TEST_F(ChatInfo, UserInfoAndOpenUserChat) {
    run("user_info 42");
    // user_info sends two requests, one for the user and one for its full info.
    EXPECT_EQ(cap.requests().size(), 2u);
    cap.clear();
    feed(
        "{\"@type\":\"user\",\"id\":42,\"first_name\":\"Jonas\",\"last_name\":\"Weber\",\"@extra\":\"userInfoUser:"
        "42\"}");
    // Unlike the partial chat_info events, user_info always includes username and phone, as empty
    // strings when they are absent.
    EXPECT_EQ(
        cap.events_of("user_info"),
        std::vector<std::string>(
            {"{\"type\":\"user_info\",\"user_id\":42,\"name\":\"Jonas Weber\",\"username\":\"\",\"phone\":\"\"}"}));
    cap.clear();
    feed(
        "{\"@type\":\"userFullInfo\",\"bio\":{\"@type\":\"formattedText\",\"text\":\"Cyclist\",\"entities\":[]},\"@"
        "extra\":\"userInfoUserFull:42\"}");
    EXPECT_EQ(cap.events(),
              std::vector<std::string>({"{\"type\":\"user_info\",\"user_id\":42,\"about\":\"Cyclist\"}"}));

    cap.clear();
    run("open_user_chat 42");
    EXPECT_EQ(cap.requests(),
              std::vector<std::string>(
                  {"{\"@type\":\"createPrivateChat\",\"user_id\":42,\"force\":true,\"@extra\":\"openUserChat:42\"}"}));
    // The chat answer tagged openUserChat:42 yields the event with the chat's title.
    feed(
        "{\"@type\":\"chat\",\"id\":42,\"type\":{\"@type\":\"chatTypePrivate\",\"user_id\":42},\"title\":\"Jonas "
        "Weber\",\"@extra\":\"openUserChat:42\"}");
    EXPECT_EQ(cap.events(),
              std::vector<std::string>(
                  {"{\"type\":\"open_user_chat\",\"user_id\":42,\"chat_id\":42,\"title\":\"Jonas Weber\"}"}));
    cap.clear();
    run("open_user_chat 42");  // now known: answered from the cache, nothing sent
    EXPECT_TRUE(cap.requests().empty());
    // The reply from the cache carries the ids only, with no title, plus an OK status.
    EXPECT_EQ(cap.events(), std::vector<std::string>({"{\"type\":\"open_user_chat\",\"user_id\":42,\"chat_id\":42}"}));
    EXPECT_EQ(cap.status(), std::vector<std::string>({"OK open_user_chat"}));
    cap.clear();
    // An error on an openUserChat tag becomes open_user_chat_error, with the user id from the tag.
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"User not found\",\"@extra\":\"openUserChat:5\"}");
    EXPECT_EQ(cap.events(),
              std::vector<std::string>(
                  {"{\"type\":\"open_user_chat_error\",\"user_id\":5,\"code\":400,\"message\":\"User not found\"}"}));
}

TEST_F(ChatInfo, Resolve) {
    struct Case {
        const char* args;
        const char* request;  // "" when nothing is sent
        // A leading @ is stripped, only the first word is used, and surrounding whitespace is
        // trimmed. A bare @ or an empty argument gets the usage reply. Names containing a slash, a
        // quote or a colon are rejected without a request.
        const char* reply;
    } cases[] = {
        {"@corvid_news and more",
         "{\"@type\":\"searchPublicChat\",\"username\":\"corvid_news\",\"@extra\":\"resolve:corvid_news\"}",
         "OK resolve"},
        {"  mayap\t", "{\"@type\":\"searchPublicChat\",\"username\":\"mayap\",\"@extra\":\"resolve:mayap\"}",
         "OK resolve"},
        {"@", "", "ERR usage resolve <username>"},
        {"", "", "ERR usage resolve <username>"},
        {"../x", "", "ERR bad_username"},
        {"na\"me", "", "ERR bad_username"},
        {"ab:c", "", "ERR bad_username"},
    };
    for (const auto& c : cases) {
        cap.clear();
        run(std::string("resolve ") + c.args);
        std::vector<std::string> want;
        if (*c.request) want.push_back(c.request);
        EXPECT_EQ(cap.requests(), want) << c.args;
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.args;
        if (std::string(c.reply) == "ERR bad_username") {
            // Each rejected name also emits exactly one tg_resolve_error event besides the status
            // reply.
            EXPECT_EQ(cap.events_of("tg_resolve_error").size(), 1u) << c.args;
        }
    }
    cap.clear();
    feed(
        "{\"@type\":\"chat\",\"id\":-1000000000603,\"type\":{\"@type\":\"chatTypeSupergroup\",\"supergroup_id\":603,"
        "\"is_channel\":true},\"title\":\"Corvid "
        "News\",\"photo\":{\"@type\":\"chatPhotoInfo\",\"small\":{\"@type\":\"file\",\"id\":88}},"
        "\"@extra\":\"resolve:corvid_news\"}");
    // The resolved chat's event takes the username from the tag. photo_small_id is taken from
    // photo.small.id, here 88.
    EXPECT_EQ(cap.events(), std::vector<std::string>(
                                {"{\"type\":\"tg_resolve\",\"username\":\"corvid_news\",\"chat_id\":-1000000000603,"
                                 "\"title\":\"Corvid News\",\"chat_type\":\"channel\",\"photo_small_id\":88}"}));
    cap.clear();
    feed("{\"@type\":\"error\",\"code\":400,\"message\":\"USERNAME_NOT_OCCUPIED\",\"@extra\":\"resolve:nobody\"}");
    // A resolve error names the username from the tag, here "nobody".
    EXPECT_EQ(cap.events(),
              std::vector<std::string>({"{\"type\":\"tg_resolve_error\",\"username\":\"nobody\",\"code\":400,"
                                        "\"message\":\"USERNAME_NOT_OCCUPIED\"}"}));
}

TEST_F(ChatInfo, UsageAndLoginGate) {
    struct Case {
        const char* line;
        const char* reply;
    } cases[] = {
        {"chat_info 0", "ERR usage chat_info <chat_id>"},
        {"chat_info x", "ERR usage chat_info <chat_id>"},
        {"chat_info 1 2", "ERR usage chat_info <chat_id>"},
        {"user_info 0", "ERR usage user_info <user_id>"},
        {"user_info -4", "ERR usage user_info <user_id>"},
        {"open_user_chat abc", "ERR usage open_user_chat <user_id>"},
    };
    for (const auto& c : cases) {
        cap.clear();
        run(c.line);
        EXPECT_TRUE(cap.requests().empty()) << c.line;
        EXPECT_EQ(cap.status(), std::vector<std::string>({c.reply})) << c.line;
    }
    // While the code is awaited, all four commands, resolve included, are refused with not_ready
    // and send nothing.
    cap.st.auth.state = kAuthWaitCode;
    for (const char* line : {"chat_info -5", "user_info 3", "open_user_chat 3", "resolve name"}) {
        cap.clear();
        run(line);
        EXPECT_TRUE(cap.requests().empty()) << line;
        EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR not_ready"})) << line;
    }
}

}  // namespace
