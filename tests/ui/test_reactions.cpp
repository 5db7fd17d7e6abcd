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

#include "conversation/reactions/reaction_lists.h"
#include "conversation/reactions/reaction_picker.h"
#include "ui_kit/value_maps.h"

using namespace extras_test;

namespace {

constexpr qint64 kChat = 100;
constexpr qint64 kMsg = 5;

const QString kLike = QStringLiteral("\U0001F44D");
const QString kHeart = QStringLiteral("\u2764");
const QString kRofl = QStringLiteral("\U0001F923");
const QString kScream = QStringLiteral("\U0001F631");
const QString kFire = QStringLiteral("\U0001F525");
const QString kParty = QStringLiteral("\U0001F389");

QVariantMap reaction(const QString &emoji, int count, bool chosen) {
    return {{"emoji", emoji}, {"count", count}, {"chosen", chosen}};
}

class FakeReactionHost : public ReactionPicker::Host {
public:
    SendResult sendLine(const QString &line) override {
        lines << line;
        return sendResult;
    }
    void showToast(const QString &text) override { toasts << text; }
    void appendLog(const QString &text) override { log << text; }
    void appendUiFileLog(const QString &text) override { fileLog << text; }
    qint64 currentChatId() const override { return chatId; }
    bool selectionMode() const override { return selecting; }
    QVariantMap chatInfo(qint64 id) const override { return infos.value(id); }
    QVariantMap messageRow(qint64 id) const override { return rows.value(id); }
    void storeMessageRow(qint64 id, const QVariantMap &row) override {
        rows.insert(id, row);
        ++stores;
    }

    qint64 chatId = kChat;
    bool selecting = false;
    SendResult sendResult = SendResult::Sent;
    QHash<qint64, QVariantMap> infos;
    QHash<qint64, QVariantMap> rows;
    QStringList lines, toasts, log, fileLog;
    int stores = 0;
};

class ReactionsFixture : public ::testing::Test {
protected:
    ReactionsFixture() : picker(host) {
        ensureApp();
        host.rows.insert(kMsg, QVariantMap{{"id", "5"}, {"text", "hello"}});
    }
    ~ReactionsFixture() override { drainEvents(); }

    void setReactions(const QVariantList &list) {
        QVariantMap row = host.rows.value(kMsg);
        row.insert(rowkey::reactions, list);
        host.rows.insert(kMsg, row);
    }
    QVariantList reactions() const { return host.rows.value(kMsg).value(rowkey::reactions).toList(); }
    QStringList items() const { return picker.reactionsDialog ? picker.reactionsDialog->items() : QStringList(); }
    void pick(int index) {
        ASSERT_TRUE(picker.reactionsDialog);
        ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", index}}), QString());
        drainEvents();
    }

    FakeReactionHost host;
    ReactionPicker picker;
};

struct PickerCase {
    const char *name;
    QVariantMap info;
    QStringList items;  // empty: no dialog
    QString toast;
};

TEST_F(ReactionsFixture, PickerOffersTheChatsSendableReactions) {
    const QStringList defaults = {kLike + " Like",
                                  kHeart + " Heart",
                                  QStringLiteral("\U0001F602 Laugh"),
                                  QStringLiteral("\U0001F62E Surprised"),
                                  QStringLiteral("\U0001F622 Sad"),
                                  QStringLiteral("\U0001F621 Angry")};
    const QString disabled = QStringLiteral("Reactions are disabled in this chat");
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
        host.infos.insert(kChat, c.info);
        host.toasts.clear();
        picker.showReactionsDialog(kMsg);
        EXPECT_EQ(items(), c.items);
        EXPECT_EQ(bool(picker.reactionsDialog), !c.items.isEmpty());
        EXPECT_EQ(host.toasts, c.toast.isEmpty() ? QStringList() : QStringList{c.toast});
        if (picker.reactionsDialog) {
            EXPECT_EQ(picker.reactionsDialog->title(), QStringLiteral("Reactions"));
            EXPECT_TRUE(picker.reactionsDialog->dismissAutomatically());
        }
    }
    EXPECT_TRUE(host.lines.isEmpty());
}

TEST_F(ReactionsFixture, ChosenReactionsCarryACheckMarkAndAPickTakesThemBack) {
    setReactions({reaction(kRofl, 3, true), reaction(kLike, 1, false)});
    picker.showReactionsDialog(kMsg);
    ASSERT_EQ(items().size(), 6);
    EXPECT_EQ(items().at(0), kLike + " Like");
    EXPECT_EQ(items().at(2), QStringLiteral("\U0001F602 Laugh \u2713"));
    pick(2);
    // The command carries the emoji as stored, not its display form.
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("react 100 5 %1 remove").arg(kRofl)});
    EXPECT_EQ(reactions(), (QVariantList{reaction(kRofl, 2, false), reaction(kLike, 1, false)}));
}

TEST_F(ReactionsFixture, BothFinishedReportsOfOneDialogSendOneReact) {
    picker.showReactionsDialog(kMsg);
    QPointer<bb::system::SystemListDialog> dialog = picker.reactionsDialog;
    pick(0);
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("react 100 5 %1 add").arg(kLike)});
    EXPECT_EQ(host.fileLog.filter("react: finished dup").size(), 1);
    EXPECT_EQ(host.stores, 1);
    EXPECT_FALSE(picker.reactionsDialog);
    drainEvents();
    EXPECT_FALSE(dialog);  // released
}

TEST_F(ReactionsFixture, ACancelledPickerOrAnotherChatSendsNothing) {
    picker.showReactionsDialog(kMsg);
    ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"result", "cancel"}}), QString());
    drainEvents();
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(host.fileLog.filter("react: skip (missing ids/selection)").size(), 1);

    // The picker belongs to the chat it was shown in.
    picker.showReactionsDialog(kMsg);
    host.chatId = 200;
    pick(0);
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(host.stores, 0);

    // Selection mode and a missing message open nothing.
    host.chatId = kChat;
    host.selecting = true;
    picker.showReactionsDialog(kMsg);
    host.selecting = false;
    picker.showReactionsDialog(0);
    EXPECT_FALSE(picker.reactionsDialog);
}

TEST_F(ReactionsFixture, AReactThatDidNotGoOutLeavesTheChipAlone) {
    host.sendResult = SendResult::NotRunning;
    picker.showReactionsDialog(kMsg);
    pick(0);
    EXPECT_EQ(host.lines.size(), 1);
    EXPECT_EQ(host.stores, 0);
    EXPECT_EQ(host.toasts, QStringList{"Reaction failed"});
}

struct OptimisticCase {
    const char *name;
    QVariantList before;
    QString emoji;
    bool add;
    bool changed;
    QVariantList after;  // empty: the "reactions" key is gone
};

TEST(ReactionRows, OptimisticChangeTable) {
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
        if (!c.before.isEmpty()) row.insert(rowkey::reactions, c.before);
        EXPECT_EQ(apply_reaction_to_row(row, c.emoji, c.add), c.changed);
        EXPECT_EQ(row.contains(rowkey::reactions), !c.after.isEmpty());
        EXPECT_EQ(row.value(rowkey::reactions).toList(), c.after);
    }
}

TEST_F(ReactionsFixture, ARefusedReactionPutsTheChipBack) {
    setReactions({reaction(kLike, 2, false), reaction(kFire, 3, true)});
    const QVariantList before = reactions();

    host.infos.insert(
        kChat, {{"available_reactions_all", false}, {"available_reactions", QVariantList{kLike, kFire, kScream}}});
    picker.showReactionsDialog(kMsg);
    pick(2);  // 😱, added at once
    EXPECT_EQ(reactions().size(), 3);
    picker.handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"add","code":400,
                                      "message":""})"));
    EXPECT_EQ(host.toasts, QStringList{"Reaction failed"});
    EXPECT_EQ(reactions(), before);
    EXPECT_TRUE(host.fileLog.last().endsWith("msg=\n"));

    // Taking back the own 🔥 (3 → 2), refused with a message: 3 and chosen again.
    picker.showReactionsDialog(kMsg);
    pick(1);
    EXPECT_EQ(reactions().at(1), QVariant(reaction(kFire, 2, false)));
    picker.handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"remove","code":400,
                                      "message":"REACTION_INVALID"})"));
    EXPECT_EQ(host.toasts.last(), QStringLiteral("REACTION_INVALID"));
    EXPECT_EQ(reactions(), before);
}

TEST_F(ReactionsFixture, AnAcceptedReactionStaysAndAnErrorForAnotherChatTouchesNothing) {
    picker.showReactionsDialog(kMsg);
    pick(0);
    picker.handleReactionOk(ev(R"({"type":"reaction_ok","chat_id":100,"id":5,"mode":"add"})"));
    EXPECT_EQ(host.log.last(), QStringLiteral("[event] reaction_ok chat_id=100 msg_id=5 mode=add\n"));
    // The answer was taken: a late error for the same message has no pick left to undo.
    picker.handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"add","code":400})"));
    EXPECT_EQ(reactions(), (QVariantList{reaction(kLike, 1, true)}));

    // A pick whose chat was left is forgotten with the chat.
    picker.showReactionsDialog(kMsg);
    pick(0);  // takes 👍 back
    picker.resetForChat();
    picker.handleReactionError(ev(R"({"type":"reaction_error","chat_id":100,"id":5,"mode":"remove","code":400})"));
    EXPECT_TRUE(reactions().isEmpty());
}

}  // namespace
