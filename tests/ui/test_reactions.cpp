// Reacting to a message: what the picker offers (labels, ✓ on the user's own reactions,
// never an emoji that would break the command line), the one "react" a dialog's two finished
// reports send, the chip changed at once, and the chip put back when the backend refuses.
#include "chat_extras_test_support.h"

#include <gtest/gtest.h>

#include <bb/system/SystemListDialog>
#include <corvid/platform/system_ui.h>

#include <QHash>
#include <QPointer>
#include <QStringList>

#include "conversation/history/message_history.h"
#include "conversation/reactions/reaction_lists.h"
#include "conversation/reactions/reaction_picker.h"
#include "support/fake_part_context.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

#include <memory>

using namespace extras_test;

namespace {

// kChat and kMsg are the ids that appear as "100" and "5" in every expected "react" command and in
// the event JSON below. The row the fixture appends carries id "5", so messageRow(kMsg) finds it
// at row 0.
constexpr qint64 kChat = 100;
constexpr qint64 kMsg = 5;

// These constants serve both as stored reaction keys and as the first part of picker labels. kLike
// and kHeart head the default list, kFire and kParty gain a name when a chat offers them, and
// kRofl and kScream appear only as stored chips or in a chat's list.
const QString kLike = QStringLiteral("\U0001F44D");
const QString kHeart = QStringLiteral("\u2764");
const QString kRofl = QStringLiteral("\U0001F923");
const QString kScream = QStringLiteral("\U0001F631");
const QString kFire = QStringLiteral("\U0001F525");
const QString kParty = QStringLiteral("\U0001F389");

// Builds one chip of a row's reactions list: the emoji, the total count, and whether the user's
// own reaction is among them. Tests compare whole lists of these maps, so keys and values must
// compare equal to what apply_reaction_to_row writes.
QVariantMap reaction(const QString &emoji, int count, bool chosen) {
    return {{"emoji", emoji}, {"count", count}, {"chosen", chosen}};
}

// The picker over the fake context and the open chat's history on a stand-in list, whose row
// writes are counted.
class ReactionsFixture : public ::testing::Test {
protected:
    // The data model is created with the list as its parent, so deleting the list in the
    // destructor frees the model too.
    ReactionsFixture() {
        ensureApp();
        chat.currentChatId = kChat;
        list = new bb::cascades::ListView();
        rows = new bb::cascades::ArrayDataModel(list);
        list->setDataModel(rows);
        history = std::make_unique<MessageHistory>(context, chat, list, rows);
        picker = std::make_unique<ReactionPicker>(context, chat, *history);
        // The single row with id "5" becomes row 0, which setReactions replaces. The itemUpdated
        // connection is made after the append, so only later row writes are counted.
        rows->append(QVariantMap{{"id", "5"}, {"text", "hello"}});
        QObject::connect(rows, &bb::cascades::DataModel::itemUpdated, [this](QVariantList) { ++stores; });
    }
    // The picker refers to the history, and the history refers to the list and rows, so they are
    // released first. drainEvents then runs any deletions still queued, such as released dialogs.
    ~ReactionsFixture() override {
        picker.reset();
        history.reset();
        delete list;
        drainEvents();
    }

    // Writes the chips straight into row 0, bypassing the picker. It then zeroes stores, because
    // the replace itself fires itemUpdated; tests therefore count only writes made by the code
    // under test.
    void setReactions(const QVariantList &list) {
        QVariantMap row = history->messageRow(kMsg);
        row.insert(rowkey::reactions, list);
        rows->replace(0, row);
        stores = 0;
    }
    // Reads back through the history, so it sees exactly what the picker stored; an absent key
    // gives an empty list.
    QVariantList reactions() const { return history->messageRow(kMsg).value(rowkey::reactions).toList(); }
    // An empty list when no dialog is open; the case table uses this to mean "no dialog".
    QStringList items() const { return picker->reactionsDialog ? picker->reactionsDialog->items() : QStringList(); }
    // Answers the open list dialog through the platform hook with a row index; an empty returned
    // string means the answer was taken. drainEvents lets the dialog's finish reports run before
    // the test checks commands and rows.
    void pick(int index) {
        ASSERT_TRUE(picker->reactionsDialog);
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", index}}), QString());
        drainEvents();
    }
    // The chat's details, as a "chat_info" event brings them.
    void putChatInfo(const QVariantMap &members) {
        QVariantMap event = members;
        event.insert("type", "chat_info");
        event.insert("chat_id", kChat);
        context.dispatch(event);
    }

    // lines records the command lines sent, toasts the messages shown, uiFileLog and logLines the
    // log output, and sendResult decides how each send is answered.
    FakePartContext context;
    // A reference into the context, so changing currentChatId here changes what the picker and the
    // history see.
    OpenChat &chat = context.chat;
    bb::cascades::ListView *list = nullptr;
    bb::cascades::ArrayDataModel *rows = nullptr;
    std::unique_ptr<MessageHistory> history;
    std::unique_ptr<ReactionPicker> picker;
    // Rows written back (a chip changed).
    int stores = 0;
};

// The chat info to dispatch before opening, the labels expected, and the toast expected; an empty
// toast means none.
struct PickerCase {
    const char *name;
    QVariantMap info;
    QStringList items;  // empty: no dialog
    QString toast;
};

TEST_F(ReactionsFixture, PickerOffersTheChatsSendableReactions) {
    // The six defaults are offered both with no reaction information and when all reactions are
    // allowed but the list is empty.
    const QStringList defaults = {kLike + " Like",
                                  kHeart + " Heart",
                                  QStringLiteral("\U0001F602 Laugh"),
                                  QStringLiteral("\U0001F62E Surprised"),
                                  QStringLiteral("\U0001F622 Sad"),
                                  QStringLiteral("\U0001F621 Angry")};
    const QString disabled = QStringLiteral("Reactions are disabled in this chat");
    // The cases run in order on one fixture, so each dispatched info stays in force until the next
    // replaces it. A non-empty list replaces the defaults, and an emoji with no known name is
    // shown bare. Entries with blanks, line feeds, tabs, bell characters or no text are dropped,
    // because the emoji travels as one word of a command line. When nothing is left, no dialog
    // opens and the disabled toast shows instead.
    const PickerCase cases[] = {
        {"no reaction information", {}, defaults, {}},
        {"all allowed, no list",
         {{"available_reactions_all", true}, {"available_reactions", QVariantList{}}},
         defaults,
         {}},
        {"all allowed with a list",
         {{"available_reactions_all", true},
          {"available_reactions", QVariantList{kFire, QStringLiteral("\U0001F47B")}}},
         {kFire + " Fire", QStringLiteral("\U0001F47B")},
         {}},
        {"reactions off", {{"available_reactions_all", false}, {"available_reactions", QVariantList{}}}, {}, disabled},
        {"blanks and control characters left out",
         {{"available_reactions_all", false},
          {"available_reactions",
           QVariantList{kLike, QStringLiteral("a b"), QStringLiteral("\U0001F525\nclear_history 100"),
                        QStringLiteral("\t"), QString(), QStringLiteral("x\u0007"), kParty}}},
         {kLike + " Like", kParty + " Party"},
         {}},
        {"only unsendable reactions: none left",
         {{"available_reactions_all", false},
          {"available_reactions", QVariantList{QStringLiteral("\U0001F44D \U0001F44D")}}},
         {},
         disabled},
    };
    for (const PickerCase &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty info map means no event at all, not an event without reaction keys.
        if (!c.info.isEmpty()) putChatInfo(c.info);
        // Toasts are cleared per case so that each case sees only its own toast.
        context.toasts.clear();
        picker->showReactionsDialog(kMsg);
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(bool(picker->reactionsDialog), !c.items.isEmpty());
        EXPECT_EQ(context.toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        // An offered dialog is titled "Reactions" and closes by itself on a pick.
        if (picker->reactionsDialog) {
            EXPECT_EQ(picker->reactionsDialog->title(), QStringLiteral("Reactions"));
            EXPECT_TRUE(picker->reactionsDialog->dismissAutomatically());
        }
    }
    // Opening and filtering never send a command; only a pick does.
    EXPECT_TRUE(context.lines.isEmpty());
}

TEST_F(ReactionsFixture, ChosenReactionsCarryACheckMarkAndAPickTakesThemBack) {
    // kRofl is stored as chosen with count 3, so the third default entry shows the check mark even
    // though it displays a different code point. kLike is not chosen and stays unmarked.
    setReactions({reaction(kRofl, 3, true), reaction(kLike, 1, false)});
    picker->showReactionsDialog(kMsg);
    ASSERT_EQ(items().size(), 6);
    EXPECT_EQ(items().at(0), kLike + " Like");
    EXPECT_EQ(items().at(2), QStringLiteral("\U0001F602 Laugh \u2713"));
    // Picking the marked entry sends "remove" and changes the chip at once, before any backend
    // answer: 3 becomes 2 and chosen is cleared.
    pick(2);
    // The command carries the emoji as stored, not its display form.
    EXPECT_EQ(context.lines, QStringList{QStringLiteral("react 100 5 %1 remove").arg(kRofl)});
    EXPECT_EQ(reactions(), (QVariantList{reaction(kRofl, 2, false), reaction(kLike, 1, false)}));
}

TEST_F(ReactionsFixture, BothFinishedReportsOfOneDialogSendOneReact) {
    picker->showReactionsDialog(kMsg);
    // A QPointer goes null when its object is deleted, so it shows whether the dialog itself is
    // freed, not only whether the picker dropped its pointer.
    QPointer<bb::system::SystemListDialog> dialog = picker->reactionsDialog;
    // The dialog delivers two finish reports for one pick. The picker acts on the first and only
    // logs the second as "react: finished dup", which gives one command and one row write.
    pick(0);
    EXPECT_EQ(context.lines, QStringList{QStringLiteral("react 100 5 %1 add").arg(kLike)});
    EXPECT_EQ(context.uiFileLog.filter("react: finished dup").size(), 1);
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(picker->reactionsDialog);
    drainEvents();
    EXPECT_FALSE(dialog);  // released
}

TEST_F(ReactionsFixture, ACancelledPickerOrAnotherChatSendsNothing) {
    picker->showReactionsDialog(kMsg);
    // A cancelled dialog sends nothing and logs the skip once.
    ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"result", "cancel"}}), QString());
    drainEvents();
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_EQ(context.uiFileLog.filter("react: skip (missing ids/selection)").size(), 1);

    // The picker belongs to the chat it was shown in.
    picker->showReactionsDialog(kMsg);
    // The open chat changes after the dialog was shown for kChat. The pick is dropped: no command
    // and no row write.
    chat.currentChatId = 200;
    pick(0);
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_EQ(stores, 0);

    // Selection mode and a missing message open nothing.
    chat.currentChatId = kChat;
    // While the list's ui_selection_mode property is set, showReactionsDialog opens nothing, and
    // message id 0 opens nothing either.
    list->setProperty("ui_selection_mode", true);
    picker->showReactionsDialog(kMsg);
    list->setProperty("ui_selection_mode", false);
    picker->showReactionsDialog(0);
    EXPECT_FALSE(picker->reactionsDialog);
}

TEST_F(ReactionsFixture, AReactThatDidNotGoOutLeavesTheChipAlone) {
    // With NotRunning, the command line is still recorded. The send reports failure, though, so
    // the chip is not changed and "Reaction failed" is shown.
    context.sendResult = SendResult::NotRunning;
    picker->showReactionsDialog(kMsg);
    pick(0);
    EXPECT_EQ(context.lines.size(), 1);
    EXPECT_EQ(stores, 0);
    EXPECT_EQ(context.toasts, QStringList{"Reaction failed"});
}

// The chips before, the emoji, add or remove, whether apply_reaction_to_row reports a change, and
// the chips after.
struct OptimisticCase {
    const char *name;
    QVariantList before;
    QString emoji;
    bool add;
    bool changed;
    QVariantList after;  // empty: the "reactions" key is gone
};

TEST(ReactionRows, OptimisticChangeTable) {
    // Adding raises the count by one and sets chosen; an emoji not yet present is appended with
    // count 1. Adding one already chosen changes nothing. Removing a chosen one lowers the count
    // and clears chosen, so {kFire,3,true} becomes {kFire,2,false}; a chip with count 1 vanishes,
    // and the key goes with it. Removing one not chosen changes nothing.
    const OptimisticCase cases[] = {
        {"add to a row without reactions", {}, kScream, true, true, {reaction(kScream, 1, true)}},
        {"add to someone else's", {reaction(kLike, 2, false)}, kLike, true, true, {reaction(kLike, 3, true)}},
        {"add appends at the end",
         {reaction(kLike, 2, false)},
         kScream,
         true,
         true,
         {reaction(kLike, 2, false), reaction(kScream, 1, true)}},
        {"add an already chosen one", {reaction(kLike, 2, true)}, kLike, true, false, {reaction(kLike, 2, true)}},
        {"remove leaves the others' count",
         {reaction(kFire, 3, true)},
         kFire,
         false,
         true,
         {reaction(kFire, 2, false)}},
        {"remove the only one drops the key", {reaction(kScream, 1, true)}, kScream, false, true, {}},
        {"remove one not chosen", {reaction(kFire, 3, false)}, kFire, false, false, {reaction(kFire, 3, false)}},
    };
    for (const OptimisticCase &c : cases) {
        SCOPED_TRACE(c.name);
        QVariantMap row{{"id", "5"}};
        // The key is inserted only when there are chips, so the first case starts with no
        // reactions key at all.
        if (!c.before.isEmpty()) row.insert(rowkey::reactions, c.before);
        EXPECT_EQ(apply_reaction_to_row(row, c.emoji, c.add), c.changed);
        // Checking contains as well as the value tells a removed key apart from an empty list
        // stored under it.
        EXPECT_EQ(row.contains(rowkey::reactions), !c.after.isEmpty());
        EXPECT_EQ(row.value(rowkey::reactions).toList(), c.after);
    }
}

TEST_F(ReactionsFixture, ARefusedReactionPutsTheChipBack) {
    setReactions({reaction(kLike, 2, false), reaction(kFire, 3, true)});
    // before holds kLike (2, not chosen) and kFire (3, chosen); both refusals must restore exactly
    // this list, order included.
    const QVariantList before = reactions();

    // The chat allows kLike, kFire and kScream, so index 2 in the dialog is kScream, and index 1
    // later is kFire.
    putChatInfo({{"available_reactions_all", false}, {"available_reactions", QVariantList{kLike, kFire, kScream}}});
    picker->showReactionsDialog(kMsg);
    pick(2);  // 😱, added at once
    EXPECT_EQ(reactions().size(), 3);
    // A refused "add" with an empty message shows the generic toast, puts the row back as it was,
    // and logs an empty msg= field.
    picker->handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"add","code":400,
                                      "message":""})"));
    EXPECT_EQ(context.toasts, QStringList{"Reaction failed"});
    EXPECT_EQ(reactions(), before);
    EXPECT_TRUE(context.uiFileLog.last().endsWith("msg=\n"));

    // Taking back the own 🔥 (3 → 2), refused with a message: 3 and chosen again.
    picker->showReactionsDialog(kMsg);
    pick(1);
    EXPECT_EQ(reactions().at(1), QVariant(reaction(kFire, 2, false)));
    // When the refusal carries a message, that message becomes the toast; the chip returns to
    // count 3 and chosen.
    picker->handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"remove","code":400,
                                      "message":"REACTION_INVALID"})"));
    EXPECT_EQ(context.toasts.last(), QStringLiteral("REACTION_INVALID"));
    EXPECT_EQ(reactions(), before);
}

TEST_F(ReactionsFixture, AnAcceptedReactionStaysAndAnErrorForAnotherChatTouchesNothing) {
    picker->showReactionsDialog(kMsg);
    pick(0);
    // reaction_ok logs the event and settles the pending pick. The later error for the same
    // message then finds nothing to undo, and the chip stays at kLike 1, chosen.
    picker->handleReactionOk(ev(R"({"type":"reaction_ok","chat_id":100,"id":5,"mode":"add"})"));
    EXPECT_EQ(context.logLines.last(), QStringLiteral("[event] reaction_ok chat_id=100 msg_id=5 mode=add\n"));
    // The answer was taken: a late error for the same message has no pick left to undo.
    picker->handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"add","code":400})"));
    EXPECT_EQ(reactions(), (QVariantList{reaction(kLike, 1, true)}));

    // A pick whose chat was left is forgotten with the chat.
    picker->showReactionsDialog(kMsg);
    pick(0);  // takes 👍 back
    // resetForChat forgets the pending removal. The refusal that follows restores nothing, so the
    // only chip stays gone and the key with it.
    picker->resetForChat();
    picker->handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"remove","code":400})"));
    EXPECT_TRUE(reactions().isEmpty());
}

}  // namespace
