// Selection mode: entering and leaving, the rows' "selected" key, the count, the bar's
// brightness per the selected messages' properties, and a refused message that is not asked
// for again by every refresh of the bar.
#include "actions_test_support.h"
#include "conversation/actions/selection_bar_state.h"

using namespace actions_test;

namespace {

struct BarCase {
    const char *name;
    QList<QPair<qint64, QStringList>> selected;  // "missing" leaves an id without properties
    bool reply, forward, del;
};

class SelectionBar : public ::testing::TestWithParam<BarCase> {};

// The lookup returns pointers into the local cache, which lives until the end of the test, after
// selection_bar_state has returned.
TEST_P(SelectionBar, BrightnessFollowsTheSelectedMessages) {
    const BarCase c = GetParam();
    QHash<qint64, MessageProperties> cache;
    QList<qint64> ids;
    for (const auto &s : c.selected) {
        ids << s.first;
        // An id marked "missing" is left out of the cache, so the lookup returns nullptr for it.
        if (s.second != QStringList{"missing"})
            cache.insert(s.first, message_properties_from_event(propsEvent(1, s.first, s.second)));
    }
    const SelectionBarState state = selection_bar_state(true, ids, [&](qint64 id) -> const MessageProperties * {
        auto it = cache.constFind(id);
        return it == cache.constEnd() ? nullptr : &it.value();
    });
    EXPECT_EQ(state.replyBright, c.reply);
    EXPECT_EQ(state.forwardBright, c.forward);
    EXPECT_EQ(state.deleteBright, c.del);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectionBar,
    ::testing::Values(BarCase{"one_all_allowed", {{11, {"reply", "forward", "self"}}}, true, true, true},
                      BarCase{"one_missing", {{11, {"missing"}}}, true, true, true},
                      BarCase{"one_no_reply", {{11, {"forward"}}}, false, true, false},
                      BarCase{"two_one_forwardable", {{11, {"forward"}}, {12, {}}}, false, true, false},
                      BarCase{"two_one_deletable", {{11, {"all"}}, {12, {"reply"}}}, false, false, true},
                      BarCase{"two_nothing", {{11, {"reply"}}, {12, {"reply"}}}, false, false, false},
                      BarCase{"two_one_missing", {{11, {}}, {12, {"missing"}}}, false, true, true}),
    [](const auto &info) { return std::string(info.param.name); });

// Inactive mode dims every button, even though the lookup returns null, which the active mode
// treats as allowed.
TEST(SelectionBarInactive, EverythingDimmed) {
    const SelectionBarState s = selection_bar_state(false, {11}, [](qint64) { return nullptr; });
    EXPECT_FALSE(s.replyBright || s.forwardBright || s.deleteBright);
}

TEST_F(ActionsTest, LongPressEntersSelectionAndTapsAddMessages) {
    for (qint64 id : {11, 12, 13}) putRow(textRow(id, "m"));
    // A long press enters the mode and selects 11. It shows the bar, hides the header, sets the
    // list's property and marks the row's "selected" as the string "true". It also sends a props
    // request for the selected id.
    actions->onMessageLongPressed(11);
    EXPECT_TRUE(actions->selectionMode());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(header->isVisible());
    EXPECT_TRUE(list->property("ui_selection_mode").toBool());
    EXPECT_EQ(count->text(), "1 selected");
    EXPECT_EQ(rowOf(11).value("selected").toString(), "true");
    EXPECT_EQ(calls, QStringList{"selection entered"});
    EXPECT_EQ(context.lines, QStringList{"props 100 11"});
    EXPECT_EQ(context.logLines.mid(0, 2),
              (QStringList{"ui: selection_mode=true\n", "ui: selection toggle message_id=11 selected=true count=1\n"}));
    // Properties missing: forward and delete bright, reply bright for the single message.
    EXPECT_FLOAT_EQ(reply->opacity(), 1.0f);
    EXPECT_FLOAT_EQ(fwd->opacity(), 1.0f);

    actions->onMessageSelectionToggleRequested(12);
    actions->onMessageSelectionToggleRequested(13);
    EXPECT_EQ(count->text(), "3 selected");
    // With three selected, Reply dims to 0.35. Reply stays bright only when a single message is
    // selected.
    EXPECT_FLOAT_EQ(reply->opacity(), 0.35f);
    EXPECT_EQ(actions->selectedMessageIds(), (QSet<qint64>{11, 12, 13}));
}

TEST_F(ActionsTest, TappingTheLastSelectedMessageLeavesSelection) {
    putRow(textRow(11, "m"));
    actions->onMessageLongPressed(11);
    // Tapping the only selected message deselects it, and an empty selection ends the mode.
    actions->onMessageSelectionToggleRequested(11);
    EXPECT_FALSE(actions->selectionMode());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(rowOf(11).value("selected").toString(), "false");
    EXPECT_FALSE(list->property("ui_selection_mode").toBool());
}

TEST_F(ActionsTest, LongPressOnTheOnlySelectedKeepsTheModeWithNothingBright) {
    actions->onMessageLongPressed(11);
    // A second long press on the only selected message deselects it but keeps the mode, unlike the
    // tap in the previous test, and leaves "0 selected" with every button dimmed.
    actions->onMessageLongPressed(11);
    EXPECT_TRUE(actions->selectionMode());
    EXPECT_EQ(count->text(), "0 selected");
    for (auto *b : {reply.data(), del.data(), fwd.data()}) EXPECT_FLOAT_EQ(b->opacity(), 0.35f);
}

TEST_F(ActionsTest, CancelUnmarksEveryRowAndDropsWaitingRequests) {
    for (qint64 id = 11; id <= 15; ++id) {
        putRow(textRow(id, "m"));
        if (id == 11)
            actions->onMessageLongPressed(id);
        else
            actions->onMessageSelectionToggleRequested(id);
    }
    // No properties are cached, so the delete tap stores all five ids as pending until the answers
    // arrive.
    actions->selection().onDeleteTapped(nullptr);  // waits for the properties
    ASSERT_EQ(actions->dialogs().pendingDeleteIds().size(), 5);
    // Cancel ends the mode, unmarks every row, clears the pending delete ids and logs the cancel.
    cancel->findChild<bb::cascades::TapHandler *>()->tapped(nullptr);
    EXPECT_FALSE(actions->selectionMode());
    for (qint64 id = 11; id <= 15; ++id) EXPECT_EQ(rowOf(id).value("selected").toString(), "false");
    EXPECT_TRUE(actions->dialogs().pendingDeleteIds().isEmpty());
    EXPECT_TRUE(context.logLines.contains("ui: selection cancel\n"));
}

TEST_F(ActionsTest, ReplyFromSelection) {
    cacheProps(11, {"reply"});
    cacheProps(12, {});
    actions->onMessageLongPressed(11);
    actions->onMessageSelectionToggleRequested(12);
    reply->findChild<bb::cascades::TapHandler *>()->tapped(nullptr);
    EXPECT_EQ(context.toasts.last(), "Select a single message to reply");
    // This toggle deselects 11, leaving 12, which lacks the reply flag. The refusal keeps the mode
    // on.
    actions->onMessageSelectionToggleRequested(11);  // 12 alone, not repliable
    actions->selection().onReplyTapped(nullptr);
    EXPECT_EQ(context.toasts.last(), "Cannot reply to selected message");
    EXPECT_TRUE(actions->selectionMode());
    actions->onMessageSelectionToggleRequested(11);
    // The two toggles above reselect 11 and deselect 12, leaving 11 alone. Its reply runs and ends
    // the mode.
    actions->onMessageSelectionToggleRequested(12);  // 11 alone
    actions->selection().onReplyTapped(nullptr);
    EXPECT_EQ(calls.last(), "reply 11");
    EXPECT_FALSE(actions->selectionMode());
}

TEST_F(ActionsTest, ReplyFromSelectionWaitsForProperties) {
    actions->onMessageLongPressed(11);
    // Without cached properties the reply waits and shows a loading toast. The answer at the next
    // step completes the reply.
    actions->selection().onReplyTapped(nullptr);
    EXPECT_EQ(context.toasts.last(), QString::fromUtf8("Loading message permissions\u2026"));
    feed(propsEvent(100, 11, {"reply"}));
    EXPECT_EQ(calls.last(), "reply 11");
    EXPECT_FALSE(actions->selectionMode());
}

// A message whose properties the backend refuses stays selected without a props request per
// answer: only a user's action asks again.
TEST_F(ActionsTest, RefusedPropertiesAreNotAskedForAgainByTheBar) {
    context.rows = {chatRow(200, "Corvid Dev")};
    actions->onMessageLongPressed(11);
    actions->onMessageSelectionToggleRequested(12);
    ASSERT_EQ(linesStartingWith("props 100 11"), 1);
    // Repeated errors for 11, the answer for 12 and a bar refresh send no further request for 11.
    // It stays selected and marked as missing properties.
    for (int i = 0; i < 3; ++i) feed(propsError(100, 11));
    feed(propsEvent(100, 12, {"forward"}));
    actions->selection().updateHeaderActions();
    EXPECT_EQ(linesStartingWith("props 100 11"), 1);
    EXPECT_TRUE(actions->selection().propertiesMissing());
    // The user's forward asks once more.
    actions->selection().onForwardTapped(nullptr);
    EXPECT_EQ(linesStartingWith("props 100 11"), 2);
    feed(propsError(100, 11));
    EXPECT_EQ(linesStartingWith("props 100 11"), 2);
    EXPECT_EQ(context.toasts.last(), "Some messages can't be forwarded");
}

TEST_F(ActionsTest, RowsRemovedLeaveTheSelection) {
    actions->onMessageLongPressed(11);
    actions->onMessageSelectionToggleRequested(12);
    // Id 40 was never selected and is ignored, so the count drops from two to one.
    actions->messageRowsRemoved({12, 40});
    EXPECT_EQ(count->text(), "1 selected");
    actions->messageRowsRemoved({11});
    EXPECT_FALSE(actions->selectionMode());
}

TEST_F(ActionsTest, ChatChangeEmptiesPropertiesAndSelection) {
    cacheProps(11, {"reply"});
    actions->onMessageLongPressed(11);
    // The error for 12, a message never selected, is what puts an id in the failed set that the
    // reset must empty.
    feed(propsError(100, 12));
    actions->resetForChatChange();
    EXPECT_FALSE(actions->selectionMode());
    EXPECT_TRUE(actions->messagePropertiesCache().isEmpty());
    EXPECT_TRUE(actions->propertiesFailedIds().isEmpty());
}

}  // namespace
