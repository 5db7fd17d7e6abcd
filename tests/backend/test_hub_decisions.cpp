// Hub notification decisions, deferral until a chat's mute state is known, the
// interface marker, the notification settings updates and mute_toggle.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <fstream>

#include "chat_list.h"
#include "chat_notify_cache.h"
#include "engine_capture.h"
#include "hub_decisions.h"
#include "startup.h"
#include "support/temp_dir.h"

namespace {

// Every preview gets the fixed date 1700000000, which is why the expected events carry that date;
// the date-0 case overwrites it afterwards.
MessagePreview incoming(std::int64_t chat, std::int64_t id, const std::string& text, bool outgoing = false) {
    MessagePreview m;
    m.chat_id = chat;
    m.id = id;
    m.date = 1700000000;
    m.text = text;
    m.outgoing = outgoing;
    return m;
}

// Fills both the cached fields and settings_json from the same flags, so code reading either one
// sees the same mute state. It also records the chat's scope, which decides the default a
// use_default chat falls back on.
void set_chat(EngineState& st, std::int64_t chat, bool known, std::int32_t mute_for, bool use_default,
              NotifyScope scope = kNotifyScopePrivate) {
    ChatNotifySettingsCache& e = st.notify.chat_settings[chat];
    e.known = known;
    e.mute_for = mute_for;
    e.use_default_mute_for = use_default;
    e.settings_json = "{\"@type\":\"chatNotificationSettings\",\"use_default_mute_for\":" +
                      std::string(use_default ? "true" : "false") + ",\"mute_for\":" + std::to_string(mute_for) + "}";
    st.notify.chat_scope[chat] = scope;
}

// Matches a substring, so a log line with more fields after the expected text still counts.
bool has_log(const EngineCapture& cap, const std::string& text) {
    for (const auto& l : cap.log())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Chats 5 and 6 have a known mute state before every test: 5 is unmuted and has the title "Maya",
// 6 has mute_for 3600. Only chat 5 has a title.
class HubDecision : public ::testing::Test {
protected:
    void SetUp() override {
        cap.st.notify.chat_titles[5] = "Maya";
        set_chat(cap.st, 5, true, 0, false);
        set_chat(cap.st, 6, true, 3600, false);
    }
    EngineCapture cap;
};

// In each row an empty event means no hub_notify_message may appear. An empty log means no log
// line may contain "HUB_" at all.
TEST_F(HubDecision, EachKindOfMessageGetsItsOutcome) {
    struct Case {
        const char* name;
        MessagePreview msg;
        std::string sender;
        std::string event;  // "" for none
        std::string log;    // "" for none
    } cases[] = {
        {"unmuted chat", incoming(5, 10, "hi \"there\""), "Maya Patel",
         "{\"type\":\"hub_notify_message\",\"chat_id\":5,\"message_id\":10,\"date\":1700000000,"
         "\"chat_title\":\"Maya\",\"sender_name\":\"Maya Patel\",\"text\":\"hi \\\"there\\\"\"}",
         ""},
        {"outgoing", incoming(5, 11, "mine", true), "", "", ""},
        {"muted chat", incoming(6, 12, "x"), "", "", "HUB_SKIP chat_id=6 reason=muted"},
        {"no title, no sender, no date",
         [] {
             // With date 0, no title and an empty sender, the expected event has no date,
             // chat_title or sender_name keys: empty or zero values are left out, not written.
             auto m = incoming(7, 13, "t");
             m.date = 0;
             return m;
         }(),
         "", "{\"type\":\"hub_notify_message\",\"chat_id\":7,\"message_id\":13,\"text\":\"t\"}", ""},
        {"not a member", incoming(8, 14, "t"), "", "", "HUB_SKIP chat_id=8 reason=not_member"},
    };
    // Chats 7 and 8 are known and unmuted. This way chat 8 is skipped only because it is marked as
    // not a member, and its log reason is not_member rather than muted.
    set_chat(cap.st, 7, true, 0, false);
    set_chat(cap.st, 8, true, 0, false);
    cap.st.chats.is_member[8] = false;
    for (const auto& c : cases) {
        // Clearing between rows keeps one case's events and logs from counting for the next.
        cap.clear();
        run_hub_decision(cap.st, c.msg, c.sender);
        auto ev = cap.events_of("hub_notify_message");
        if (c.event.empty()) {
            EXPECT_TRUE(ev.empty()) << c.name;
        } else {
            ASSERT_EQ(ev.size(), 1u) << c.name;
            EXPECT_EQ(ev[0], c.event) << c.name;
        }
        if (!c.log.empty()) {
            EXPECT_TRUE(has_log(cap, c.log)) << c.name;
        } else {
            for (const auto& l : cap.log()) EXPECT_EQ(l.find("HUB_"), std::string::npos) << c.name << l;
        }
    }
}

TEST_F(HubDecision, LongTextsAreCutAtACharacterBoundary) {
    // The limit is 256 bytes: a 256-byte text passes unchanged, while 300 bytes become the first
    // 256 plus the three-byte suffix.
    EXPECT_EQ(hub_notify_text(std::string(256, 'a')), std::string(256, 'a'));
    EXPECT_EQ(hub_notify_text(std::string(300, 'a')), std::string(256, 'a') + "\xE2\x80\xA6");
    // 255 ASCII bytes then a two-byte character straddling the limit: the whole
    // character goes, never half of it.
    std::string straddling = std::string(255, 'a') + "\xC3\xA9" + "tail";
    // 255 ASCII bytes plus the 2-byte character make 257, over 256, so the cut falls before the
    // character.
    EXPECT_EQ(hub_notify_text(straddling), std::string(255, 'a') + "\xE2\x80\xA6");
    // A family emoji (man, woman, girl, boy joined by ZWJ) across the limit goes whole: the
    // notification never shows its first persons only.
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D\xF0\x9F\x91\xA6";
    // The joined emoji is 25 bytes. 240 + 25 = 265 passes 256, so the whole sequence is dropped.
    // 231 + 25 = 256 fits exactly, so it stays and only "tail" is cut.
    EXPECT_EQ(hub_notify_text(std::string(240, 'a') + family + "tail"), std::string(240, 'a') + "\xE2\x80\xA6");
    EXPECT_EQ(hub_notify_text(std::string(231, 'a') + family + "tail"),
              std::string(231, 'a') + family + "\xE2\x80\xA6");
}

TEST_F(HubDecision, UnknownMuteStateDefersEveryMessageInOrderUntilSettingsArrive) {
    // Chat 9 has no settings entry, so both messages are deferred rather than decided. A third one
    // for chat 19 makes three waiting.
    run_hub_decision(cap.st, incoming(9, 20, "first"), "A");
    run_hub_decision(cap.st, incoming(9, 21, "second"), "A");
    EXPECT_TRUE(cap.events_of("hub_notify_message").empty());
    EXPECT_TRUE(has_log(cap, "HUB_DEFER chat_id=9 reason=mute_unknown"));
    run_hub_decision(cap.st, incoming(19, 5, "other chat"), "B");
    ASSERT_EQ(cap.st.hub.pending.size(), 3u);

    // Chat settings that follow the scope default while the default is unknown: still waiting.
    cap.st.notify.chat_scope[9] = kNotifyScopeGroup;
    cap.st.chats.is_member[9] = true;  // a group the user is in
    handle_update_chat_notification_settings(
        cap.st,
        "{\"@type\":\"updateChatNotificationSettings\",\"chat_id\":9,\"notification_settings\":{\"@type\":"
        "\"chatNotificationSettings\",\"use_default_mute_for\":true,\"mute_for\":0}}",
        "");
    EXPECT_TRUE(cap.events_of("hub_notify_message").empty());
    EXPECT_EQ(cap.st.hub.pending.size(), 3u);
    auto notify = cap.events_of("chat_notify");
    ASSERT_EQ(notify.size(), 1u);
    EXPECT_EQ(notify[0],
              "{\"type\":\"chat_notify\",\"chat_id\":9,\"muted_known\":false,\"muted\":false,"
              "\"mute_for\":0,\"use_default_mute_for\":true}");

    // The group scope default arrives with mute_for 0. Chat 9's mute state now resolves to
    // unmuted, and its waiting messages are released in arrival order. Chat 19 is still unknown.
    handle_update_scope_notification_settings(
        cap.st,
        "{\"@type\":\"updateScopeNotificationSettings\",\"scope\":{\"@type\":\"notificationSettingsScopeGroupChats\"},"
        "\"notification_settings\":{\"@type\":\"scopeNotificationSettings\",\"mute_for\":0}}",
        "");
    // Each message of the chat is notified once, in the order they came; the other chat waits on.
    auto ev = cap.events_of("hub_notify_message");
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_NE(ev[0].find("\"message_id\":20,"), std::string::npos) << ev[0];
    EXPECT_NE(ev[0].find("\"text\":\"first\""), std::string::npos) << ev[0];
    EXPECT_NE(ev[1].find("\"message_id\":21,"), std::string::npos) << ev[1];
    EXPECT_NE(ev[1].find("\"text\":\"second\""), std::string::npos) << ev[1];
    ASSERT_EQ(cap.st.hub.pending.size(), 1u);
    EXPECT_EQ(cap.st.hub.pending.front().chat_id, 19);
    // A second flush adds nothing for chat 9: once a message is decided it leaves the queue.
    flush_pending_hub_notifications(cap.st);
    EXPECT_EQ(cap.events_of("hub_notify_message").size(), 2u) << "decided twice";
}

TEST_F(HubDecision, DeferredMessagesOfMutedLeftOrOpenChatsAreDropped) {
    // All three chats are unknown at first, so the three messages wait. Then 30 becomes muted
    // (mute_for 100) and 31 is marked left, so the flush drops both; 30 is logged as
    // muted_pending.
    run_hub_decision(cap.st, incoming(30, 1, "a"), "");
    run_hub_decision(cap.st, incoming(31, 1, "b"), "");
    run_hub_decision(cap.st, incoming(32, 1, "c"), "");
    set_chat(cap.st, 30, true, 100, false);
    set_chat(cap.st, 31, true, 0, false);
    cap.st.chats.is_member[31] = false;
    flush_pending_hub_notifications(cap.st);
    EXPECT_TRUE(cap.events_of("hub_notify_message").empty());
    EXPECT_TRUE(has_log(cap, "HUB_SKIP chat_id=30 reason=muted_pending"));
    ASSERT_EQ(cap.st.hub.pending.size(), 1u);  // still unknown
    EXPECT_EQ(cap.st.hub.pending.front().chat_id, 32);

    // A chat object answer carries the settings: remember_chat flushes.
    cap.st.chats.is_member[32] = true;
    // The chat object's notification_settings make chat 32 known, and remember_chat releases its
    // waiting message. The title given here shows up as chat_title in the event.
    remember_chat(cap.st, 32, "Group 32", "basic_group",
                  "{\"@type\":\"chat\",\"id\":32,\"notification_settings\":{\"@type\":\"chatNotificationSettings\","
                  "\"use_default_mute_for\":false,\"mute_for\":0}}");
    auto ev = cap.events_of("hub_notify_message");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NE(ev[0].find("\"chat_title\":\"Group 32\""), std::string::npos) << ev[0];
}

TEST_F(HubDecision, RunningInterfaceSilencesOnlyItsOpenChat) {
    TempDir dir;
    const std::string marker = dir.file("ui_running.txt");
    // A marker written just now is fresh, so the interface counts as running. Only the message for
    // the open chat 40 is silenced; chat 5's message still goes out.
    std::ofstream(marker) << "1";
    cap.st.hub.ui_marker_path = marker;
    set_chat(cap.st, 40, true, 0, false);
    cap.st.history.open_chat_id = 40;
    run_hub_decision(cap.st, incoming(40, 1, "open"), "");
    run_hub_decision(cap.st, incoming(5, 2, "other"), "");
    auto ev = cap.events_of("hub_notify_message");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NE(ev[0].find("\"chat_id\":5"), std::string::npos);

    // A stale marker: the interface is gone, the open chat is notified again.
    struct timespec old[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    // Setting the mtime 60 s back puts it past the 15-second window checked in FreshnessRules, so
    // the marker reads as stale.
    ASSERT_EQ(utimensat(AT_FDCWD, marker.c_str(), old, 0), 0);
    cap.st.hub.ui_marker = UiMarkerCache{};  // forget the last look at the marker
    cap.clear();
    run_hub_decision(cap.st, incoming(40, 3, "open again"), "");
    EXPECT_EQ(cap.events_of("hub_notify_message").size(), 1u);
}

TEST_F(HubDecision, DeferredMessagesAreBoundedDroppingTheOldest) {
    // Five more messages than the bound fit, spread over chats 50, 51 and 52 by id % 3. The oldest
    // five (ids 1 to 5) are dropped, leaving id 6 at the front. Id 1 went to chat 50 + 1 = 51, so
    // the first drop is logged for chat 51.
    const std::int64_t total = static_cast<std::int64_t>(kMaxPendingHubNotices) + 5;
    for (std::int64_t id = 1; id <= total; ++id) run_hub_decision(cap.st, incoming(50 + id % 3, id, "m"), "");
    ASSERT_EQ(cap.st.hub.pending.size(), kMaxPendingHubNotices);
    EXPECT_EQ(cap.st.hub.pending.front().message_id, 6);
    EXPECT_TRUE(has_log(cap, "HUB_DROP chat_id=51 reason=too_many_deferred"));
    for (std::int64_t chat = 50; chat <= 52; ++chat) set_chat(cap.st, chat, true, 0, false);
    flush_pending_hub_notifications(cap.st);
    const auto ev = cap.events_of("hub_notify_message");
    ASSERT_EQ(ev.size(), kMaxPendingHubNotices);
    // After all three chats become known, the flush emits ids 6 onward, one event each and in
    // queue order, leaving nothing pending.
    for (std::size_t i = 0; i < ev.size(); ++i)
        ASSERT_NE(ev[i].find("\"message_id\":" + std::to_string(i + 6) + ","), std::string::npos) << ev[i];
    EXPECT_TRUE(cap.st.hub.pending.empty());
}

// A group that arrives while messages in it wait: they wait on for the membership answer and
// are notified, in order, only for a chat the user is in.
TEST(HubDecisionMembership, DeferredMessagesOfANewGroupWaitForTheAnswer) {
    const std::string group =
        "{\"@type\":\"chat\",\"id\":-1000000000008,\"type\":{\"@type\":\"chatTypeSupergroup\",\"supergroup_id\":8,"
        "\"is_channel\":false},\"title\":\"Fresh\",\"positions\":[],\"unread_count\":2,"
        "\"notification_settings\":{\"@type\":\"chatNotificationSettings\",\"use_default_mute_for\":false,"
        "\"mute_for\":0}}";
    // The chat id differs from the supergroup id 8 inside the JSON. Both appear in the membership
    // tag below.
    const std::int64_t chat = -1000000000008;
    const struct {
        const char* name;
        const char* answer;  // status of the supergroup answer; nullptr: the request fails
        bool notified;
    } cases[] = {
        {"member", "chatMemberStatusMember", true},
        {"left", "chatMemberStatusLeft", false},
        {"banned", "chatMemberStatusBanned", false},
        {"check failed: shown as a member's", nullptr, true},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps pending messages and events from leaking between
        // cases.
        EngineCapture fresh;
        fresh.st.auth.state = kAuthReady;
        run_hub_decision(fresh.st, incoming(chat, 1, "one"), "");
        run_hub_decision(fresh.st, incoming(chat, 2, "two"), "");
        // The chat answer by itself releases nothing: both messages stay queued until the
        // membership answer for supergroup 8 comes.
        handle_live_get_chat_answer(fresh.st, group, "liveGetChat:" + std::to_string(chat));
        EXPECT_TRUE(fresh.events_of("hub_notify_message").empty()) << c.name << ": notified before the answer";
        ASSERT_EQ(fresh.st.hub.pending.size(), 2u) << c.name;
        // The tag carries the chat id and the supergroup id, which ties the member answer or error
        // to this chat.
        const std::string tag = "liveMember:" + std::to_string(chat) + ":sg:8";
        if (c.answer)
            handle_live_member_answer(fresh.st,
                                      std::string("{\"@type\":\"supergroup\",\"id\":8,\"status\":{\"@type\":\"") +
                                          c.answer + "\"},\"member_count\":3}",
                                      tag);
        else
            handle_member_error(fresh.st, "{\"@type\":\"error\",\"code\":500,\"message\":\"Timeout\"}", tag);
        const auto ev = fresh.events_of("hub_notify_message");
        // In every case the queue ends empty: left and banned chats drop their messages, while
        // member and failed checks notify both in order.
        EXPECT_TRUE(fresh.st.hub.pending.empty()) << c.name;
        if (!c.notified) {
            EXPECT_TRUE(ev.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(ev.size(), 2u) << c.name;
        EXPECT_NE(ev[0].find("\"message_id\":1,"), std::string::npos) << ev[0];
        EXPECT_NE(ev[1].find("\"message_id\":2,"), std::string::npos) << ev[1];
        EXPECT_NE(ev[1].find("\"chat_title\":\"Fresh\""), std::string::npos) << ev[1];
    }
}

// mtime is in seconds and the wall clock in milliseconds, so mtime 100 is 100000 ms. At 115000 the
// marker is exactly 15000 ms old and still fresh; one millisecond more is stale. The last row
// shows that a readable wall clock of 0 also counts as not fresh.
TEST(UiMarker, FreshnessRules) {
    struct Case {
        bool stat_ok;
        std::int64_t mtime_s;
        bool wall_ok;
        std::int64_t wall_ms;
        bool fresh;
    } cases[] = {
        {false, 100, true, 100000, false},  // no marker file
        {true, 100, true, 115000, true},    // exactly 15 s old
        {true, 100, true, 115001, false},   // older
        {true, 200, true, 100000, true},    // modified in the future
        {true, 100, false, 0, false},       // wall clock unreadable: not running
        {true, 100, true, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui_marker_is_fresh(c.stat_ok, c.mtime_s, c.wall_ok, c.wall_ms), c.fresh)
            << c.mtime_s << " " << c.wall_ms;
}

// Patching rewrites the two values in place and keeps other fields and the original spacing. It
// fails when use_default_mute_for is missing or null, when mute_for is a string, or when the text
// ends before mute_for's value.
TEST(MuteToggle, PatchesTheSettingsText) {
    struct Case {
        std::string in;
        std::int32_t value;
        bool ok;
        std::string out;
    } cases[] = {
        {"{\"use_default_mute_for\":true,\"mute_for\":0,\"sound_id\":\"-1\"}", 2147483647, true,
         "{\"use_default_mute_for\":false,\"mute_for\":2147483647,\"sound_id\":\"-1\"}"},
        {"{\"use_default_mute_for\": false,\"mute_for\": -5}", 0, true,
         "{\"use_default_mute_for\": false,\"mute_for\": 0}"},
        {"{\"mute_for\":0}", 0, false, ""},
        {"{\"use_default_mute_for\":null,\"mute_for\":0}", 0, false, ""},
        {"{\"use_default_mute_for\":true,\"mute_for\":\"7\"}", 0, false, ""},
        {"{\"use_default_mute_for\":true,\"mute_for\":", 0, false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(patch_mute_settings(c.in, c.value, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out);
        }
    }
}

// Chat 5 is unmuted, so toggling asks for mute_for 2147483647; chat 6 is muted, so it asks for 0.
// Chat 77 has no cached settings and sends nothing. "5 6" and "0" are usage errors. That leaves
// exactly two requests.
TEST(MuteToggle, CommandRepliesAndRequest) {
    EngineCapture cap;
    cap.st.auth.state = kAuthReady;
    set_chat(cap.st, 5, true, 0, false);
    set_chat(cap.st, 6, true, 3600, false);
    cmd_mute_toggle(cap.st, "5");
    cmd_mute_toggle(cap.st, "6");
    cmd_mute_toggle(cap.st, "77");
    cmd_mute_toggle(cap.st, "5 6");
    cmd_mute_toggle(cap.st, "0");
    const std::vector<std::string> expected_status = {
        "OK mute_toggle", "OK mute_toggle", "ERR mute_toggle_settings_missing", "ERR usage mute_toggle <chat_id>",
        "ERR usage mute_toggle <chat_id>"};
    EXPECT_EQ(cap.status(), expected_status);
    auto req = cap.requests();
    ASSERT_EQ(req.size(), 2u);
    EXPECT_EQ(req[0],
              "{\"@type\":\"setChatNotificationSettings\",\"chat_id\":5,\"notification_settings\":{\"@type\":"
              "\"chatNotificationSettings\",\"use_default_mute_for\":false,\"mute_for\":2147483647},"
              "\"@extra\":\"muteToggle:5:2147483647\"}");
    EXPECT_NE(req[1].find("\"mute_for\":0}"), std::string::npos) << req[1];
    EXPECT_NE(req[1].find("\"@extra\":\"muteToggle:6:0\""), std::string::npos) << req[1];

    cap.clear();
    // The ok answer tagged for chat 6 emits chat_mute_toggled with muted false. The tag with a
    // non-numeric chat gives no event, only a log with chat_id=0.
    handle_mute_toggle_ok(cap.st, "{\"@type\":\"ok\"}", "muteToggle:6:0");
    handle_mute_toggle_ok(cap.st, "{\"@type\":\"ok\"}", "muteToggle:x:1");
    EXPECT_EQ(cap.events(), std::vector<std::string>{"{\"type\":\"chat_mute_toggled\",\"chat_id\":6,\"muted\":false}"});
    EXPECT_TRUE(has_log(cap, "TD_OK muteToggle chat_id=0 muted=1"));

    // While authorization waits for a code, the command is refused with ERR not_ready before any
    // request is built.
    cap.st.auth.state = kAuthWaitCode;
    cap.clear();
    run_command(cap.st, "mute_toggle 5");
    EXPECT_EQ(cap.status(), std::vector<std::string>{"ERR not_ready"});
    EXPECT_TRUE(cap.requests().empty());
}

// The tag picks the slot: private 0, group 1, channel 2. A negative mute_for clamps to 0, one
// beyond the int32 range clamps to 2147483647, and a missing one reads as 0.
TEST(ScopeSettings, AnswersFillTheirSlotWithClampedValues) {
    EngineCapture cap;
    struct Case {
        std::string tag;
        std::string answer;
        int slot;
        std::int32_t mute_for;
    } cases[] = {
        {"scope:private", "{\"@type\":\"scopeNotificationSettings\",\"mute_for\":-3}", 0, 0},
        {"scope:group", "{\"@type\":\"scopeNotificationSettings\",\"mute_for\":99999999999}", 1, 2147483647},
        {"scope:channel", "{\"@type\":\"scopeNotificationSettings\"}", 2, 0},
    };
    for (const auto& c : cases) {
        handle_scope_settings_answer(cap.st, c.answer, c.tag);
        EXPECT_TRUE(cap.st.notify.scope_settings[c.slot].known) << c.tag;
        EXPECT_EQ(cap.st.notify.scope_settings[c.slot].mute_for, c.mute_for) << c.tag;
    }
    EngineCapture other;
    // An unrecognised scope tag fills no slot, so all slots stay unknown.
    handle_scope_settings_answer(other.st, "{\"@type\":\"scopeNotificationSettings\",\"mute_for\":5}", "scope:odd");
    for (const auto& s : other.st.notify.scope_settings) EXPECT_FALSE(s.known);
}

TEST(ChatNotifySettings, UpdateForALeftChatChangesNothing) {
    EngineCapture cap;
    cap.st.chats.is_member[3] = false;
    // An update for a chat the user has left emits no event and creates no cache entry for it.
    handle_update_chat_notification_settings(
        cap.st,
        "{\"@type\":\"updateChatNotificationSettings\",\"chat_id\":3,\"notification_settings\":{\"@type\":"
        "\"chatNotificationSettings\",\"use_default_mute_for\":false,\"mute_for\":0}}",
        "");
    EXPECT_TRUE(cap.events().empty());
    EXPECT_EQ(cap.st.notify.chat_settings.count(3), 0u);
}

}  // namespace
