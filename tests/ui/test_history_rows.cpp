// The rows' live updates: the send states of own messages (also of rows still in the page
// buffer, and late events under the temporary id), sender grouping, write-back only on
// change, bad input, deletions, arriving files and the download queues.
#include "history_test_support.h"
#include "support/case_names.h"
#include "ui_kit/file_transfers.h"

#include <QFile>

#include "ui_kit/download_queue.h"

using namespace history_test;

namespace {

using Ids = std::vector<qint64>;

// Builds an event for the fixture's chat: the given members are copied first, then "type" and
// "chat_id" are inserted, so a member of the same name is overwritten.
QVariantMap sendEvent(const char *type, const QVariantMap &members) {
    QVariantMap event = members;
    event.insert("type", type);
    event.insert("chat_id", kChat);
    return event;
}

// Routes an event to its handler by the "type" string. Each test is a separate if, but no two
// strings are equal, so at most one handler runs. A type not listed here is dropped, which is why
// BadInput routes some other types itself.
void dispatch(MessageHistory &history, const QVariantMap &event) {
    const QString type = event.value("type").toString();
    if (type == "message_send_acked") history.rowUpdates().handleMessageSendAcked(event);
    if (type == "message_send_failed") history.rowUpdates().handleMessageSendFailed(event);
    if (type == "message_send_succeeded") history.rowUpdates().handleMessageSendSucceeded(event);
    if (type == "message") history.paging().handleMessage(event);
    if (type == "message_new") history.rowUpdates().handleMessageNew(event);
    if (type == "message_update") history.rowUpdates().handleMessageUpdate(event);
    if (type == "message_reactions") history.rowUpdates().handleMessageReactions(event);
    if (type == "messages_deleted") history.rowUpdates().handleMessagesDeleted(event);
}

QVariantMap acked(qint64 id) { return sendEvent("message_send_acked", {{"id", id}}); }
// The failure carries the old (temporary) id under "old_id", as the success event does, not under
// "id" as the ack does.
QVariantMap failed(qint64 id) { return sendEvent("message_send_failed", {{"old_id", id}, {"error", "x"}}); }
// A date of 0 is used by the "sent without date keeps the date" case to check that the row keeps
// its earlier date of 100.
QVariantMap succeeded(qint64 oldId, qint64 newId, qint64 date) {
    return sendEvent("message_send_succeeded", {{"old_id", oldId}, {"new_id", newId}, {"date", date}});
}

// One row of the send-state table. shownId is 500 while the message still has its temporary id,
// and 900 once a success event has renamed it.
struct SendCase {
    const char *name;
    bool duringFirstPage;  // the own message arrives while the first page is in flight
    std::vector<QVariantMap> events;
    qint64 shownId;     // the one row of the message afterwards
    const char *state;  // its "sending_state" ("" when absent)
    bool acked;         // its "send_acked" is "true"
    const char *date;
    const char *text;
};
// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const SendCase &c, std::ostream *os) { *os << c.name; }

class SendStates : public HistoryFixture, public ::testing::WithParamInterface<SendCase> {};

// Sets up a history, adds the own pending message 500, plays the case's events, and checks that
// exactly one row of the message is left with the expected state.
TEST_P(SendStates, MoveTheOneRowOfTheMessage) {
    const SendCase &c = GetParam();
    // In the buffered variant, the page of generation 2 is still open when message 500 and the
    // events arrive. The page is closed only after them, so the events must reach rows that are
    // not yet in the model.
    if (c.duringFirstPage) {
        history->beginFirstPage();
        begin(2, true);
        clearEvent(2);
        // Rows arrive newest first, 20 down to 10. That makes 11 rows, which is the count passed
        // to end(2, true, 11).
        for (qint64 id = 20; id >= 10; --id) history->paging().handleMessage(message(id, 2));
    } else {
        firstPage(1, 10, 20);
    }
    // This is the baseline each case starts from: pending, date 100, text "hi". A case expects
    // these values unless one of its events changes them.
    history->rowUpdates().handleMessageNew(
        messageNew(500, {{"outgoing", true}, {"sending_state", "pending"}, {"date", 100}, {"text", "hi"}}));
    for (const QVariantMap &event : c.events) dispatch(*history, event);
    if (c.duringFirstPage) end(2, true, 11);

    int rowsOfMessage = 0;
    // Counts rows under either id. The result must be 1, so a success renames the row instead of
    // adding one, and a late event for 500 must not bring it back.
    for (qint64 id : ids()) rowsOfMessage += (id == 500 || id == 900) ? 1 : 0;
    EXPECT_EQ(rowsOfMessage, 1) << c.name;
    // A duplicate id fails this too, because the ids must be strictly ascending.
    EXPECT_TRUE(strictlyAscending(ids())) << c.name;
    const QVariantMap shown = row(c.shownId);
    ASSERT_FALSE(shown.isEmpty()) << c.name;
    EXPECT_EQ(rowText(shown, rowkey::sendingState), c.state) << c.name;
    // An empty expected state means the key must be absent, not just empty. A sent message
    // therefore drops "sending_state".
    EXPECT_EQ(shown.contains(rowkey::sendingState), QString(c.state) != "") << c.name;
    EXPECT_EQ(rowBool(shown, rowkey::sendAcked), c.acked) << c.name;
    EXPECT_EQ(rowText(shown, rowkey::date), c.date) << c.name;
    EXPECT_EQ(rowText(shown, rowkey::text), c.text) << c.name;
    EXPECT_TRUE(history->messageIdsInView().contains(c.shownId)) << c.name;
    // Once the row is renamed, the temporary id must also have left the in-view set.
    if (c.shownId != 500) {
        EXPECT_FALSE(history->messageIdsInView().contains(500)) << c.name;
    }
}

// For example, in "acked then sent" the ack sets send_acked on 500. The success then turns it into
// row 900 with date 150, no sending_state and send_acked false. In "final row came first" a
// history row 900 is already present, and the success still leaves a single row.
INSTANTIATE_TEST_SUITE_P(
    Table, SendStates,
    ::testing::Values(
        SendCase{"pending", false, {}, 500, "pending", false, "100", "hi"},
        SendCase{"acked", false, {acked(500)}, 500, "pending", true, "100", "hi"},
        SendCase{"acked then failed", false, {acked(500), failed(500)}, 500, "failed", false, "100", "hi"},
        SendCase{"acked then sent", false, {acked(500), succeeded(500, 900, 150)}, 900, "", false, "150", "hi"},
        SendCase{"sent without date keeps the date", false, {succeeded(500, 900, 0)}, 900, "", false, "100", "hi"},
        SendCase{"late acked and failed of the temporary id",
                 false,
                 {succeeded(500, 900, 150), acked(500), failed(500)},
                 900,
                 "",
                 false,
                 "150",
                 "hi"},
        SendCase{"late history row of the temporary id merges into the final row",
                 false,
                 {succeeded(500, 900, 150), HistoryFixture::message(500, 0, {{"text", "hi!"}})},
                 900,
                 "",
                 false,
                 "150",
                 "hi!"},
        SendCase{"late new message of the temporary id",
                 false,
                 {succeeded(500, 900, 150), HistoryFixture::messageNew(500)},
                 900,
                 "",
                 false,
                 "150",
                 "hi"},
        SendCase{"final row came first",
                 false,
                 {HistoryFixture::message(900, 0, {{"text", "hi"}, {"date", "150"}}), succeeded(500, 900, 150)},
                 900,
                 "",
                 false,
                 "150",
                 "hi"},
        SendCase{"buffered row acked", true, {acked(500)}, 500, "pending", true, "100", "hi"},
        SendCase{"buffered row failed", true, {failed(500)}, 500, "failed", false, "100", "hi"},
        SendCase{"buffered row sent", true, {acked(500), succeeded(500, 900, 150)}, 900, "", false, "150", "hi"}),
    case_names::FromCaseName());

// A sender of 0 means no "sender_user_id" key is put in the row, as for channel posts.
struct GroupRow {
    bool outgoing;
    qint64 sender;
};
struct GroupCase {
    const char *name;
    const char *chatType;
    std::vector<GroupRow> rows;
    // Letters follow model order, oldest row first, so they line up with the rows of the case.
    const char *indent;  // one letter per row: y / n
    const char *show;
};
void PrintTo(const GroupCase &c, std::ostream *os) { *os << c.name; }

class SenderGrouping : public HistoryFixture, public ::testing::WithParamInterface<GroupCase> {};

// Loads the case's rows as one first page and reads back two strings, one letter per row, for the
// senderIndent and senderShow flags.
TEST_P(SenderGrouping, ShowsTheSenderOnTheFirstOfARun) {
    const GroupCase &c = GetParam();
    // The chat type is set before the page, because grouping depends on it, and the "" case stands
    // for a type not yet known.
    chat.currentChatType = QString::fromLatin1(c.chatType);
    begin(1, true);
    clearEvent(1);
    const int n = int(c.rows.size());
    // Rows are fed from the last index down, newest first, as a page arrives. Row i gets id 100 +
    // i, so the model order matches the table order.
    for (int i = n - 1; i >= 0; --i) {
        QVariantMap extra{{"outgoing", c.rows[i].outgoing}};
        if (c.rows[i].sender != 0) extra.insert("sender_user_id", c.rows[i].sender);
        history->paging().handleMessage(message(100 + i, 1, extra));
    }
    // The page count n matches the number of rows fed in.
    end(1, true, n);
    QString indent, show;
    for (int i = 0; i < model->size(); ++i) {
        indent += rowBool(model->value(i).toMap(), rowkey::senderIndent) ? 'y' : 'n';
        show += rowBool(model->value(i).toMap(), rowkey::senderShow) ? 'y' : 'n';
    }
    EXPECT_EQ(indent, c.indent) << c.name;
    EXPECT_EQ(show, c.show) << c.name;
}

// For example, "own message between" has sender 7, own, 7, 7 and gives show "ynyn". The own row
// shows no sender, the 7 after it starts a new run and shows one, and the last 7 continues that
// run. Private, secret, unknown and sender-less chats indent nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SenderGrouping,
    ::testing::Values(
        GroupCase{"one sender three times", "supergroup", {{false, 7}, {false, 7}, {false, 7}}, "yyy", "ynn"},
        GroupCase{
            "own message between", "basic_group", {{false, 7}, {true, 1}, {false, 7}, {false, 7}}, "ynyy", "ynyn"},
        GroupCase{"two senders", "supergroup", {{false, 7}, {false, 8}, {false, 7}}, "yyy", "yyy"},
        GroupCase{"private chat", "private", {{false, 7}, {false, 7}}, "nn", "nn"},
        GroupCase{"secret chat", "secret", {{false, 7}}, "n", "n"},
        GroupCase{"no chat type yet", "", {{false, 7}}, "n", "n"},
        GroupCase{"channel post without sender", "channel", {{false, 0}, {false, 0}}, "nn", "nn"}),
    case_names::FromCaseName());

// Rows 11 and 12 share sender 7, so 12 continues the run and hides the sender. Once 11 is deleted,
// 12 is first of its run and must show the sender.
TEST_F(HistoryFixture, DeletingRowsRegroupsTheRest) {
    begin(1, true);
    clearEvent(1);
    history->paging().handleMessage(message(12, 1, {{"sender_user_id", 7}}));
    history->paging().handleMessage(message(11, 1, {{"sender_user_id", 7}}));
    end(1, true, 2);
    EXPECT_FALSE(rowBool(row(12), rowkey::senderShow));
    history->rowUpdates().handleMessagesDeleted(sendEvent("messages_deleted", {{"message_ids", QVariantList{11}}}));
    EXPECT_EQ(ids(), (Ids{12}));
    EXPECT_TRUE(rowBool(row(12), rowkey::senderShow));
    ASSERT_EQ(removed.size(), 1);
    // The removal is reported once, as the set of ids actually removed.
    EXPECT_EQ(removed.first(), QSet<qint64>{11});
}

// The deletion arrives while the page is still buffered. The bad entries "12x" and -3 are skipped,
// but 11 still applies, so only 12 reaches the model when the page closes.
TEST_F(HistoryFixture, DeletionsReachRowsOfThePageInFlight) {
    begin(1, true);
    clearEvent(1);
    history->paging().handleMessage(message(12, 1));
    history->paging().handleMessage(message(11, 1));
    history->rowUpdates().handleMessagesDeleted(
        sendEvent("messages_deleted", {{"message_ids", QVariantList{11, "12x", -3}}}));
    end(1, true, 2);
    EXPECT_EQ(ids(), (Ids{12}));
    EXPECT_FALSE(history->messageIdsInView().contains(11));
    // A later row of the deleted id is a new message of the page, not a ghost.
    EXPECT_EQ(removed.size(), 1);
}

// Counts model writes, and a write must happen only when an event actually changes a stored value.
TEST_F(HistoryFixture, RowsAreWrittenBackOnlyWhenAValueChanged) {
    firstPage(1, 10, 12);
    const QVariantList reactions{QVariantMap{{"emoji", "👍"}, {"count", 2}, {"chosen", false}}};
    const QVariantMap react = sendEvent("message_reactions", {{"id", 12}, {"reactions", reactions}});
    const QVariantMap replies = sendEvent("message_reply_count", {{"id", 12}, {"reply_count", 0}});
    // Zeroes the counters, so setting up the first page counts for nothing.
    resetCounts();
    // Row 11 sent again with identical values must not be written back.
    history->paging().handleMessage(message(11, 1));  // same values again
    EXPECT_EQ(updated, 0);
    history->paging().handleMessage(message(11, 1, {{"text", "new"}}));
    EXPECT_EQ(updated, 1);
    history->rowUpdates().handleMessageReactions(react);
    // The second identical reactions event changes nothing, so the count is 2: the text change
    // plus the first reactions.
    history->rowUpdates().handleMessageReactions(react);
    EXPECT_EQ(updated, 2);
    // A reply count of 0 is a real value. It is written once and stored as "0", and the repeat is
    // not written.
    history->rowUpdates().handleMessageReplyCount(replies);
    history->rowUpdates().handleMessageReplyCount(replies);
    EXPECT_EQ(updated, 3);
    EXPECT_EQ(rowText(row(12), rowkey::replyCount), "0");
    // An empty reactions list removes the key, which is the fourth write. The second empty list
    // finds nothing to remove.
    history->rowUpdates().handleMessageReactions(
        sendEvent("message_reactions", {{"id", 12}, {"reactions", QVariantList{}}}));
    history->rowUpdates().handleMessageReactions(
        sendEvent("message_reactions", {{"id", 12}, {"reactions", QVariantList{}}}));
    EXPECT_EQ(updated, 4);
    EXPECT_FALSE(row(12).contains(rowkey::reactions));
    // Neither call changes a row here: the sender update carries no name or photo, and user 99 has
    // no rows. The count stays 4.
    history->updateSenderInfoForUser(7, QString(), 0);
    history->rowUpdates().handleUser(QVariantMap{{"type", "user"}, {"id", 99}, {"name", "Nobody here"}});
    EXPECT_EQ(updated, 4);
}

struct BadCase {
    const char *name;
    const char *json;
};
void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class BadInput : public HistoryFixture, public ::testing::WithParamInterface<BadCase> {};

// Records a baseline of page 10..12 plus the own pending row 13: the ids, row 13 itself, the
// in-view set and the number of lines sent. Then it checks that one bad event leaves all of it
// unchanged.
TEST_P(BadInput, ChangesNothing) {
    firstPage(1, 10, 12);
    history->rowUpdates().handleMessageNew(messageNew(13, {{"outgoing", true}, {"sending_state", "pending"}}));
    const std::vector<qint64> before = ids();
    const QVariantMap row13 = row(13);
    const QSet<qint64> inView = history->messageIdsInView();
    resetCounts();
    const int sent = lines.size();
    QVariantMap event = ev(GetParam().json);
    const QString type = event.value("type").toString();
    // Types that dispatch does not know are routed here. A "file" event goes through the context,
    // as arriving files do.
    if (type == "message_reply_count")
        history->rowUpdates().handleMessageReplyCount(event);
    else if (type == "history_end")
        history->paging().handleHistoryEnd(event);
    else if (type == "history_clear")
        history->paging().handleHistoryClear(event);
    else if (type == "message_preview")
        history->replyPreviews().handleMessagePreview(event);
    else if (type == "file")
        context.dispatch(event);
    else
        dispatch(*history, event);
    EXPECT_EQ(ids(), before) << GetParam().name;
    EXPECT_EQ(row(13), row13) << GetParam().name;
    // No model signal of any kind may fire: no add, update, remove or block change.
    EXPECT_EQ(added + updated + removedRows + blockChanges, 0) << GetParam().name;
    EXPECT_EQ(history->messageIdsInView(), inView) << GetParam().name;
    // A bad event must not send any line.
    EXPECT_EQ(lines.size(), sent) << GetParam().name;
    // No bad event may start or fill a page buffer.
    EXPECT_TRUE(history->historyPageBuffer().isEmpty()) << GetParam().name;
}

// Each JSON text is parsed by ev. For example, "message of another generation" carries gen 9,
// "stale history end" carries gen 7, and "new message already shown" repeats the loaded id 12.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadCase{"message without id", R"({"type":"message","chat_id":100,"text":"x"})"},
        BadCase{"message with negative id", R"({"type":"message","chat_id":100,"id":-4,"text":"x"})"},
        BadCase{"message of another chat", R"({"type":"message","chat_id":101,"id":50,"text":"x"})"},
        BadCase{"message of another generation", R"({"type":"message","chat_id":100,"gen":9,"id":50})"},
        BadCase{"new message without chat", R"({"type":"message_new","id":50})"},
        BadCase{"new message with id 0", R"({"type":"message_new","chat_id":100,"id":0})"},
        BadCase{"new message already shown", R"({"type":"message_new","chat_id":100,"id":12,"text":"dup"})"},
        BadCase{"update without text", R"({"type":"message_update","chat_id":100,"id":12,"text":""})"},
        BadCase{"update of a row not loaded", R"({"type":"message_update","chat_id":100,"id":77,"text":"x"})"},
        BadCase{"reactions not a list", R"({"type":"message_reactions","chat_id":100,"id":12,"reactions":"👍"})"},
        BadCase{"reactions as an object", R"({"type":"message_reactions","chat_id":100,"id":12,"reactions":{"a":1}})"},
        BadCase{"reactions without id", R"({"type":"message_reactions","chat_id":100,"reactions":[]})"},
        BadCase{"negative reply count", R"({"type":"message_reply_count","chat_id":100,"id":12,"reply_count":-1})"},
        BadCase{"reply count missing", R"({"type":"message_reply_count","chat_id":100,"id":12})"},
        BadCase{"deleted ids not a list", R"({"type":"messages_deleted","chat_id":100,"message_ids":12})"},
        BadCase{"deleted ids all bad", R"({"type":"messages_deleted","chat_id":100,"message_ids":[0,-1,"x",null]})"},
        BadCase{"deleted in another chat", R"({"type":"messages_deleted","chat_id":5,"message_ids":[12]})"},
        BadCase{"acked with negative id", R"({"type":"message_send_acked","chat_id":100,"id":-13})"},
        BadCase{"failed without old id", R"({"type":"message_send_failed","chat_id":100})"},
        BadCase{"succeeded without new id", R"({"type":"message_send_succeeded","chat_id":100,"old_id":13})"},
        BadCase{"succeeded to a negative id",
                R"({"type":"message_send_succeeded","chat_id":100,"old_id":13,"new_id":-2})"},
        BadCase{"stale history end", R"({"type":"history_end","chat_id":100,"gen":7,"clear":true,"count":0})"},
        BadCase{"stale history clear", R"({"type":"history_clear","chat_id":100,"gen":7})"},
        BadCase{"preview of another chat", R"({"type":"message_preview","chat_id":5,"id":12,"text":"x"})"},
        BadCase{"file without path", R"({"type":"file","id":12})"},
        BadCase{"file with negative id", R"({"type":"file","id":-12,"path":"/tmp/x"})"}),
    case_names::FromCaseName());

// The list is first moved off the end. A new incoming message must leave it there, while an own
// message jumps back to the end and is appended as the last row.
TEST_F(HistoryFixture, ANewMessageScrollsOnlyWhenOwnOrAtTheEnd) {
    firstPage(1, 10, 40);
    history->onMessagesAtEndChanged(false);
    history->rowUpdates().handleMessageNew(messageNew(41));
    EXPECT_FALSE(history->messagesAtEnd());
    history->rowUpdates().handleMessageNew(messageNew(42, {{"outgoing", true}}));
    EXPECT_TRUE(history->messagesAtEnd());
    EXPECT_EQ(ids().back(), 42);
}

// A file's progress or playing state redraws the rows that show it near the visible ones;
// away from them, the newest rows, where a file just sent or received lies.
TEST_F(HistoryFixture, RowTouchWindowFollowsTheScrollPosition) {
    // Builds 300 rows directly in the model. File 90 sits only on rows 5, 150 and 250, and every
    // other row has its own id 1000 + i, so each touch identifies one row index.
    for (int i = 0; i < 300; ++i)
        model->append(QVariantMap{{"id", QString::number(i + 1)},
                                  {"media_file_id", QString::number(i == 5 || i == 150 || i == 250 ? 90 : 1000 + i)},
                                  {"media_name", "f"},
                                  {"media_type", "document"}});
    QList<int> touched;
    QObject::connect(model, &bb::cascades::DataModel::itemUpdated,
                     [&touched](QVariantList indexPath) { touched << indexPath.value(0).toInt(); });
    // Returns the row indexes touched since the last call and clears the list.
    const auto touchedRows = [&] {
        QList<int> rows;
        rows.swap(touched);
        return rows;
    };
    // No visible row known yet.
    history->touchRowsShowingFile(90);
    EXPECT_EQ(touchedRows(), QList<int>{5});
    history->onMessagesAtEndChanged(true);
    history->touchRowsShowingFile(90);
    // Scrolled to the end, the newest rows are scanned, and row 250 is found instead of row 5.
    EXPECT_EQ(touchedRows(), QList<int>{250});
    // The first page ends (the list knows its first visible row from then on).
    history->onHistoryPageTimeout();
    history->onMessagesAtEndChanged(false);
    history->onMessagesFirstVisibleItemChanged({100});
    history->touchRowsShowingFile(90);
    // With the first visible row at 100, the window around it holds row 150, and row 150 alone is
    // touched.
    EXPECT_EQ(touchedRows(), QList<int>{150});
    history->onMessagesFirstVisibleItemChanged({20});
    history->touchRowsShowingFile(90);
    // With the first visible row at 20, rows 10 to 100 hold no match, so the last 80 rows, 220 to
    // 299, are scanned and row 250 is found.
    EXPECT_EQ(touchedRows(), QList<int>{250}) << "nothing in rows 10..100: the last 80 are scanned";
}

// Row 11 waits for photo 301 and avatar 401, and row 10 waits for video-note thumbnail 302. The
// test checks which queue asks for each file and that each arrival writes its row once.
TEST_F(HistoryFixture, AnArrivingFileReachesTheRowsThatWaitForIt) {
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.jpg");
    // Creates an empty file. Being empty, it is no picture, which is what the avatar step below
    // relies on.
    QFile(photo).open(QIODevice::WriteOnly);
    begin(1, true);
    clearEvent(1);
    history->paging().handleMessage(message(
        11, 1,
        {{"media_type", "photo"}, {"media_file_id", 301}, {"sender_user_id", 7}, {"sender_photo_small_id", 401}}));
    history->paging().handleMessage(message(10, 1, {{"media_type", "video_note"}, {"media_thumb_file_id", 302}}));
    end(1, true, 2);
    FileTransfers &files = context.files();
    // The video message's thumbnail is asked for first, the avatar through its own queue.
    EXPECT_EQ(files.mediaQueue().waiting().value(0), 302);
    EXPECT_TRUE(files.avatarQueue().isQueued(401));
    resetCounts();
    // The arriving photo writes its path into row 11 and is remembered by the file transfers.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 301}, {"path", photo}});
    EXPECT_EQ(rowText(row(11), rowkey::mediaPath), photo);
    EXPECT_EQ(files.mediaPath(301), photo);
    // Not a picture: the sender's row shows the file itself rather than a rounded copy.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 401}, {"path", photo}});
    EXPECT_EQ(rowText(row(11), rowkey::senderAvatarPath), photo);
    // Two writes: the photo path and the avatar path.
    EXPECT_EQ(updated, 2);
    // The same avatar arriving again leaves the value unchanged, so no write happens.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 401}, {"path", photo}});
    EXPECT_EQ(updated, 2);
    // A file no row shows changes no row.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 999}, {"path", photo}});
    EXPECT_EQ(updated, 2);
}

// Checks one emission per tick, urgent ids first and each id at most once. An id stays known after
// it is sent, until forget, and clear stops the timer.
TEST(DownloadQueueTest, SendsOneIdPerTickUrgentFirstAndEachIdOnce) {
    history_test::app();
    QStringList sent;
    DownloadQueue queue;
    QObject::connect(&queue, &DownloadQueue::due, [&](qint64 id) { sent << QString::number(id); });
    EXPECT_TRUE(queue.enqueue(5));
    EXPECT_TRUE(queue.enqueue(6));
    EXPECT_FALSE(queue.enqueue(5));
    EXPECT_FALSE(queue.enqueue(0));
    // Urgent 7 goes ahead of 5 and 6, so the three ticks give 7, 5, 6.
    EXPECT_TRUE(queue.enqueue(7, true));
    EXPECT_FALSE(queue.enqueue(6, true)) << "an urgent request for a queued id leaves it where it is";
    EXPECT_TRUE(queue.timer().isActive());
    queue.onTick();
    queue.onTick();
    queue.onTick();
    EXPECT_EQ(sent, (QStringList{"7", "5", "6"}));
    // Id 5 was already sent, but enqueuing it is still refused until forget removes it.
    EXPECT_FALSE(queue.enqueue(5));  // still queued until it arrives
    queue.forget(5);
    EXPECT_TRUE(queue.enqueue(5));
    // Clearing stops the timer and leaves nothing waiting.
    queue.clear();
    EXPECT_FALSE(queue.timer().isActive());
    EXPECT_TRUE(queue.waiting().isEmpty());
}

// File 61 is the one the user waits for. Its request line is "downloadp", which differs from
// "download" for 60, and its progress and arrival are mirrored in list properties.
TEST_F(HistoryFixture, TheFileTheUserWaitsForIsAskedWithProgress) {
    FileTransfers &files = context.files();
    // Setting the pending id also publishes it on the list, so rows can draw that file's state.
    files.setPendingFileId(61);
    EXPECT_EQ(list->property("file_pending_file_id").toLongLong(), 61) << "the rows draw the pending file's state";
    files.wantMedia(60);
    files.wantMedia(61);
    files.wantMedia(-1);
    // Two ticks send 60 and 61 in the order they were asked for.
    files.mediaQueue().onTick();
    files.mediaQueue().onTick();
    EXPECT_EQ(lines.mid(lines.size() - 2), (QStringList{"download 60", "downloadp 61"}));
    // Each line sent is written to the on-screen log first, avatars and media files apart.
    files.wantAvatar(62);
    // Avatars have their own queue, and its tick sends "download 62".
    files.avatarQueue().onTick();
    EXPECT_EQ(lines.last(), "download 62");
    EXPECT_EQ(logs.mid(logs.size() - 3),
              (QStringList{"ui: download media file_id=60\n", "ui: download media file_id=61\n",
                           "ui: download avatar file_id=62\n"}));
    // Its progress reaches the list; its arrival ends the wait.
    context.dispatch(QVariantMap{{"type", "file_progress"}, {"id", 61}, {"downloaded", 10}, {"total", 40}});
    EXPECT_EQ(list->property("file_pending_downloaded").toLongLong(), 10);
    EXPECT_EQ(list->property("file_pending_total").toLongLong(), 40);
    // The arrival of the pending file resets the list's pending id to 0.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 61}, {"path", "/tmp/61"}});
    EXPECT_EQ(list->property("file_pending_file_id").toLongLong(), 0);
}

}  // namespace

namespace {

// Sender 7 owns row 12 in the model and row 9 in the buffer of the older page of generation 2. A
// user event must rename both, while updated counts only the one model write.
TEST_F(HistoryFixture, ASendersNewNameAndPictureReachTheirRowsAlsoInThePageInFlight) {
    firstPage(1, 10, 11);
    history->paging().handleMessage(message(12, 0, {{"sender_user_id", 7}, {"sender_name", "Ann"}}));
    begin(2, false, 10);
    history->paging().handleMessage(message(9, 2, {{"sender_user_id", 7}, {"sender_name", "Ann"}}));
    resetCounts();
    history->rowUpdates().handleUser(
        QVariantMap{{"type", "user"}, {"id", 7}, {"name", "Anna"}, {"photo_small_id", 88}});
    EXPECT_EQ(updated, 1);
    EXPECT_EQ(rowText(row(12), rowkey::senderName), "Anna");
    EXPECT_EQ(rowText(row(12), rowkey::senderPhotoSmallId), "88");
    EXPECT_FALSE(row(12).contains(rowkey::senderAvatarPath));
    EXPECT_EQ(rowText(history->historyPageBuffer().value(0).toMap(), rowkey::senderName), "Anna");
    EXPECT_EQ(context.files().avatarQueue().waiting(), QList<qint64>{88});
    // Known picture: written at once, nothing queued again.
    context.files().wantAvatar(89);
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 89}, {"path", "/avatars/89.png"}});
    history->rowUpdates().handleUser(QVariantMap{{"type", "user"}, {"id", 7}, {"photo_small_id", 89}});
    EXPECT_EQ(rowText(row(12), rowkey::senderAvatarPath), "/avatars/89.png");
    EXPECT_EQ(rowText(row(12), rowkey::senderName), "Anna");  // no name in the event: kept
    EXPECT_EQ(context.files().avatarQueue().waiting(), QList<qint64>{88});
}

// Of the three own rows, the pending 21 and 23 are redrawn on a connection change, giving 2
// updates. The failed 22 is not.
TEST_F(HistoryFixture, AConnectionChangeRedrawsOnlyPendingOwnRows) {
    firstPage(1, 10, 20);
    history->rowUpdates().handleMessageNew(messageNew(21, {{"outgoing", true}, {"sending_state", "pending"}}));
    history->rowUpdates().handleMessageNew(messageNew(22, {{"outgoing", true}, {"sending_state", "failed"}}));
    history->rowUpdates().handleMessageNew(messageNew(23, {{"outgoing", true}, {"sending_state", "pending"}}));
    resetCounts();
    history->rowUpdates().handleConnectionState(QVariantMap{{"type", "connection_state"}, {"state", "connecting"}});
    EXPECT_EQ(updated, 2);
}

}  // namespace

namespace {

// Loads ids 950..1209 and counts id-index rebuilds. Reactions, acks and appended new messages must
// all reuse the index.
TEST_F(HistoryFixture, LookupsByIdDoNotScanTheRowsForEachEvent) {
    firstPage(1, 1000, 1199);
    olderPage(2, 1000, 950, 999);
    // The first lookup builds the index. The rebuild count is read after it, so later rebuilds
    // stand out.
    history->findMessageIndexById(1000);
    const int rebuilds = history->messageIdIndex().rebuildCount();
    for (qint64 id = 950; id < 1200; ++id) {
        history->rowUpdates().handleMessageReactions(
            QVariantMap{{"type", "message_reactions"},
                        {"chat_id", kChat},
                        {"id", id},
                        {"reactions", QVariantList{QVariantMap{{"emoji", "🔥"}, {"count", 1}, {"chosen", true}}}}});
        history->rowUpdates().handleMessageSendAcked(
            QVariantMap{{"type", "message_send_acked"}, {"chat_id", kChat}, {"id", id}});
    }
    for (qint64 id = 1200; id < 1210; ++id) history->rowUpdates().handleMessageNew(messageNew(id));
    EXPECT_EQ(history->messageIdIndex().rebuildCount(), rebuilds);
    EXPECT_TRUE(rowBool(row(1100), rowkey::sendAcked));
    // 1209 is the last of the ten appended ids and must map to the last model row.
    EXPECT_EQ(history->findMessageIndexById(1209), model->size() - 1);
    // Removing a row is one rebuild at the next lookup, and the lookups stay right.
    history->removeMessagesFromModel({1100});
    // Ids start at 950, so 1101 sat at index 151. With 1100 removed it moves to 150, and 1100
    // itself is gone (-1).
    EXPECT_EQ(history->findMessageIndexById(1101), 150);
    EXPECT_EQ(history->findMessageIndexById(1100), -1);
}

TEST_F(HistoryFixture, LeavingTheChatEmptiesTheIdIndex) {
    firstPage(1, 1000, 1199);
    // The page holds 1000..1199, so 1100 is at index 100 and the index has 200 entries.
    EXPECT_EQ(history->findMessageIndexById(1100), 100);
    EXPECT_EQ(history->messageIdIndex().entryCount(), 200);
    // Leaving the chat empties the index, and the old id then maps to -1.
    history->resetForLeftChat();
    EXPECT_EQ(history->messageIdIndex().entryCount(), 0) << "no entries wait for rows that are gone";
    EXPECT_EQ(history->findMessageIndexById(1100), -1);
}

}  // namespace
