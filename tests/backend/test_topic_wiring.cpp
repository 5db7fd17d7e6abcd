// The topics as the spine reaches them: every catalog command has exactly one handler,
// and the login, user, chat list, chat update and history handlers as the dispatcher
// reaches them (one table of ZUVov objects and the first event each must lead to).
#include <gtest/gtest.h>

#include "command_frame.h"
#include "dispatch.h"
#include "engine_capture.h"
#include "install_topics.h"
#include "topic_hooks.h"
#include "user_cache.h"

namespace {

// Handlers are registered by the catalog's enum, so none can exist for a word outside it;
// each command the frame does not answer itself is registered once, by one topic.
TEST(TopicWiring, EveryCatalogCommandHasExactlyOneHandler) {
    TopicHooks hooks;
    install_topic_hooks(hooks);
    for (std::size_t i = 0; i < corvid::kCommandCount; ++i) {
        const auto command = static_cast<Command>(i);
        const std::string_view word = corvid::command_word(command);
        if (frame_runs_itself(command)) {
            EXPECT_EQ(hooks.command_registrations[i], 0u) << word;
            EXPECT_EQ(hooks.command(command).run, nullptr) << word;
        } else {
            EXPECT_EQ(hooks.command_registrations[i], 1u) << word;
            EXPECT_NE(hooks.command(command).run, nullptr) << word;
        }
    }
}

// Words near a catalog word are no command, with every topic's handlers in place.
TEST(TopicWiring, WordsOutsideTheCatalogAreUnknown) {
    for (const char* line : {"Chats 20", "chat 20", "send_64 5 aGk=", "download_p 7", "sendfile 5 eA==", "history_ 5",
                             "proxy_test 1.2.3.4 443 dd00", "open5", "quit 1"}) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, line);
        EXPECT_EQ(cap.status(), std::vector<std::string>({"ERR unknown_command"})) << line;
        EXPECT_TRUE(cap.requests().empty()) << line;
        EXPECT_TRUE(cap.events().empty()) << line;
    }
}

TEST(TopicWiring, ObjectsReachTheirHandlers) {
    struct Case {
        std::string object;
        std::string first_event;  // "" when nothing is written
    } cases[] = {
        {"{\"@type\":\"updateAuthorizationState\",\"authorization_state\":{\"@type\":"
         "\"authorizationStateWaitPhoneNumber\"}}",
         "{\"type\":\"auth_state\",\"state\":\"WaitPhoneNumber\"}"},
        {"{\"@type\":\"updateUser\",\"user\":{\"@type\":\"user\",\"id\":5,\"first_name\":\"Eve\"}}",
         "{\"type\":\"user\",\"id\":5,\"name\":\"Eve\"}"},
        {"{\"@type\":\"user\",\"id\":6,\"first_name\":\"Gil\",\"@extra\":\"getUser:6\"}",
         "{\"type\":\"user\",\"id\":6,\"name\":\"Gil\"}"},
        {"{\"@type\":\"error\",\"code\":404,\"message\":\"Not Found\",\"@extra\":\"getUser:7\"}", ""},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_NOT_FOUND\",\"@extra\":\"getChat:1:5\"}",
         "{\"type\":\"td_error\","},
        {"{\"@type\":\"error\",\"code\":400,\"message\":\"x\",\"@extra\":\"history:5:2:clear:0:30\"}",
         "{\"type\":\"td_error\","},
        {"{\"@type\":\"messages\",\"total_count\":0,\"messages\":[],\"@extra\":\"history:5:2:append:9:30\"}",
         "{\"type\":\"history_end\",\"chat_id\":5,\"gen\":2,\"clear\":false,\"from_message_id\":9,\"limit\":30,"
         "\"count\":0,"
         "\"total_count\":0}"},
        {"{\"@type\":\"updateChatReadOutbox\",\"chat_id\":5,\"last_read_outbox_message_id\":4}",
         "{\"type\":\"chat_read_outbox\",\"chat_id\":5,\"last_read_outbox_message_id\":4}"},
        {"{\"@type\":\"updateChatTitle\",\"chat_id\":5,\"title\":\"T\"}",
         "{\"type\":\"chat_title\",\"chat_id\":5,\"title\":\"T\"}"},
        {"{\"@type\":\"chats\",\"total_count\":0,\"chat_ids\":[],\"@extra\":\"getChats:0\"}",
         "{\"type\":\"chats_end\",\"gen\":0}"},
    };
    TopicHooks hooks;
    install_topic_hooks(hooks);
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        dispatch_td_object(cap.st, hooks, c.object);
        std::vector<std::string> ev = cap.events();
        if (c.first_event.empty()) {
            EXPECT_TRUE(ev.empty()) << c.object;
            continue;
        }
        ASSERT_FALSE(ev.empty()) << c.object;
        EXPECT_EQ(ev[0].compare(0, c.first_event.size(), c.first_event), 0) << ev[0];
    }
}

TEST(TopicWiring, FailedChatAndPageKeepTheInterfaceMoving) {
    TopicHooks hooks;
    install_topic_hooks(hooks);
    EngineCapture cap;
    cap.st.auth.state = kAuthReady;
    cap.st.chats.list_gen = 1;
    cap.st.chats.list_ids = {5, 6};
    cap.st.chats.remaining = 2;
    cap.st.chats.next_index = 1;
    dispatch_td_object(cap.st, hooks,
                       "{\"@type\":\"error\",\"code\":400,\"message\":\"CHAT_NOT_FOUND\",\"@extra\":\"getChat:1:5\"}");
    ASSERT_EQ(cap.requests().size(), 1u);
    EXPECT_NE(cap.requests()[0].find("\"@extra\":\"getChat:1:6\""), std::string::npos);
    dispatch_td_object(cap.st, hooks,
                       "{\"@type\":\"error\",\"code\":400,\"message\":\"x\",\"@extra\":\"history:5:2:clear:0:30\"}");
    EXPECT_EQ(cap.events_of("history_end").size(), 1u);
    // A failed user request is asked again later.
    dispatch_td_object(cap.st, hooks, "{\"@type\":\"error\",\"code\":500,\"message\":\"x\",\"@extra\":\"getUser:77\"}");
    EXPECT_EQ(take_due_user_request(cap.st.users, INT64_MAX / 2), 77);
}

// The open chat's pinned message, once reported, is asked for again when it is deleted for
// good or unpinned, so the banner never keeps a message that is gone; other deletions and pins,
// other chats and a closed chat ask nothing.
TEST(TopicWiring, ThePinnedMessageIsAskedForAgainWhenItGoes) {
    const std::string pinned_40 =
        "{\"@type\":\"message\",\"id\":40,\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":1},"
        "\"chat_id\":5,\"is_outgoing\":true,\"date\":9,\"content\":{\"@type\":\"messageText\",\"text\":{\"@type\":"
        "\"formattedText\",\"text\":\"pin me\",\"entities\":[]}},\"@extra\":\"pinned:5:1\"}";
    auto deletion = [](int chat, const char* ids, bool from_cache = false) {
        return "{\"@type\":\"updateDeleteMessages\",\"chat_id\":" + std::to_string(chat) + ",\"message_ids\":[" + ids +
               "],\"is_permanent\":" + (from_cache ? "false" : "true") +
               ",\"from_cache\":" + (from_cache ? "true" : "false") + "}";
    };
    auto pin_change = [](int id, bool pinned) {
        return "{\"@type\":\"updateMessageIsPinned\",\"chat_id\":5,\"message_id\":" + std::to_string(id) +
               ",\"is_pinned\":" + (pinned ? "true" : "false") + "}";
    };
    struct Case {
        const char* name;
        std::string before;  // a command line run after the pinned answer ("" for none)
        std::string object;
        bool asked;
    } cases[] = {
        {"pinned message deleted", "", deletion(5, "3,40"), true},
        {"another message deleted", "", deletion(5, "3"), false},
        {"same id in another chat", "", deletion(6, "40"), false},
        {"only dropped from the cache", "", deletion(5, "40", true), false},
        {"pinned message unpinned", "", pin_change(40, false), true},
        {"pinned again", "", pin_change(40, true), false},
        {"another message unpinned", "", pin_change(41, false), false},
        {"chat closed before", "close 5", deletion(5, "40"), false},
    };
    TopicHooks hooks;
    install_topic_hooks(hooks);
    for (const auto& c : cases) {
        EngineCapture cap;
        cap.st.auth.state = kAuthReady;
        run_command(cap.st, "open 5");
        dispatch_td_object(cap.st, hooks, pinned_40);
        ASSERT_EQ(cap.events_of("pinned_message").size(), 1u) << c.name;
        if (!c.before.empty()) run_command(cap.st, c.before);
        cap.clear();
        dispatch_td_object(cap.st, hooks, c.object);
        const std::vector<std::string> req = cap.requests();
        if (c.asked) {
            EXPECT_EQ(req, std::vector<std::string>{"{\"@type\":\"getChatPinnedMessage\",\"chat_id\":5,"
                                                    "\"@extra\":\"pinned:5:2\"}"})
                << c.name;
        } else {
            EXPECT_TRUE(req.empty()) << c.name;
        }
    }

    // After the backend reported no pinned message, a deletion of the old one asks nothing.
    EngineCapture cap;
    cap.st.auth.state = kAuthReady;
    run_command(cap.st, "open 5");
    dispatch_td_object(cap.st, hooks, pinned_40);
    dispatch_td_object(cap.st, hooks,
                       "{\"@type\":\"error\",\"code\":404,\"message\":\"Not Found\",\"@extra\":\"pinned:5:2\"}");
    EXPECT_EQ(cap.events_of("pinned_none").size(), 1u);
    cap.clear();
    dispatch_td_object(cap.st, hooks, deletion(5, "40"));
    EXPECT_TRUE(cap.requests().empty());
}

}  // namespace
