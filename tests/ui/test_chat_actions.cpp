// The open chat's actions: the overflow menu's entries by chat type and call state, the
// confirmations worded by type and title, the one command a confirmation sends (to the chat
// it named), and how "action_error" reaches the user.
#include "chat_extras_test_support.h"
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/cascades/container.h>
#include <bb/cascades/label.h>
#include <bb/system/SystemDialog>
#include <bb/system/SystemListDialog>
#include <corvid/platform/system_ui.h>

#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include "chats/chat_list_controller.h"
#include "conversation/chat_actions/chat_actions.h"
#include "ui_kit/look.h"

using namespace extras_test;

namespace {

// Keeps only the visible label of each entry, in order.
QStringList labels(const QList<OverflowEntry> &entries) {
    QStringList out;
    for (const OverflowEntry &e : entries) out << e.label;
    return out;
}

// mutedKnown decides whether muted counts at all: when it is false the entry reads "Mute" even if
// muted is set. call is the state of the active call, if any.
struct OverflowCase {
    const char *type;
    bool mutedKnown, muted;
    CallStateView call;
    QStringList expected;
};

TEST(ChatActionTexts, OverflowEntriesByChatTypeAndCallState) {
    // A call entry appears only for private and secret chats with no active call. During a call,
    // the mic toggle and End call come first for any chat type. Clear history is never offered for
    // channels. The last entry depends on the chat type.
    const OverflowCase cases[] = {
        {"private", true, false, {}, {"Call", "Search", "Mute", "Clear history", "Delete chat"}},
        {"secret", true, true, {}, {"Call", "Search", "Unmute", "Clear history", "Delete chat"}},
        {"private", false, true, {}, {"Call", "Search", "Mute", "Clear history", "Delete chat"}},
        {"private",
         true,
         false,
         {7, false},
         {"Mute mic", "End call", "Search", "Mute", "Clear history", "Delete chat"}},
        {"supergroup",
         true,
         false,
         {7, true},
         {"Unmute mic", "End call", "Search", "Mute", "Clear history", "Leave group"}},
        {"basic_group", true, true, {}, {"Search", "Unmute", "Clear history", "Leave group"}},
        {"channel", true, false, {}, {"Search", "Mute", "Leave channel"}},
        {"channel", true, true, {3, false}, {"Mute mic", "End call", "Search", "Unmute", "Leave channel"}},
    };
    for (const OverflowCase &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 call=%2").arg(c.type).arg(c.call.callId).toStdString());
        EXPECT_EQ(labels(overflow_entries(QString::fromLatin1(c.type), c.mutedKnown, c.muted, c.call)), c.expected);
    }
    QStringList keys;
    // The keys come in the same order as the labels, so the selected index maps to the right
    // action.
    for (const OverflowEntry &e : overflow_entries("supergroup", false, false, {7, false})) keys << e.key;
    EXPECT_EQ(keys, (QStringList{"call_mute", "call_end", "search", "mute", "clear_history", "leave"}));
}

// A channel or group the user is not in offers Join where a member has Leave (and nothing to
// clear); a private chat has no membership to change.
TEST(ChatActionTexts, OverflowOffersJoinWhereTheUserIsNotIn) {
    // The fifth argument is membership. Channels and groups the user is not in get Join and no
    // Clear history, while a private chat ignores the flag.
    const struct {
        const char *type;
        bool member;
        QStringList expected;
    } cases[] = {
        {"channel", false, {"Search", "Mute", "Join"}},
        {"channel", true, {"Search", "Mute", "Leave channel"}},
        {"supergroup", false, {"Search", "Mute", "Join"}},
        {"basic_group", false, {"Search", "Mute", "Join"}},
        {"supergroup", true, {"Search", "Mute", "Clear history", "Leave group"}},
        {"private", false, {"Call", "Search", "Mute", "Clear history", "Delete chat"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 member=%2").arg(c.type).arg(c.member).toStdString());
        EXPECT_EQ(labels(overflow_entries(QString::fromLatin1(c.type), true, false, {}, c.member)), c.expected);
    }
    EXPECT_EQ(overflow_entries("channel", true, false, {}, false).last().key, QStringLiteral("join"));
}

// Titles are trimmed, and an empty or blank title falls back to a wording for the chat type, where
// the channel flag chooses between channel and group.
TEST(ChatActionTexts, ConfirmationsByActionTypeAndTitle) {
    const struct {
        const char *action;
        const char *title;
        bool channel;
        ChatActionConfirmation expected;
    } cases[] = {
        {"clear_history", " Maya Patel ", false, {"Clear history", "Clear history in \"Maya Patel\"?", "Clear"}},
        {"clear_history", "", false, {"Clear history", "Clear history?", "Clear"}},
        {"join", "News", true, {"Join", "Join \"News\"?", "Join"}},
        {"join", "", true, {"Join", "Join channel?", "Join"}},
        {"join", "  ", false, {"Join", "Join group?", "Join"}},
        {"delete_chat", "Maya", false, {"Delete chat", "Delete \"Maya\" and remove it from the chat list?", "Delete"}},
        {"delete_chat", "", false, {"Delete chat", "Delete chat and remove it from the chat list?", "Delete"}},
        {"leave", "Book Club", false, {"Leave", "Leave \"Book Club\"?", "Leave"}},
        {"leave", "", true, {"Leave", "Leave channel?", "Leave"}},
        {"leave", "", false, {"Leave", "Leave group?", "Leave"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        ChatActionConfirmation got;
        ASSERT_TRUE(chat_action_confirmation(c.action, c.title, c.channel, &got));
        EXPECT_EQ(got.title, c.expected.title);
        EXPECT_EQ(got.body, c.expected.body);
        EXPECT_EQ(got.confirmLabel, c.expected.confirmLabel);
    }
    // An action with no confirmation returns false, and no output pointer is needed for it.
    EXPECT_FALSE(chat_action_confirmation("mute", "x", false, nullptr));
    // The command text is the action followed by the chat id, and a negative id is kept as it is.
    EXPECT_EQ(chat_action_command("leave", -1000000000604), QStringLiteral("leave -1000000000604"));
    // A zero chat id, or an action that has no command, gives an empty string.
    EXPECT_EQ(chat_action_command("leave", 0), QString());
    EXPECT_EQ(chat_action_command("mute", 5), QString());
}

// The chat's actions over the fake context, a private chat open (1001, "Maya Patel", not
// muted) on a page that is shown; the signals for other parts recorded as calls.
class ChatActionsFixture : public ::testing::Test {
protected:
    // The page and its title label are the controls from which ChatActions reads the chat's title
    // and whether the page is shown. Each outgoing signal is recorded as a word in calls.
    ChatActionsFixture() {
        ensureApp();
        chat.currentChatId = 1001;
        chat.currentChatType = "private";
        chat.currentChatMutedKnown = true;
        chat.currentChatMuted = false;
        page = new bb::cascades::Container();
        title = new bb::cascades::Label(page);
        title->setText("Maya Patel");
        actions = std::make_unique<ChatActions>(context, chat, ChatActions::Controls{title, page});
        ChatActions *a = actions.get();
        QObject::connect(a, &ChatActions::searchRequested, [this] { calls << "search"; });
        QObject::connect(a, &ChatActions::callRequested, [this] { calls << "start"; });
        QObject::connect(a, &ChatActions::endCallRequested, [this] { calls << "end"; });
        QObject::connect(a, &ChatActions::callMuteToggleRequested, [this] { calls << "mute"; });
        QObject::connect(a, &ChatActions::chatsReloadRequested, [this] { calls << "reload"; });
    }
    // actions is reset before the page is deleted, since it holds pointers to the page's controls.
    ~ChatActionsFixture() override {
        actions.reset();
        delete page;
        drainEvents();
    }

    // Opens the menu, finds the label's index and selects it. An empty string from answerOpenUi
    // means a dialog was answered, and draining delivers the selection.
    void pickOverflow(const QString &label) {
        actions->onOverflow();
        ASSERT_TRUE(actions->overflowDialog);
        const int index = actions->overflowDialog->items().indexOf(label);
        ASSERT_GE(index, 0) << label.toStdString();
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", index}}), QString());
        drainEvents();
    }
    void answerConfirmation(const char *result) {
        ASSERT_TRUE(actions->chatActionDialog);
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", result}}), QString());
        drainEvents();
    }

    FakePartContext context;
    // A reference into the fake context, so every change a test makes here is what ChatActions
    // reads.
    OpenChat &chat = context.chat;
    bb::cascades::Container *page = nullptr;
    bb::cascades::Label *title = nullptr;
    std::unique_ptr<ChatActions> actions;
    QStringList calls;
};

TEST_F(ChatActionsFixture, ClearHistoryFromTheMenuAsksAndSendsOnConfirm) {
    pickOverflow("Clear history");
    ASSERT_TRUE(actions->chatActionDialog);
    EXPECT_EQ(actions->chatActionDialog->title(), QStringLiteral("Clear history"));
    EXPECT_EQ(actions->chatActionDialog->body(), QStringLiteral("Clear history in \"Maya Patel\"?"));
    EXPECT_EQ(actions->chatActionDialog->confirmButton()->label(), QStringLiteral("Clear"));
    EXPECT_EQ(actions->chatActionDialog->cancelButton()->label(), QStringLiteral("Cancel"));
    EXPECT_TRUE(context.lines.isEmpty());
    // Only the confirm sends the command, and it also clears the dialog pointer.
    answerConfirmation("confirm");
    EXPECT_EQ(context.lines, QStringList{"clear_history 1001"});
    EXPECT_FALSE(actions->chatActionDialog);

    pickOverflow("Delete chat");
    // Cancelling sends nothing; the one line is still the earlier clear_history.
    answerConfirmation("cancel");
    EXPECT_EQ(context.lines.size(), 1);
}

TEST_F(ChatActionsFixture, AConfirmationActsOnTheChatItNamed) {
    chat.currentChatType = "supergroup";
    title->setText("Corvid Dev");
    actions->confirmChatAction("leave");
    EXPECT_EQ(actions->chatActionDialog->body(), QStringLiteral("Leave \"Corvid Dev\"?"));
    chat.currentChatId = 1002;  // another chat opened meanwhile
    answerConfirmation("confirm");
    // The command uses the chat id captured when the confirmation was asked, not the chat that is
    // open now.
    EXPECT_EQ(context.lines, QStringList{"leave 1001"});

    // A second confirmation replaces the first; nothing without an open chat or for an
    // unknown action.
    actions->confirmChatAction("join");
    // QPointer becomes null once the first dialog is deleted, which the drain below lets happen.
    QPointer<bb::system::SystemDialog> first = actions->chatActionDialog;
    actions->confirmChatAction("delete_chat");
    drainEvents();
    EXPECT_FALSE(first);
    // After an unknown action no dialog is open, and with chat id 0 a known action opens none
    // either.
    actions->confirmChatAction("archive");
    EXPECT_FALSE(actions->chatActionDialog);
    chat.currentChatId = 0;
    actions->confirmChatAction("leave");
    EXPECT_FALSE(actions->chatActionDialog);
}

TEST_F(ChatActionsFixture, MenuEntriesReachTheirActions) {
    // A nonzero call id in the context puts the mic entry and End call at the top of the menu.
    context.call.callId = 9;
    actions->onOverflow();
    EXPECT_EQ(actions->overflowDialog->title(), QStringLiteral("Chat"));
    EXPECT_EQ(actions->overflowDialog->items(),
              (QStringList{"Mute mic", "End call", "Search", "Mute", "Clear history", "Delete chat"}));
    // Only Mute sends a command to the backend; the other entries emit signals for the other
    // parts.
    pickOverflow("Mute");
    pickOverflow("Search");
    pickOverflow("Mute mic");
    pickOverflow("End call");
    // Clearing the call state brings the Call entry back.
    context.call = ActiveCallState();
    pickOverflow("Call");
    EXPECT_EQ(context.lines, QStringList{"mute_toggle 1001"});
    EXPECT_EQ(calls, (QStringList{"search", "mute", "end", "start"}));
    // Opening the menu writes a log line first.
    EXPECT_EQ(context.logLines.first(), QStringLiteral("ui: overflow\n"));
}

// The menu reads membership from the chat's details, else from the chat list; Join asks first
// and sends "join" for the chat.
TEST_F(ChatActionsFixture, AChannelTheUserIsNotInOffersJoinInItsMenu) {
    // The channel is not in the chat list and has no details yet, so the user is treated as not a
    // member.
    chat.currentChatType = "channel";
    title->setText("Corvid Plugins");
    actions->onOverflow();
    ASSERT_TRUE(actions->overflowDialog);
    EXPECT_EQ(actions->overflowDialog->items(), (QStringList{"Search", "Mute", "Join"})) << "not in the chat list";
    pickOverflow("Join");
    ASSERT_TRUE(actions->chatActionDialog);
    EXPECT_EQ(actions->chatActionDialog->body(), QStringLiteral("Join \"Corvid Plugins\"?"));
    answerConfirmation("confirm");
    EXPECT_EQ(context.lines, QStringList{"join 1001"});

    // A chat-list row with the same id makes the user a member.
    context.rows = {{{"id", "1001"}, {"title", "Corvid Plugins"}}};
    actions->onOverflow();
    EXPECT_EQ(actions->overflowDialog->items(), (QStringList{"Search", "Mute", "Leave channel"})) << "in the list";
    // The chat's own details override the list in both directions.
    context.dispatch(widget_test::ev(R"({"type":"chat_info","chat_id":1001,"is_member":false})"));
    actions->onOverflow();
    EXPECT_EQ(actions->overflowDialog->items(), (QStringList{"Search", "Mute", "Join"})) << "the details say";
    context.dispatch(widget_test::ev(R"({"type":"chat_info","chat_id":1001,"is_member":true})"));
    actions->onOverflow();
    EXPECT_EQ(actions->overflowDialog->items(), (QStringList{"Search", "Mute", "Leave channel"}));
}

// Each key reaches exactly one action; "reload_chats" asks for the chat list again and an
// unknown key does nothing.
TEST_F(ChatActionsFixture, EachOverflowKeyReachesOneAction) {
    struct KeyCase {
        const char *key;
        QStringList lines, calls;
        bool confirmation;
    };
    const KeyCase cases[] = {
        {"reload_chats", {}, {"reload"}, false},
        {"mute", {"mute_toggle 1001"}, {}, false},
        {"search", {}, {"search"}, false},
        {"call_start", {}, {"start"}, false},
        {"call_end", {}, {"end"}, false},
        {"call_mute", {}, {"mute"}, false},
        {"leave", {}, {}, true},
        {"archive", {}, {}, false},
        {"", {}, {}, false},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.key);
        context.lines.clear();
        calls.clear();
        // Deletes any confirmation left over from the previous key, so the check reflects only the
        // current key.
        delete actions->chatActionDialog.data();
        actions->runOverflowAction(QString::fromLatin1(c.key), chat.currentChatId);
        EXPECT_EQ(context.lines, c.lines);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(bool(actions->chatActionDialog), c.confirmation);
    }
}

TEST_F(ChatActionsFixture, AMenuForAChatNoLongerOpenOrAHiddenPageDoesNothing) {
    actions->onOverflow();
    const int index = actions->overflowDialog->items().indexOf("Mute");
    // A selection made after another chat has been opened sends nothing for either chat.
    chat.currentChatId = 1002;
    ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", index}}), QString());
    drainEvents();
    EXPECT_TRUE(context.lines.isEmpty());

    // While the page is hidden, no menu opens.
    page->setVisible(false);
    actions->onOverflow();
    EXPECT_FALSE(actions->overflowDialog);
}

// "action_error" has one handler, the chat list's.
TEST(ActionError, ToastsTheFailureButNotAFailedReadMark) {
    ensureApp();
    QTemporaryDir dir;
    FakePartContext context(dir.path(), dir.path());
    Look look(dir.path(), dir.path());
    ChatListController chatList(context, look);
    // The chat list registers the only handler for action errors.
    ASSERT_EQ(context.handlerCount(corvid::Event::ActionError), 1);
    const auto run = [&](const char *json) { context.dispatch(ev(json)); };

    // A message is toasted as it is. Without a message the toast names the action, and with
    // neither it reads a bare "Action failed". A failed read is not toasted.
    const struct {
        const char *event;
        QStringList toasts;
    } cases[] = {
        {R"({"type":"action_error","action":"leave","chat_id":5,"code":400,"message":"CHANNEL_PRIVATE"})",
         {"CHANNEL_PRIVATE"}},
        {R"({"type":"action_error","action":"mute","chat_id":5,"code":500})", {"Action failed: mute"}},
        {R"({"type":"action_error","chat_id":5})", {"Action failed"}},
        {R"({"type":"action_error","action":"read","chat_id":5,"code":400,"message":"MESSAGE_ID_INVALID"})", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.event);
        context.toasts.clear();
        context.logLines.clear();
        run(c.event);
        EXPECT_EQ(context.toasts, c.toasts);
        // Every action error is logged, including the ones that are not toasted.
        ASSERT_FALSE(context.logLines.filter("[event] action_error").isEmpty());
    }
    // The log line lists each field as key=value, in a fixed order.
    EXPECT_EQ(context.logLines.filter("[event] action_error").last(),
              QStringLiteral("[event] action_error action=read chat_id=5 code=400 message=MESSAGE_ID_INVALID\n"));
}

}  // namespace
