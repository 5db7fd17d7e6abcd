// History pages of the open chat: the generation rule, one model change per page, older pages
// and their end, the jump to a message across pages, a new message during a first page, a
// page whose end never comes, and comment threads.
#include "history_test_support.h"

using namespace history_test;

namespace {

using Ids = std::vector<qint64>;

TEST_F(HistoryFixture, EventsOfAnotherGenerationOrChatAreDropped) {
    begin(6, true);
    EXPECT_EQ(history->historyGeneration(), 6);
    clearEvent(6);
    history->paging().handleMessage(message(10, 5));  // a superseded request's row
    history->paging().handleMessage(message(11, 0));  // without gen: accepted
    history->paging().handleMessage(message(12, 6));
    QVariantMap otherChat = message(13, 6);
    otherChat.insert("chat_id", kChat + 1);
    history->paging().handleMessage(otherChat);
    end(5, true, 3);  // stale end: the page stays in flight
    EXPECT_TRUE(history->historyLoading());
    EXPECT_TRUE(model->isEmpty());
    begin(0, true);  // a begin without gen is ignored
    EXPECT_EQ(history->historyGeneration(), 6);
    end(6, true, 2);
    EXPECT_FALSE(history->historyLoading());
    EXPECT_EQ(ids(), (Ids{11, 12}));
    // A lower generation that begins takes over.
    begin(4, false, 11);
    EXPECT_EQ(history->historyGeneration(), 4);
}

TEST_F(HistoryFixture, EachPageEntersTheModelInOneChangeOldestFirst) {
    resetCounts();
    firstPage(1, 1000, 1059);
    EXPECT_EQ(blockChanges, 2);  // "history_clear" empties the model, the page fills it
    EXPECT_EQ(added, 0);
    // The first page showed the newest rows once: the jump button hides and the read check
    // runs for it.
    EXPECT_EQ(newestPagesShown, 1);
    olderPage(2, 1000, 950, 999);
    olderPage(3, 950, 900, 949);
    EXPECT_EQ(blockChanges, 2 + 2);
    EXPECT_EQ(added, 0);
    EXPECT_EQ(model->size(), 160);
    EXPECT_TRUE(strictlyAscending(ids()));
    EXPECT_EQ(ids().front(), 900);
    EXPECT_EQ(ids().back(), 1059);
    for (qint64 id : {900, 975, 1059}) EXPECT_EQ(history->findMessageRowIndexById(id), int(id - 900));
}

TEST_F(HistoryFixture, AnEmptyOlderPageEndsPagingForTheChat) {
    firstPage(1, 1000, 1004);
    history->onHistoryMoreTimeout();
    ASSERT_EQ(lines.last(), "history_more 100 1000 50");
    olderPage(2, 1000, 0, 0);
    EXPECT_TRUE(history->historyNoMore());
    EXPECT_TRUE(logged("[event] history_no_more\n"));
    const int sent = lines.size();
    history->onMessagesAtBeginningChanged(true);
    EXPECT_FALSE(history->historyMoreTimer().isActive());
    history->onMessagesFirstVisibleItemChanged({0});
    EXPECT_FALSE(history->historyMoreTimer().isActive());
    history->onHistoryMoreTimeout();
    history->requestMoreHistoryFrom(1000);
    EXPECT_EQ(lines.size(), sent);
    // A refresh is a first page again: older pages may be asked for after it.
    history->onRefreshHistory();
    EXPECT_EQ(lines.last(), "history 100 60");
    EXPECT_FALSE(history->historyNoMore());
}

// Older pages are asked for including their starting message and the one after it, so at the
// chat's first message the page is not empty: it only holds rows already shown.
TEST_F(HistoryFixture, AnOlderPageWithNothingOlderEndsPagingToo) {
    firstPage(1, 1000, 1004);
    olderPage(2, 1000, 1000, 1001);
    EXPECT_TRUE(history->historyNoMore());
    EXPECT_TRUE(logged("[event] history_no_more\n"));
    EXPECT_EQ(ids(), (Ids{1000, 1001, 1002, 1003, 1004}));
    // One older row is enough to keep paging.
    firstPage(3, 1000, 1004);
    olderPage(4, 1000, 999, 1001);
    EXPECT_FALSE(history->historyNoMore());
    EXPECT_EQ(ids().front(), 999);
}

TEST_F(HistoryFixture, AnOlderPageIsAskedForFromTheSeventhRowUp) {
    firstPage(1, 1000, 1059);
    history->onMessagesAtEndChanged(false);
    history->onMessagesFirstVisibleItemChanged({7});
    EXPECT_FALSE(history->historyMoreTimer().isActive());
    history->onMessagesFirstVisibleItemChanged({6});
    EXPECT_TRUE(history->historyMoreTimer().isActive());
    history->onHistoryMoreTimeout();
    EXPECT_EQ(lines.last(), "history_more 100 1000 50");
    EXPECT_EQ(history->restoreAnchorId(), 1006);
    // The page's end scrolls back to the row that was first visible.
    olderPage(2, 1000, 950, 999);
    EXPECT_EQ(history->restoreTargetId(), 1006);
    EXPECT_TRUE(history->historyRestoreTimer().isActive());
    history->onMessagesAtEndChanged(false);
    history->onMessagesAtBeginningChanged(true);
    history->onHistoryRestoreTimeout();
    EXPECT_EQ(history->restoreTargetId(), 0);
    settle();
    EXPECT_EQ(list->firstVisibleItem(), QVariantList{history->findMessageIndexById(1006)});
}

// The list returns to its row as soon as an older page is in; a pull back to the top while the
// restore still runs is the user's: the list stays at the top and the next page is asked for.
TEST_F(HistoryFixture, APullToTheTopDuringTheRestoreAsksForTheNextPage) {
    firstPage(1, 1000, 1059);
    history->onMessagesAtEndChanged(false);
    history->onMessagesAtBeginningChanged(true);
    history->onHistoryMoreTimeout();
    EXPECT_EQ(lines.last(), "history_more 100 1000 50");
    // No event loop runs before the restore timer is fired by hand: under load its 30 ms could
    // pass inside one.
    olderPage(2, 1000, 950, 999);
    ASSERT_TRUE(history->historyRestoreTimer().isActive());
    EXPECT_EQ(list->firstVisibleItem(), QVariantList{history->findMessageIndexById(1000)});

    // The list reported leaving the top (the restore's scroll), then the user pulled it back.
    history->onMessagesAtBeginningChanged(false);
    history->onMessagesAtBeginningChanged(true);
    list->scrollToPosition(bb::cascades::ScrollPosition::Beginning, bb::cascades::ScrollAnimation::None);
    history->onHistoryRestoreTimeout();
    EXPECT_EQ(history->restoreTargetId(), 0);
    settle();
    EXPECT_EQ(list->firstVisibleItem(), QVariantList{0}) << "the restore moved the list away from the top";
    ASSERT_TRUE(history->historyMoreTimer().isActive());
    history->onHistoryMoreTimeout();
    EXPECT_EQ(lines.last(), "history_more 100 950 50");

    // With no pull, a list still at the top when the restore runs goes back to its row.
    olderPage(3, 950, 900, 949);
    ASSERT_TRUE(history->messagesAtBeginning());
    history->onHistoryRestoreTimeout();
    settle();
    EXPECT_EQ(list->firstVisibleItem(), QVariantList{history->findMessageIndexById(950)});
    EXPECT_FALSE(history->historyMoreTimer().isActive());
}

TEST_F(HistoryFixture, AtBothEdgesAShortListAsksForOlderRowsAndALongOneDoesNot) {
    firstPage(1, 1000, 1004);
    history->onMessagesAtBeginningChanged(true);
    EXPECT_TRUE(history->historyMoreTimer().isActive());
    history->resetForOpenedChat();
    firstPage(2, 1000, 1019);
    history->onMessagesAtEndChanged(true);
    history->onMessagesAtBeginningChanged(true);
    EXPECT_FALSE(history->historyMoreTimer().isActive());
}

TEST_F(HistoryFixture, AJumpPagesBackUntilTheTargetIsLoaded) {
    firstPage(1, 1000, 1059);
    history->startJump(855);
    EXPECT_EQ(lines.last(), "history_more 100 1000 50");
    olderPage(2, 1000, 950, 999);
    EXPECT_EQ(lines.last(), "history_more 100 950 50");
    olderPage(3, 950, 900, 949);
    EXPECT_EQ(lines.last(), "history_more 100 900 50");
    olderPage(4, 900, 850, 899);
    EXPECT_EQ(linesStartingWith("history_more"), 3);
    EXPECT_EQ(linesStartingWith("history_jump"), 0);
    EXPECT_EQ(history->pendingJumpMessageId(), 0);
    EXPECT_EQ(history->jumpAttemptsLeft(), 0);
    EXPECT_EQ(history->restoreTargetId(), 0);  // a jump does not restore the old place
    settle();
    EXPECT_EQ(list->firstVisibleItem(), QVariantList{history->findMessageIndexById(855)});
}

TEST_F(HistoryFixture, AJumpWaitsForThePageInFlight) {
    firstPage(1, 1000, 1059);
    history->onHistoryMoreTimeout();
    const int sent = lines.size();
    history->startJump(960);
    EXPECT_EQ(lines.size(), sent);
    EXPECT_EQ(history->pendingJumpMessageId(), 960);
    olderPage(2, 1000, 950, 999);
    EXPECT_EQ(history->pendingJumpMessageId(), 0);
    EXPECT_EQ(lines.size(), sent);
}

TEST_F(HistoryFixture, AJumpToADeletedMessageAsksTheBackendOnceThenGivesUp) {
    firstPage(1, 1000, 1059, {1030});
    history->startJump(1030);
    EXPECT_EQ(lines.last(), "history_jump 100 1030 40 40");
    EXPECT_TRUE(logged("ui: jump-to-message: history_jump chat=100 msg=1030\n"));
    // The page around the message does not hold it either.
    firstPage(2, 990, 1070, {1030});
    EXPECT_EQ(linesStartingWith("history_jump"), 1);
    EXPECT_TRUE(logged("ui: jump-to-message: not in loaded history range (give up)\n"));
    EXPECT_EQ(history->pendingJumpMessageId(), 0);
    EXPECT_FALSE(history->historyJumpSent());
}

TEST_F(HistoryFixture, ANewMessageDuringAFirstPageEntersAfterThePage) {
    history->beginFirstPage();
    history->rowUpdates().handleMessageNew(messageNew(1061));  // before the page begins
    begin(1, true);
    clearEvent(1);
    for (qint64 id = 1059; id >= 1050; --id) history->paging().handleMessage(message(id, 1));
    history->rowUpdates().handleMessageNew(messageNew(1060));
    for (qint64 id = 1049; id >= 1040; --id) history->paging().handleMessage(message(id, 1));
    EXPECT_TRUE(model->isEmpty());
    resetCounts();
    end(1, true, 20);
    EXPECT_EQ(blockChanges, 1);
    EXPECT_EQ(model->size(), 22);
    EXPECT_TRUE(strictlyAscending(ids()));
    EXPECT_EQ(ids().back(), 1061);
    // The page also bringing a new message's row merges, it adds no second row.
    history->rowUpdates().handleMessageNew(messageNew(1062));
    history->paging().handleMessage(message(1062, 1, {{"text", "edited"}}));
    EXPECT_EQ(model->size(), 23);
    EXPECT_EQ(rowText(row(1062), rowkey::text), "edited");
}

TEST_F(HistoryFixture, ANewerRowThatCameWithAnOlderPageGoesAfterTheShownRows) {
    firstPage(1, 1000, 1019);
    history->onHistoryMoreTimeout();
    begin(2, false, 1000);
    for (qint64 id = 999; id >= 990; --id) history->paging().handleMessage(message(id, 2));
    history->paging().handleMessage(message(1020, 0));  // a row without gen while the page is in flight
    resetCounts();
    end(2, false, 10);
    EXPECT_EQ(model->size(), 31);
    EXPECT_TRUE(strictlyAscending(ids()));
    EXPECT_EQ(ids().back(), 1020);
}

TEST_F(HistoryFixture, APageWithoutItsEndIsEndedLocally) {
    firstPage(1, 1000, 1019);
    history->onHistoryMoreTimeout();
    begin(2, false, 1000);
    for (qint64 id = 999; id >= 990; --id) history->paging().handleMessage(message(id, 2));
    ASSERT_TRUE(history->historyPageTimeoutTimer().isActive());
    EXPECT_EQ(history->historyPageTimeoutTimer().interval(), MessageHistory::kPageTimeoutMs);
    history->onHistoryPageTimeout();
    EXPECT_FALSE(history->historyLoading());
    EXPECT_FALSE(history->historyNoMore());  // no count: nothing is known about older rows
    EXPECT_TRUE(logged("ui: history page timed out chat=100 gen=2\n"));
    EXPECT_EQ(model->size(), 30);
    EXPECT_TRUE(strictlyAscending(ids()));
    // Paging goes on.
    history->onHistoryMoreTimeout();
    EXPECT_EQ(lines.last(), "history_more 100 990 50");
    // A first page lost on the way (no answer at all) ends too, and leaves the list alone.
    history->resetForOpenedChat();
    ASSERT_TRUE(history->historyPageTimeoutTimer().isActive());
    history->onHistoryPageTimeout();
    EXPECT_FALSE(history->historyLoading());
}

TEST_F(HistoryFixture, ALateEndAfterTheLocalEndMovesNothing) {
    firstPage(1, 1000, 1019);
    begin(2, true);
    history->onHistoryPageTimeout();
    const int reads = newestPagesShown;
    end(2, true, 0);
    EXPECT_EQ(newestPagesShown, reads);
}

class ThreadHistory : public HistoryFixture {
protected:
    ThreadHistory() {
        chat.threadMode = true;
        chat.threadChatId = kChat;
        chat.messageThreadId = 77;
        chat.threadOriginChannelId = 55;
        chat.threadOriginPostId = 66;
        history->resetForOpenedChat();
    }
};

TEST_F(ThreadHistory, PagesNewMessagesRefreshAndJumpsStayInTheThread) {
    firstPage(1, 1000, 1019);
    history->onHistoryMoreTimeout();
    EXPECT_EQ(lines.last(), "thread_more 100 77 1000 50");
    olderPage(2, 1000, 990, 999);

    history->rowUpdates().handleMessageNew(messageNew(2000, {{"message_thread_id", 12}, {"reply_to_message_id", 13}}));
    history->rowUpdates().handleMessageNew(messageNew(2001, {{"message_thread_id", 77}}));
    history->rowUpdates().handleMessageNew(messageNew(2002, {{"reply_to_message_id", 77}}));
    EXPECT_EQ(history->findMessageIndexById(2000), -1);
    EXPECT_GE(history->findMessageIndexById(2001), 0);
    EXPECT_GE(history->findMessageIndexById(2002), 0);

    // A message of the discussion chat that is not in the thread: no whole-chat page.
    history->startJump(1500);
    EXPECT_EQ(linesStartingWith("history_jump"), 0);
    EXPECT_EQ(history->pendingJumpMessageId(), 0);

    const int sentBefore = lines.size();
    history->onRefreshHistory();
    // The thread's newest page comes with "thread_open" of its post, which the conversation
    // sends; no whole-chat page is asked for.
    EXPECT_EQ(threadPagesWanted, (QList<QPair<qint64, qint64>>{{55, 66}}));
    EXPECT_EQ(lines.size(), sentBefore);
    EXPECT_EQ(linesStartingWith("history "), 0);
    EXPECT_TRUE(history->historyLoading());
}

}  // namespace
