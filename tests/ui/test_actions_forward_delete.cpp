// Forwarding and deleting: what the dialogs show, the command lines each answer sends, the
// waits for properties, and failures that must not read as success.
#include "actions_test_support.h"
#include "conversation/actions/delete_plan.h"

#include <bb/system/SystemDialog.h>
#include <bb/system/SystemListDialog.h>

using namespace actions_test;

namespace {

// One expected delete plan: messages pairs each id with the properties granted for it, own names
// the user's messages, body to ticked are the dialog expected, and linesTicked and linesCleared
// the command lines sent with the box ticked or cleared.
struct PlanCase {
    const char *name;
    bool privateChat;
    QString title;
    QList<QPair<qint64, QStringList>> messages;  // id, granted properties
    QSet<qint64> own;
    QString body;
    bool box;
    QString boxText;
    bool ticked;
    QStringList linesTicked, linesCleared;
};

class DeletePlans : public ::testing::TestWithParam<PlanCase> {};

// Properties are cached from events for chat 1, while the command lines are built for chat 100;
// the plan itself only reads the cache and the own set through the context's callbacks.
TEST_P(DeletePlans, DialogLinesAndCommands) {
    const PlanCase c = GetParam();
    QHash<qint64, MessageProperties> cache;
    QList<qint64> ids;
    for (const auto &m : c.messages) {
        ids << m.first;
        cache.insert(m.first, message_properties_from_event(propsEvent(1, m.first, m.second)));
    }
    DeleteContext context;
    context.privateChat = c.privateChat;
    context.chatTitle = c.title;
    context.isOwn = [&](qint64 id) { return c.own.contains(id); };
    context.properties = [&](qint64 id) { return cache.value(id); };
    const DeletePlan plan = plan_delete(ids, context);
    EXPECT_EQ(plan.body, c.body);
    EXPECT_EQ(plan.hasCheckBox, c.box);
    EXPECT_EQ(plan.checkBoxText, c.boxText);
    EXPECT_EQ(plan.checkBoxTicked, c.ticked);
    EXPECT_EQ(delete_command_lines(100, plan.forAll, plan.selfOnly, true), c.linesTicked);
    EXPECT_EQ(delete_command_lines(100, plan.forAll, plan.selfOnly, false), c.linesCleared);
}

// In group_mixed, 11 may be deleted for everyone and 12 only for the user, so a ticked box sends
// an "all" line for 11 and a "self" line for 12, and a cleared box one "self" line for both.
// Private titles are trimmed, a blank one reads "the other side", a message with no delete
// property is left out, and the case's name becomes the test's name.
INSTANTIATE_TEST_SUITE_P(
    Table, DeletePlans,
    ::testing::Values(PlanCase{"group_own_for_all",
                               false,
                               "Team",
                               {{11, {"all", "self"}}},
                               {11},
                               "Delete this message?",
                               true,
                               "Delete for everyone",
                               true,
                               {"delete 100 all 11"},
                               {"delete 100 self 11"}},
                      PlanCase{"group_mixed",
                               false,
                               "Team",
                               {{11, {"all"}}, {12, {"self"}}},
                               {11, 12},
                               "2 messages will be deleted.",
                               true,
                               "Delete my messages for everyone",
                               true,
                               {"delete 100 all 11", "delete 100 self 12"},
                               {"delete 100 self 11 12"}},
                      PlanCase{"private_own",
                               true,
                               " Maya Patel ",
                               {{11, {"all"}}},
                               {11},
                               "Delete this message?",
                               true,
                               "Delete for Maya Patel",
                               true,
                               {"delete 100 all 11"},
                               {"delete 100 self 11"}},
                      PlanCase{"private_not_own",
                               true,
                               "Maya Patel",
                               {{11, {"all"}}, {12, {"all"}}},
                               {11},
                               "2 messages will be deleted.",
                               true,
                               "Delete for Maya Patel",
                               false,
                               {"delete 100 all 11 12"},
                               {"delete 100 self 11 12"}},
                      PlanCase{"private_blank_title",
                               true,
                               "  ",
                               {{11, {"all"}}},
                               {11},
                               "Delete this message?",
                               true,
                               "Delete for the other side",
                               true,
                               {"delete 100 all 11"},
                               {"delete 100 self 11"}},
                      PlanCase{"self_only_no_box",
                               false,
                               "Team",
                               {{11, {"self"}}, {12, {"self"}}, {13, {"self"}}},
                               {},
                               "3 messages will be deleted.",
                               false,
                               "",
                               false,
                               {"delete 100 self 11 12 13"},
                               {"delete 100 self 11 12 13"}},
                      PlanCase{"one_not_deletable",
                               false,
                               "Team",
                               {{11, {"self"}}, {12, {}}},
                               {},
                               "Delete this message?",
                               false,
                               "",
                               false,
                               {"delete 100 self 11"},
                               {"delete 100 self 11"}},
                      PlanCase{
                          "nothing_deletable", false, "Team", {{11, {"reply"}}}, {}, "", false, "", false, {}, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The picker's rows: chat 200, a row with id 0, chat 300 with a blank title, and chat 100, which
// the forward lines below carry as their source.
class ForwardDelete : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        context.rows = {chatRow(200, "Corvid Dev"), chatRow(0, "none"), chatRow(300, "  "), chatRow(100, "Maya Patel")};
    }
    // A long press starts selection with the first id; each further id is toggled into it.
    void select(const QList<qint64> &ids) {
        actions->onMessageLongPressed(ids.first());
        for (int i = 1; i < ids.size(); ++i) actions->onMessageSelectionToggleRequested(ids.at(i));
    }
};

// A forward line reads "forward <target> <source> <ids>".
TEST_F(ForwardDelete, ForwardFromTheMenuToOneChat) {
    cacheProps(11, {"forward"});
    context.lines.clear();
    actions->showForwardDialog({11}, false);
    const QJsonObject picker = newestOfKind("list_dialog");
    EXPECT_EQ(picker.value("title").toString(), "Forward to");
    EXPECT_EQ(picker.value("body").toString(), "Select chats");
    EXPECT_TRUE(picker.value("multiple").toBool());
    // The row with id 0 is not offered, and the blank title shows as "Chat 300".
    EXPECT_EQ(itemsOf(picker), (QStringList{"Corvid Dev", "Chat 300", "Maya Patel"}));
    answer({{"kind", "list_dialog"}, {"indices", QJsonArray{0}}});
    EXPECT_EQ(context.lines, QStringList{"forward 200 100 11"});
    EXPECT_EQ(context.toasts, QStringList{"Forwarded"});
}

// 12 may not be forwarded, so only 11 and 13 go, in ascending order though 13 was picked first.
// The picks 1, 0, 1 name chat 300 twice; it gets one line, before 200, and the toast counts two
// chats.
TEST_F(ForwardDelete, ForwardSelectedToSeveralChatsLeavesSelection) {
    cacheProps(11, {"forward"});
    cacheProps(12, {});
    cacheProps(13, {"forward"});
    select({13, 11, 12});
    context.lines.clear();
    actions->selection().onForwardTapped(nullptr);
    EXPECT_EQ(context.toasts, QStringList{"Some messages can't be forwarded"});
    answer({{"kind", "list_dialog"}, {"indices", QJsonArray{1, 0, 1}}, {"result", "confirm"}});
    EXPECT_EQ(context.lines, (QStringList{"forward 300 100 11 13", "forward 200 100 11 13"}));
    EXPECT_EQ(context.toasts.last(), "Forwarded to 2 chats");
    EXPECT_FALSE(actions->selectionMode());
}

// A cancelled picker leaves the selection as it was.
TEST_F(ForwardDelete, CancelledPickerSendsNothingAndKeepsSelection) {
    cacheProps(11, {"forward"});
    select({11});
    context.lines.clear();
    actions->selection().onForwardTapped(nullptr);
    answer({{"kind", "list_dialog"}, {"result", "cancel"}});
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_TRUE(actions->selectionMode());
}

// A confirm with no indices picked sends nothing and says why.
TEST_F(ForwardDelete, ConfirmWithoutChatsSaysSo) {
    cacheProps(11, {"forward"});
    actions->showForwardDialog({11}, false);
    answer({{"kind", "list_dialog"}, {"result", "confirm"}});
    EXPECT_EQ(context.toasts.last(), "No chats selected");
}

// A forward that never left is not "Forwarded"; the backend's refusal of one that did leave
// comes as a "td_error" tagged with the forward.
TEST_F(ForwardDelete, ForwardFailuresAreToldAsFailures) {
    // With the link not running, the first forward line fails and the second is never tried.
    cacheProps(11, {"forward"});
    context.lines.clear();
    context.sendResult = SendResult::NotRunning;
    actions->showForwardDialog({11}, false);
    answer({{"kind", "list_dialog"}, {"indices", QJsonArray{0, 1}}});
    EXPECT_EQ(context.lines.size(), 1) << "the first line that does not go stops the rest";
    EXPECT_EQ(context.toasts, QStringList{"Forward failed"});

    context.toasts.clear();
    const auto tdError = [](const QString &extra, const QString &message) {
        QJsonObject error{{"@type", "error"}, {"code", 400}, {"message", message}, {"@extra", extra}};
        return QVariantMap{{"type", "td_error"},
                           {"json", QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact))}};
    };
    // Only errors whose @extra starts with the forward's tag make a toast: the one tagged as a
    // send makes none, and a blank message gives the plain failure text.
    actions->handleTdError(tdError("forward:200:100", "CHAT_WRITE_FORBIDDEN"));
    actions->handleTdError(tdError("send:200:1", "FLOOD_WAIT"));
    actions->handleTdError(tdError("forward:200:100", "  "));
    EXPECT_EQ(context.toasts, (QStringList{"Forward failed: CHAT_WRITE_FORBIDDEN", "Forward failed"}));
}

// With nothing cached, properties are asked for each message, and the picker opens only once the
// last answer has come.
TEST_F(ForwardDelete, ForwardWaitsForEveryMissingProperty) {
    actions->showForwardDialog({11, 12}, false);
    EXPECT_EQ(context.lines, (QStringList{"props 100 11", "props 100 12"}));
    EXPECT_EQ(context.toasts, QStringList{QString::fromUtf8("Loading message permissions\u2026")});
    feed(propsEvent(100, 11, {"forward"}));
    EXPECT_TRUE(openUis().isEmpty());
    feed(propsEvent(100, 12, {"forward"}));
    EXPECT_EQ(newestOfKind("list_dialog").value("title").toString(), "Forward to");
}

// mid(1) skips the loading toast, leaving the two that tell the forward has ended.
TEST_F(ForwardDelete, PropertiesErrorForTheOnlyWaitingMessageEndsTheForward) {
    actions->showForwardDialog({11}, false);
    feed(propsError(100, 11));
    EXPECT_EQ(context.toasts.mid(1),
              (QStringList{"Some messages can't be forwarded", "Cannot forward selected messages"}));
    EXPECT_TRUE(openUis().isEmpty());
}

// Tapping the delete button's handler asks first; a cancel sends nothing and keeps selection mode
// on.
TEST_F(ForwardDelete, DeleteThreeSelectedAsksAndCancelSendsNothing) {
    for (qint64 id : {11, 12, 13}) cacheProps(id, {"self", "all"});
    select({11, 12, 13});
    context.lines.clear();
    del->findChild<bb::cascades::TapHandler *>()->tapped(nullptr);
    const QJsonObject dialog = newestOfKind("dialog");
    EXPECT_EQ(dialog.value("title").toString(), "Delete");
    EXPECT_EQ(dialog.value("body").toString(), "3 messages will be deleted.");
    EXPECT_EQ(dialog.value("confirm").toString(), "Delete");
    answer({{"kind", "dialog"}, {"result", "cancel"}});
    EXPECT_TRUE(context.lines.isEmpty());
    EXPECT_TRUE(actions->selectionMode());
}

// The user's own message in the private chat ticks the box by default, so confirming deletes it
// for both sides.
TEST_F(ForwardDelete, DeleteOwnMessageInPrivateChatForBothSides) {
    putRow(textRow(11, "mine", true));
    cacheProps(11, {"self", "all"});
    context.lines.clear();
    actions->showDeleteDialog({11}, false);
    const QJsonObject dialog = newestOfKind("dialog");
    EXPECT_EQ(dialog.value("body").toString(), "Delete this message?");
    EXPECT_EQ(dialog.value("remember_me").toObject().value("text").toString(), "Delete for Maya Patel");
    EXPECT_TRUE(dialog.value("remember_me").toObject().value("checked").toBool());
    answer({{"kind", "dialog"}, {"result", "confirm"}});
    EXPECT_EQ(context.lines, QStringList{"delete 100 all 11"});
    EXPECT_EQ(context.toasts.last(), QString::fromUtf8("Deleting\u2026"));
}

TEST_F(ForwardDelete, DeleteWithTheBoxClearedIsForTheUserAlone) {
    putRow(textRow(11, "mine", true));
    cacheProps(11, {"self", "all"});
    context.lines.clear();
    actions->showDeleteDialog({11}, false);
    // Clearing the box turns the same deletion into a "self" one.
    answer({{"kind", "dialog"}, {"result", "confirm"}, {"remember", false}});
    EXPECT_EQ(context.lines, QStringList{"delete 100 self 11"});
}

// Moving the open chat to 300 before the answer makes the confirm send nothing for the chat the
// dialog was made for.
TEST_F(ForwardDelete, DeleteDialogForAChatNoLongerOpenDoesNothing) {
    cacheProps(11, {"self"});
    context.lines.clear();
    actions->showDeleteDialog({11}, false);
    chat.currentChatId = 300;
    answer({{"kind", "dialog"}, {"result", "confirm"}});
    EXPECT_TRUE(context.lines.isEmpty());
}

// Connecting finished a second time delivers two reports of one answer; only one delete line may
// come of them.
TEST_F(ForwardDelete, DeleteDialogsTwoFinishedReportsActOnce) {
    cacheProps(11, {"self"});
    context.lines.clear();
    actions->showDeleteDialog({11}, false);
    bb::system::SystemDialog *dialog = actions->dialogs().deleteDialog();
    ASSERT_NE(dialog, nullptr);
    QObject::connect(dialog, &bb::system::SystemDialog::finished, &actions->dialogs(),
                     &ForwardDeleteDialogs::onDeleteDialogFinished);
    answer({{"kind", "dialog"}, {"result", "confirm"}});
    EXPECT_EQ(context.lines, QStringList{"delete 100 self 11"});
}

// Showing a second delete dialog leaves just one open.
TEST_F(ForwardDelete, NewDialogReplacesTheOld) {
    cacheProps(11, {"self"});
    actions->showDeleteDialog({11}, false);
    actions->showDeleteDialog({11}, false);
    int dialogs = 0;
    for (const QJsonValue &v : openUis()) dialogs += v.toObject().value("kind").toString() == "dialog" ? 1 : 0;
    EXPECT_EQ(dialogs, 1);
}

// The server's message is added to the toast when it has one; the log line records both code and
// message.
TEST_F(ForwardDelete, DeleteErrorToasts) {
    actions->handleDeleteError({{"code", 403}, {"message", "MESSAGE_DELETE_FORBIDDEN"}});
    actions->handleDeleteError({{"code", 500}});
    EXPECT_EQ(context.toasts, (QStringList{"Delete failed: MESSAGE_DELETE_FORBIDDEN", "Delete failed"}));
    EXPECT_TRUE(context.logLines.contains("[event] delete_error code=403 msg=MESSAGE_DELETE_FORBIDDEN\n"));
}

}  // namespace
