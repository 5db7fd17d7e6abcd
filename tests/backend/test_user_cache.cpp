// User cache, paced user requests and the service texts that name users.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_capture.h"
#include "service_texts.h"
#include "user_cache.h"

namespace {

// Builds an updateUser object for the cache. The small photo's file id is always id * 10, so user
// 50 gets photo_small_id 500, which is what the user event further down expects. By default the
// last name is empty and the status is userStatusRecently.
std::string user_json(long long id, const std::string& first, const std::string& last = "",
                      const std::string& status = "{\"@type\":\"userStatusRecently\"}") {
    return "{\"@type\":\"updateUser\",\"user\":{\"@type\":\"user\",\"id\":" + std::to_string(id) +
           ",\"first_name\":\"" + first + "\",\"last_name\":\"" + last +
           "\",\"usernames\":null,\"phone_number\":\"\",\"status\":" + status +
           ",\"profile_photo\":{\"@type\":\"profilePhoto\",\"id\":1,\"small\":{\"@type\":\"file\",\"id\":" +
           std::to_string(id * 10) + "}}}}";
}

// A message whose sender is a user, with a fixed date of 5 and is_outgoing false. `content` is
// pasted in raw, so it must already be a complete JSON object.
std::string service_msg(long long chat, long long id, long long sender, const std::string& content) {
    return "{\"@type\":\"message\",\"id\":" + std::to_string(id) +
           ",\"sender_id\":{\"@type\":\"messageSenderUser\",\"user_id\":" + std::to_string(sender) +
           "},\"chat_id\":" + std::to_string(chat) + ",\"is_outgoing\":false,\"date\":5,\"content\":" + content + "}";
}

// Each test gets a fresh EngineState, and `users` refers into it, so calls made through `users`
// and through `st` see one cache. Inside this fixture the bare name UserCache means the fixture
// class itself, so the cache type has to be written ::UserCache.
class UserCache : public ::testing::Test {
protected:
    EngineState st;  // fresh for every test
    ::UserCache& users = st.users;
};

// Two users are known: 1 as Ann Lee and 2 as Bo. The cases cover these: a sender who is the only
// listed member "joined"; one other known member is named; several members are counted; a sender
// id of 0 means the chat itself sent the message, giving "Someone"; and the unknown sender 99
// becomes "User 99". A poll has no service text, so its expected text is empty.
TEST_F(UserCache, ServiceTextsNameKnownAndUnknownUsers) {
    int64_t id = 0;
    update_user_cache_from_json(users, user_json(1, "Ann", "Lee"), id);
    update_user_cache_from_json(users, user_json(2, "Bo"), id);
    struct Case {
        const char* content;
        long long sender;
        const char* text;
    } cases[] = {
        {"{\"@type\":\"messageChatAddMembers\",\"member_user_ids\":[1]}", 1, "Ann Lee joined the group"},
        {"{\"@type\":\"messageChatAddMembers\",\"member_user_ids\":[2]}", 1, "Ann Lee added Bo"},
        {"{\"@type\":\"messageChatAddMembers\",\"member_user_ids\":[2,3,4]}", 1, "Ann Lee added 3 members"},
        {"{\"@type\":\"messageChatAddMembers\",\"member_user_ids\":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]}", 1,
         "Ann Lee added 16 members"},
        {"{\"@type\":\"messageChatAddMembers\",\"member_user_ids\":[]}", 2, "Bo added members"},
        {"{\"@type\":\"messageChatJoinByLink\"}", 2, "Bo joined via invite link"},
        {"{\"@type\":\"messageChatJoinByRequest\"}", 2, "Bo joined (approved)"},
        {"{\"@type\":\"messageChatDeleteMember\",\"user_id\":2}", 2, "Bo left the chat"},
        {"{\"@type\":\"messageChatDeleteMember\",\"user_id\":2}", 1, "Ann Lee removed Bo"},
        {"{\"@type\":\"messageChatChangeTitle\",\"title\":\"Say \\\"hi\\\"\"}", 1,
         "Ann Lee changed chat title to \"Say \"hi\"\""},
        {"{\"@type\":\"messageChatChangeTitle\",\"title\":\"\"}", 1, "Ann Lee changed chat title"},
        {"{\"@type\":\"messagePinMessage\",\"message_id\":4}", 0, "Someone pinned a message"},
        {"{\"@type\":\"messagePinMessage\",\"message_id\":4}", 99, "User 99 pinned a message"},
        {"{\"@type\":\"messagePoll\",\"poll\":{}}", 1, ""},
    };
    for (const auto& c : cases) {
        std::vector<int64_t> missing;
        // A sender of 0 builds a message whose sender_id is the chat (-5) rather than a user, so
        // there is no user id to resolve.
        std::string m = c.sender == 0
                            ? "{\"@type\":\"message\",\"id\":1,\"sender_id\":{\"@type\":\"messageSenderChat\","
                              "\"chat_id\":-5},\"chat_id\":-5,\"content\":" +
                                  std::string(c.content) + "}"
                            : service_msg(-5, 1, c.sender, c.content);
        // Every content here starts with {"@type":" (10 characters). The type is therefore the
        // text from index 10 up to the next quote, for example messageChatAddMembers.
        std::string type = std::string(c.content).substr(10, std::string(c.content).find('"', 10) - 10);
        EXPECT_EQ(format_service_message_text(users, type, m, missing), c.text) << c.content;
        // Only the unknown sender 99 leaves ids in `missing`. Unknown member ids such as 3 and 4
        // are only counted in "added 3 members", so none of them is reported as missing.
        EXPECT_EQ(missing.empty(), c.sender != 99) << c.content;
    }
    // An unknown type falls back to its own name in brackets, messageAnimation reads as [gif], and
    // an empty type gives an empty string.
    EXPECT_EQ(message_preview_fallback("messagePoll"), "[messagePoll]");
    EXPECT_EQ(message_preview_fallback("messageAnimation"), "[gif]");
    EXPECT_EQ(message_preview_fallback(""), "");
}

// Two previews name the unknown user 50. Each one is kept as pending under its chat and message
// id, and 50 is queued just once even though it is mentioned three times. When user 50 arrives,
// every pending text is rendered again, with one message_update per message and one user event.
TEST_F(UserCache, UnknownUserIsFetchedAndTheTextCorrectedOnce) {
    EngineCapture cap;
    const std::string m1 = service_msg(-7, 11, 50, "{\"@type\":\"messagePinMessage\",\"message_id\":1}");
    const std::string m2 = service_msg(-7, 12, 1, "{\"@type\":\"messageChatDeleteMember\",\"user_id\":50}");
    int64_t ann = 0;
    update_user_cache_from_json(cap.st.users, user_json(1, "Ann"), ann);
    EXPECT_EQ(format_message_preview_and_track(cap.st.texts, cap.st.users, -7, 11, "messagePinMessage", m1),
              "User 50 pinned a message");
    EXPECT_EQ(format_message_preview_and_track(cap.st.texts, cap.st.users, -7, 12, "messageChatDeleteMember", m2),
              "Ann removed User 50");
    // Without ids the text is rendered but not kept.
    EXPECT_EQ(format_message_preview_and_track(cap.st.texts, cap.st.users, 0, 13, "messagePinMessage", m1),
              "User 50 pinned a message");
    // The third preview used chat id 0, so only the first two are kept.
    EXPECT_EQ(cap.st.texts.pending.size(), 2u);
    EXPECT_EQ(cap.st.users.request_queue, std::vector<int64_t>({50}));

    take_user_object(cap.st, user_json(50, "Zed", "", "{\"@type\":\"userStatusOffline\",\"was_online\":1700}"));
    EXPECT_TRUE(cap.st.texts.pending.empty());
    auto updates = cap.events_of("message_update");
    // The order of the two message_update events is not fixed here, so they are sorted before they
    // are compared.
    std::sort(updates.begin(), updates.end());
    EXPECT_EQ(updates, std::vector<std::string>(
                           {"{\"type\":\"message_update\",\"chat_id\":-7,\"id\":11,\"text\":\"Zed pinned a message\"}",
                            "{\"type\":\"message_update\",\"chat_id\":-7,\"id\":12,\"text\":\"Ann removed Zed\"}"}));
    EXPECT_EQ(cap.events_of("user"),
              std::vector<std::string>({"{\"type\":\"user\",\"id\":50,\"name\":\"Zed\",\"photo_small_id\":500,"
                                        "\"status_type\":\"offline\",\"was_online\":1700}"}));

    // The same object again changes nothing; a status change alone is a new user event.
    cap.clear();
    // An identical user object emits nothing. A change in status alone is enough for a new user
    // event, and that event now carries expires instead of was_online.
    take_user_object(cap.st, user_json(50, "Zed", "", "{\"@type\":\"userStatusOffline\",\"was_online\":1700}"));
    EXPECT_TRUE(cap.events().empty());
    take_user_object(cap.st, user_json(50, "Zed", "", "{\"@type\":\"userStatusOnline\",\"expires\":1800}"));
    EXPECT_EQ(cap.events(),
              std::vector<std::string>({"{\"type\":\"user\",\"id\":50,\"name\":\"Zed\","
                                        "\"photo_small_id\":500,\"status_type\":\"online\",\"expires\":1800}"}));
    // No update event is formed for chat id 0 or for an empty text.
    EXPECT_EQ(format_message_update_event(0, 1, "x"), "");
    EXPECT_EQ(format_message_update_event(1, 1, ""), "");
}

// Ten unknown ids are queued, and asking again for 3 does not add it a second time. Polling every
// 20 ms hands out one id every third pass, at least 60 ms apart, newest first. Ten ids need 30
// passes, which fit within the 40 passes.
TEST_F(UserCache, RequestsArePacedNewestFirstAndFailedOnesRetried) {
    std::vector<int64_t> missing;
    for (int64_t id = 1; id <= 10; ++id) resolve_user_name(users, id, missing);
    resolve_user_name(users, 3, missing);  // queued once
    EXPECT_EQ(users.request_queue.size(), 10u);
    std::vector<int64_t> sent;
    int64_t now = 1000;
    for (int pass = 0; pass < 40; ++pass, now += 20) {
        int64_t id = take_due_user_request(users, now);
        if (id) sent.push_back(id);
    }
    EXPECT_EQ(sent, std::vector<int64_t>({10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));  // 60 ms apart: every third pass

    // A failed request comes back after its delay, with growing delays, a bounded number of times.
    int64_t t = 100000;
    int attempts = 0;
    // In each round the failure is noted at t, and the queue is then probed every 100 ms for up to
    // 200 s. The wait must be at least the base delay shifted left by the round, so it doubles:
    // round 0 waits the base delay, round 1 waits twice that. The rounds end at the first one in
    // which 4 never comes due, and that has to happen after exactly kUserRequestMaxRetries
    // attempts.
    for (int round = 0; round < 10; ++round) {
        note_user_request_failed(users, 4, t);
        int64_t due = 0;
        for (int64_t probe = t; probe < t + 200000; probe += 100) {
            if (take_due_user_request(users, probe) == 4) {
                due = probe;
                break;
            }
        }
        if (!due) break;
        ++attempts;
        EXPECT_GE(due - t, kUserRetryBaseDelayMs << round);
        t = due;
    }
    EXPECT_EQ(attempts, kUserRequestMaxRetries);
    // A user that became known in the meantime is not asked again.
    note_user_request_failed(users, 5, t);
    int64_t id = 0;
    update_user_cache_from_json(users, user_json(5, "Eve"), id);
    EXPECT_EQ(take_due_user_request(users, t + 1000000), 0);
}

// An id given as a string is refused, and the output id is reset from 123 to 0. An id of 0 is
// refused as well, so the cache stays empty.
TEST_F(UserCache, UserObjectsOddlyShapedOrInvalid) {
    int64_t id = 123;
    EXPECT_FALSE(update_user_cache_from_json(users, "{\"@type\":\"user\",\"id\":\"7\"}", id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(update_user_cache_from_json(users, "{\"@type\":\"user\",\"id\":0,\"first_name\":\"x\"}", id));
    EXPECT_TRUE(users.users.empty());
    // Username fallbacks: editable, then first active one; status without an integer.
    EXPECT_TRUE(update_user_cache_from_json(
        users,
        "{\"@type\":\"user\",\"id\":8,\"first_name\":\"\",\"last_name\":\"\",\"usernames\":{\"@type\":\"usernames\","
        "\"active_usernames\":[\"@act\"],\"disabled_usernames\":[],\"editable_username\":\"\"},"
        "\"status\":{\"@type\":\"userStatusOnline\"}}",
        id));
    // With both names and the editable username empty, the username comes from the first active
    // one and is also used as the display name. An online status with no expires is stored as -1,
    // and the user event then leaves out expires (as well as the photo this user lacks).
    EXPECT_EQ(users.users[8].username, "@act");
    EXPECT_EQ(user_display_name(users.users[8]), "@act");
    EXPECT_EQ(users.users[8].expires, -1);
    EXPECT_EQ(format_user_event(users, 8), "{\"type\":\"user\",\"id\":8,\"name\":\"@act\",\"status_type\":\"online\"}");
    // The guess drops the leading @, and an id that is not in the cache formats to an empty event.
    EXPECT_EQ(extract_username_guess("{\"editable_username\":\"\",\"active_usernames\":[\"@act\"]}"), "act");
    EXPECT_EQ(format_user_event(users, 9), "");
}

}  // namespace
