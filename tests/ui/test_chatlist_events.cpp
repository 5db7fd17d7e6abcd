// Each chat event's effect on the chat list rows: which keys it writes, when it is
// dropped, and which events may add or remove rows.
#include <gtest/gtest.h>

#include <bb/cascades/datamodel.h>

#include <QJsonDocument>

#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"

namespace {

// Events arrive as parsed JSON lines, with numbers as the parser gives them.
QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

// The seed rows are 10 (order 1000), 20 (order 2000) and 30 (no order). The list shows them as 20,
// 10, 30: higher order first and the chat with no order last. The signal counters are connected
// after the seeding, so changes counts only what each test applies.
class ChatEventsFixture : public ::testing::Test {
protected:
    // ChatListModel writes its rows into the ArrayDataModel it is given.
    ChatEventsFixture() : list(&model) {
        list.applyChat(ev(R"({"type":"chat","id":10,"title":"Ten","order":"1000","unread_count":0,"last_date":500})"));
        list.applyChat(
            ev(R"({"type":"chat","id":20,"title":"Twenty","order":"2000","unread_count":3,"last_date":600})"));
        list.applyChat(ev(R"({"type":"chat","id":30,"title":"Thirty","last_date":700})"));
        QObject::connect(&model, &bb::cascades::DataModel::itemUpdated, [this](QVariantList) { ++changes; });
        QObject::connect(&model, &bb::cascades::DataModel::itemAdded, [this](QVariantList) { ++changes; });
        QObject::connect(&model, &bb::cascades::DataModel::itemRemoved, [this](QVariantList) { ++changes; });
    }
    // Row ids in the model's display order, read through chat_row_id.
    std::vector<qint64> ids() const {
        std::vector<qint64> out;
        for (int i = 0; i < model.size(); ++i) out.push_back(chat_row_id(model.value(i).toMap()));
        return out;
    }
    // A key that is absent reads as an empty string here, so the tests use has() to tell absent
    // from empty.
    QString key(qint64 chatId, const char *name) const {
        return list.rowForChat(chatId).value(QString::fromLatin1(name)).toString();
    }
    bool has(qint64 chatId, const char *name) const {
        return list.rowForChat(chatId).contains(QString::fromLatin1(name));
    }
    // A chat event as the controller hands it on, by its type.
    void apply(const QVariantMap &event) {
        // Sends each event to the apply method for its type field, and fails the test on any other
        // type.
        const QString type = event.value(QStringLiteral("type")).toString();
        if (type == "chat_title")
            list.applyChatTitle(event);
        else if (type == "chat_last_message")
            list.applyChatLastMessage(event);
        else if (type == "chat_position")
            list.applyChatPosition(event);
        else if (type == "chat_unread")
            list.applyChatUnread(event);
        else if (type == "chat_read_outbox")
            list.applyChatReadOutbox(event);
        else if (type == "chat_notify")
            list.applyChatNotify(event);
        else if (type == "message_new")
            list.applyMessageNew(event);
        else if (type == "chat")
            list.applyChat(event);
        else
            FAIL() << "unknown event type " << type.toStdString();
    }
    // Applies the JSON texts in the order given.
    void apply(std::initializer_list<const char *> events) {
        for (const char *each : events) apply(ev(each));
    }

    bb::cascades::ArrayDataModel model;
    ChatListModel list;
    int changes = 0;
};

using Ids = std::vector<qint64>;

TEST_F(ChatEventsFixture, ChatEventBuildsTheRowFromPresentMembers) {
    EXPECT_EQ(ids(), (Ids{20, 10, 30}));
    // The order is given as text because its value is too large for a double to hold exactly.
    const auto effect = list.applyChat(ev(
        R"({"type":"chat","id":40,"title":"Forty","chat_type":"supergroup","muted_known":true,"muted":false,
            "photo_small_id":77,"order":"9221294780217032704","unread_count":5,"last_text":"a\nb",
            "last_content_type":"messageText","last_date":800,"last_message_id":4000,"last_outgoing":true,
            "last_read_outbox_message_id":3999})"));
    // The effect reports the chat, its small photo id and that a read mark was written, since
    // last_read_outbox_message_id was present.
    EXPECT_EQ(effect.chatId, 40);
    EXPECT_EQ(effect.photoSmallId, 77);
    EXPECT_TRUE(effect.readMarkWritten);
    // The new order is the largest, so chat 40 goes first.
    EXPECT_EQ(ids(), (Ids{40, 20, 10, 30}));
    EXPECT_EQ(key(40, "order"), "9221294780217032704");
    EXPECT_EQ(key(40, "muted_known"), "true");
    EXPECT_EQ(key(40, "muted"), "false");
    // The newline in the preview becomes a space.
    EXPECT_EQ(key(40, "last_text"), "a b");
    EXPECT_EQ(key(40, "last_outgoing"), "true");
    EXPECT_EQ(key(40, "unread_count"), "5");
    // The read mark and the last message id are also kept in tables apart from the row, and read
    // back through these accessors.
    EXPECT_EQ(list.readOutboxMark(40), 3999);
    EXPECT_EQ(list.lastMessageId(40), 4000);
}

// present tells whether the event must write rowKey into chat 50's row; value is the text expected
// when it does.
struct ChatMemberCase {
    const char *name;
    const char *event;
    const char *rowKey;
    bool present;
    const char *value;
};

class ChatEventMembers : public ChatEventsFixture, public ::testing::WithParamInterface<ChatMemberCase> {};

// Each case adds chat 50 with a single member. The photo cases also check that the effect's photo
// id is nonzero exactly when the key is written.
TEST_P(ChatEventMembers, WritesOnlyMeaningfulValues) {
    const ChatMemberCase &c = GetParam();
    const auto effect = list.applyChat(ev(c.event));
    EXPECT_EQ(has(50, c.rowKey), c.present) << c.name;
    if (c.present) {
        EXPECT_EQ(key(50, c.rowKey).toStdString(), c.value) << c.name;
    }
    if (std::string(c.rowKey) == "photo_small_id") {
        EXPECT_EQ(effect.photoSmallId != 0, c.present) << c.name;
    }
}

// Zero for order, photo, date or last message id writes nothing, and neither does a negative read
// mark, though a read mark of 0 is written. A missing title is written empty, and an unread count
// sent as text is read as a number. The long preview keeps its first 240 characters and then
// "...".
INSTANTIATE_TEST_SUITE_P(
    Members, ChatEventMembers,
    ::testing::Values(
        ChatMemberCase{"missing title gives empty", R"({"id":50})", "title", true, ""},
        ChatMemberCase{"order 0 not written", R"({"id":50,"order":0})", "order", false, ""},
        ChatMemberCase{"photo 0 not written", R"({"id":50,"photo_small_id":0})", "photo_small_id", false, ""},
        ChatMemberCase{"photo written", R"({"id":50,"photo_small_id":12})", "photo_small_id", true, "12"},
        ChatMemberCase{"date 0 not written", R"({"id":50,"last_date":0})", "last_date", false, ""},
        ChatMemberCase{"last message 0 not written", R"({"id":50,"last_message_id":0})", "last_message_id", false, ""},
        ChatMemberCase{"negative read mark not written", R"({"id":50,"last_read_outbox_message_id":-1})",
                       "last_read_outbox_message_id", false, ""},
        ChatMemberCase{"read mark 0 written", R"({"id":50,"last_read_outbox_message_id":0})",
                       "last_read_outbox_message_id", true, "0"},
        ChatMemberCase{"absent chat type not written", R"({"id":50})", "chat_type", false, ""},
        ChatMemberCase{"unread count as text number", R"({"id":50,"unread_count":"7"})", "unread_count", true, "7"},
        ChatMemberCase{
            "long preview cut",
            R"({"id":50,"last_text":"0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"})",
            "last_text", true,
            "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345"
            "6789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901"
            "2345678901234567890123456789..."}));

// Order 0 on an existing row keeps its stored order of 1000.
TEST_F(ChatEventsFixture, ChatEventWithOrderZeroKeepsTheRowsOrder) {
    list.applyChat(ev(R"({"id":10,"title":"Ten","order":0})"));
    EXPECT_EQ(key(10, "order"), "1000");
}

// A chat event without a title writes an empty title, unlike chat_title, which drops an empty one.
TEST_F(ChatEventsFixture, ChatEventWithoutTitleEmptiesTheTitle) {
    list.applyChat(ev(R"({"id":10})"));
    EXPECT_EQ(key(10, "title"), "");
}

// A chat event equal to the seeded row emits no added, updated or removed signal.
TEST_F(ChatEventsFixture, RepeatedChatEventChangesNothing) {
    list.applyChat(ev(R"({"type":"chat","id":20,"title":"Twenty","order":"2000","unread_count":3,"last_date":600})"));
    EXPECT_EQ(changes, 0);
}

// rowKey nullptr checks only the order of the rows. value nullptr means the key must be absent.
struct PartialCase {
    const char *name;
    const char *event;
    Ids order;
    qint64 chatId;
    const char *rowKey;
    const char *value;  // nullptr: key absent
};

class PartialEvents : public ChatEventsFixture, public ::testing::WithParamInterface<PartialCase> {};

// Each case goes through the same dispatch as the controller, and the order of the rows is always
// checked.
TEST_P(PartialEvents, ChangeOneRowAndNeverAddOne) {
    const PartialCase &c = GetParam();
    apply(ev(c.event));
    EXPECT_EQ(ids(), c.order) << c.name;
    if (c.rowKey) {
        if (c.value) {
            EXPECT_EQ(key(c.chatId, c.rowKey).toStdString(), c.value) << c.name;
        } else {
            EXPECT_FALSE(has(c.chatId, c.rowKey)) << c.name;
        }
    }
}

// "pic\r\n" gives "pic" and two spaces: CR and LF each become a space. A last message with date 0
// keeps 500. Date 1 on chat 30, which has no order, leaves it last. Position 0 removes chat 20,
// while 1500 places chat 30 between 2000 and 1000. Unread "many" reads 0. Chat id 0 touches no
// row, so chat 10's count stays 0. A read mark of 0 with none stored, and a notify event without
// muted_known, leave their keys absent.
INSTANTIATE_TEST_SUITE_P(
    Events, PartialEvents,
    ::testing::Values(
        PartialCase{"title", R"({"type":"chat_title","chat_id":10,"title":"New"})", {20, 10, 30}, 10, "title", "New"},
        PartialCase{"empty title dropped",
                    R"({"type":"chat_title","chat_id":10,"title":""})",
                    {20, 10, 30},
                    10,
                    "title",
                    "Ten"},
        PartialCase{"title of unknown chat",
                    R"({"type":"chat_title","chat_id":99,"title":"X"})",
                    {20, 10, 30},
                    0,
                    nullptr,
                    nullptr},
        PartialCase{"title with markup kept as text",
                    R"({"type":"chat_title","chat_id":10,"title":"<b>x</b>"})",
                    {20, 10, 30},
                    10,
                    "title",
                    "<b>x</b>"},
        PartialCase{
            "last message",
            R"({"type":"chat_last_message","chat_id":10,"message_id":5,"date":900,"content_type":"messagePhoto","text":"pic\r\n","outgoing":false})",
            {20, 10, 30},
            10,
            "last_text",
            "pic  "},
        PartialCase{"last message without text empties it",
                    R"({"type":"chat_last_message","chat_id":10,"message_id":5})",
                    {20, 10, 30},
                    10,
                    "last_content_type",
                    ""},
        PartialCase{"last message date 0 kept",
                    R"({"type":"chat_last_message","chat_id":10,"date":0,"text":"t"})",
                    {20, 10, 30},
                    10,
                    "last_date",
                    "500"},
        PartialCase{"last message moves an order-0 chat by date",
                    R"({"type":"chat_last_message","chat_id":30,"date":1,"text":"t"})",
                    {20, 10, 30},
                    30,
                    "last_date",
                    "1"},
        PartialCase{"position moves up",
                    R"({"type":"chat_position","chat_id":10,"order":"3000","pinned":true})",
                    {10, 20, 30},
                    10,
                    "pinned",
                    "true"},
        PartialCase{
            "position 0 removes", R"({"type":"chat_position","chat_id":20,"order":0})", {10, 30}, 0, nullptr, nullptr},
        PartialCase{"position for unknown chat adds nothing",
                    R"({"type":"chat_position","chat_id":99,"order":"5"})",
                    {20, 10, 30},
                    0,
                    nullptr,
                    nullptr},
        PartialCase{"position gives order-0 chat a place",
                    R"({"type":"chat_position","chat_id":30,"order":"1500"})",
                    {20, 30, 10},
                    30,
                    "order",
                    "1500"},
        PartialCase{"unread",
                    R"({"type":"chat_unread","chat_id":10,"unread_count":42})",
                    {20, 10, 30},
                    10,
                    "unread_count",
                    "42"},
        PartialCase{"unread garbage reads 0",
                    R"({"type":"chat_unread","chat_id":20,"unread_count":"many"})",
                    {20, 10, 30},
                    20,
                    "unread_count",
                    "0"},
        PartialCase{"unread chat id 0",
                    R"({"type":"chat_unread","chat_id":0,"unread_count":1})",
                    {20, 10, 30},
                    10,
                    "unread_count",
                    "0"},
        PartialCase{"read outbox",
                    R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":88})",
                    {20, 10, 30},
                    10,
                    "last_read_outbox_message_id",
                    "88"},
        PartialCase{"read outbox negative dropped",
                    R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":-2})",
                    {20, 10, 30},
                    10,
                    "last_read_outbox_message_id",
                    nullptr},
        PartialCase{"read outbox 0 without stored mark is unchanged",
                    R"({"type":"chat_read_outbox","chat_id":10,"last_read_outbox_message_id":0})",
                    {20, 10, 30},
                    10,
                    "last_read_outbox_message_id",
                    nullptr},
        PartialCase{"notify",
                    R"({"type":"chat_notify","chat_id":10,"muted_known":true,"muted":true})",
                    {20, 10, 30},
                    10,
                    "muted",
                    "true"},
        PartialCase{"notify absent member not written",
                    R"({"type":"chat_notify","chat_id":10,"muted":true})",
                    {20, 10, 30},
                    10,
                    "muted_known",
                    nullptr},
        PartialCase{
            "new message updates an existing row",
            R"({"type":"message_new","chat_id":30,"id":31,"date":990,"content_type":"messageText","text":"hey","outgoing":false})",
            {20, 10, 30},
            30,
            "last_text",
            "hey"},
        PartialCase{"new message for unknown chat",
                    R"({"type":"message_new","chat_id":99,"id":31,"text":"hey"})",
                    {20, 10, 30},
                    0,
                    nullptr,
                    nullptr}));

// 0 means no last message is recorded: nothing for unknown chat 99, while chat 10, which has a
// row, records 31.
TEST_F(ChatEventsFixture, NewMessageForUnknownChatLeavesTheLastMessageTable) {
    list.applyMessageNew(ev(R"({"chat_id":99,"id":31,"text":"hey"})"));
    EXPECT_EQ(list.lastMessageId(99), 0);
    list.applyMessageNew(ev(R"({"chat_id":10,"id":31,"text":"hey"})"));
    EXPECT_EQ(list.lastMessageId(10), 31);
}

// A chat out of the main list (order 0, archived) loses its row; it comes back at its place
// by each road its return is reported by, with what changed while it was away.
struct ReturnCase {
    // The events are applied in order after chat 10 was parked. order and orderKey are the rows
    // expected afterwards and the chat's stored order.
    const char *name;
    std::vector<const char *> events;
    Ids order;
    const char *orderKey;
};

class ChatReturns : public ChatEventsFixture, public ::testing::WithParamInterface<ReturnCase> {};

// Order 0 parks chat 10 and takes its row off the list.
TEST_P(ChatReturns, RowComesBackInItsPlace) {
    apply({R"({"type":"chat_position","chat_id":10,"order":0})"});
    EXPECT_EQ(ids(), (Ids{20, 30}));
    // Away: an unread count and a partial update for a chat never listed add no row.
    apply({R"({"type":"chat_unread","chat_id":10,"unread_count":4})",
           R"({"type":"chat_position","chat_id":99,"order":"5000"})"});
    // Neither the unread count nor the position for chat 99, never listed, added a row.
    EXPECT_EQ(ids(), (Ids{20, 30}));
    for (const char *event : GetParam().events) apply(ev(event));
    EXPECT_EQ(ids(), GetParam().order);
    EXPECT_EQ(key(10, "order"), GetParam().orderKey);
    EXPECT_EQ(key(10, "title"), "Ten");
    // The unread count that arrived while away is on the row when it returns.
    EXPECT_EQ(key(10, "unread_count"), "4");
    EXPECT_FALSE(list.isParked(10));
}

// 1500 places chat 10 back between 2000 and 1000, while 3000 and 2500 put it first. The test name
// comes from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Roads, ChatReturns,
    ::testing::Values(
        ReturnCase{"NewMessageCarryingAPosition",
                   {R"({"type":"message_new","chat_id":10,"id":41,"date":900,"text":"back"})",
                    R"({"type":"chat_last_message","chat_id":10,"message_id":41,"date":900,"text":"back"})",
                    R"({"type":"chat_position","chat_id":10,"order":"1500"})"},
                   {20, 10, 30},
                   "1500"},
        ReturnCase{"NewOrder", {R"({"type":"chat_position","chat_id":10,"order":"3000"})"}, {10, 20, 30}, "3000"},
        // Added to the list, then given an order: the backend reports the chat whole after it.
        ReturnCase{"AddedThenOrdered",
                   {R"({"type":"chat_position","chat_id":10,"order":"1500"})",
                    R"({"type":"chat","id":10,"title":"Ten","order":"1500","unread_count":4})"},
                   {20, 10, 30},
                   "1500"},
        // The backend's report alone, when the row was not kept (another run of the list).
        ReturnCase{"ReportedWhole",
                   {R"({"type":"chat","id":10,"title":"Ten","order":"2500","unread_count":4})"},
                   {10, 20, 30},
                   "2500"}),
    [](const ::testing::TestParamInfo<ReturnCase> &info) { return std::string(info.param.name); });

TEST_F(ChatEventsFixture, NewMessageReachesARowKeptAside) {
    // A new message while parked updates the kept row, and the position then brings it back with
    // that text and id.
    apply({R"({"type":"chat_position","chat_id":10,"order":0})",
           R"({"type":"message_new","chat_id":10,"id":42,"date":950,"text":"while away"})",
           R"({"type":"chat_position","chat_id":10,"order":"1500"})"});
    EXPECT_EQ(key(10, "last_text"), "while away");
    EXPECT_EQ(list.lastMessageId(10), 42);
    // A chat that was left is gone for good: no row kept for it.
    apply({R"({"type":"chat_position","chat_id":20,"order":0})"});
    // Removing the chat drops its kept row as well, so the later position adds nothing.
    list.removeChatById(20);
    apply({R"({"type":"chat_position","chat_id":20,"order":"2000"})"});
    EXPECT_EQ(ids(), (Ids{10, 30}));
}

// A load whose end carries an error never leaves the list emptier than it was.
TEST_F(ChatEventsFixture, FailedLoadKeepsTheRowsItHad) {
    // Chat 30 is parked and must not come back through the failed load.
    apply({R"({"type":"chat_position","chat_id":30,"order":0})"});  // archived: stays out
    // Beginning a load empties the rows shown.
    list.beginBulkLoad();
    EXPECT_TRUE(ids().empty());
    apply({R"({"type":"chat","id":40,"title":"Forty","order":"3000"})",
           R"({"type":"chat","id":10,"title":"Ten again","order":"1000"})"});
    // On failure the load's rows are merged with the rows from before it began. 40 is added, 10
    // takes the new title, 20 stays, and 30 stays out.
    list.failBulkLoad();
    EXPECT_FALSE(list.bulkLoading());
    EXPECT_EQ(ids(), (Ids{40, 20, 10}));
    EXPECT_EQ(key(10, "title"), "Ten again");  // what the load brought wins
    // The retry's load fails before any row: still all of them.
    list.beginBulkLoad();
    list.failBulkLoad();
    EXPECT_EQ(ids(), (Ids{40, 20, 10}));
    // Two loads begun before either ended: the rows of the first begin are the ones kept.
    list.beginBulkLoad();
    list.beginBulkLoad();
    list.failBulkLoad();
    EXPECT_EQ(ids(), (Ids{40, 20, 10}));
    // A load that ends well shows exactly what it brought.
    list.beginBulkLoad();
    apply({R"({"type":"chat","id":20,"title":"Twenty","order":"2000"})"});
    // A load that ends well shows only chat 20.
    list.endBulkLoad();
    EXPECT_EQ(ids(), (Ids{20}));
}

TEST_F(ChatEventsFixture, ReadOutboxFollowsLowerMarksAndIgnoresRepeats) {
    // The call returns the mark stored before it: 0 for none, then 50. A lower mark replaces a
    // higher one.
    EXPECT_EQ(list.applyChatReadOutbox(ev(R"({"chat_id":10,"last_read_outbox_message_id":50})")), 0);
    EXPECT_EQ(list.applyChatReadOutbox(ev(R"({"chat_id":10,"last_read_outbox_message_id":40})")), 50);
    EXPECT_EQ(key(10, "last_read_outbox_message_id"), "40");
    changes = 0;
    // Applying the same mark again returns 40 and changes no row. Chat id 0 returns -1.
    EXPECT_EQ(list.applyChatReadOutbox(ev(R"({"chat_id":10,"last_read_outbox_message_id":40})")), 40);
    EXPECT_EQ(changes, 0);
    // The mark is kept for chats without a row too, for when the chat is opened.
    list.applyChatReadOutbox(ev(R"({"chat_id":99,"last_read_outbox_message_id":7})"));
    EXPECT_EQ(list.readOutboxMark(99), 7);
    EXPECT_EQ(list.applyChatReadOutbox(ev(R"({"chat_id":0,"last_read_outbox_message_id":7})")), -1);
}

TEST_F(ChatEventsFixture, IncomingMessageBringsItsChatToTheTop) {
    // What the backend writes for a new message in a chat further down.
    list.applyChatLastMessage(ev(
        R"({"chat_id":30,"message_id":77,"date":1000,"content_type":"messageText","text":"ping","outgoing":false})"));
    // Order 9000 moves chat 30 above 2000, to the top.
    list.applyChatPosition(ev(R"({"chat_id":30,"order":"9000"})"));
    list.applyChatUnread(ev(R"({"chat_id":30,"unread_count":1})"));
    EXPECT_EQ(ids(), (Ids{30, 20, 10}));
    EXPECT_EQ(key(30, "unread_count"), "1");
    EXPECT_EQ(key(30, "last_text"), "ping");
}

TEST_F(ChatEventsFixture, EditedTextReachesThePreviewOnlyForTheLastMessage) {
    // The stored last message id is 5, so the edit of 4 leaves the preview as it was.
    list.applyChatLastMessage(ev(R"({"chat_id":10,"message_id":5,"text":"old"})"));
    list.applyMessageTextEdited(10, 4, QStringLiteral("not last"));
    EXPECT_EQ(key(10, "last_text"), "old");
    // The edit of message 5 reaches the preview, with its newline turned into a space.
    list.applyMessageTextEdited(10, 5, QStringLiteral("new\ntext"));
    EXPECT_EQ(key(10, "last_text"), "new text");
}

TEST_F(ChatEventsFixture, ClearAllForgetsRowsAndSideTables) {
    list.applyChatReadOutbox(ev(R"({"chat_id":10,"last_read_outbox_message_id":50})"));
    list.applyChatLastMessage(ev(R"({"chat_id":10,"message_id":5,"text":"x"})"));
    // clearAll empties the rows and both side tables, and the chat is no longer found by its id.
    list.clearAll();
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(list.readOutboxMark(10), 0);
    EXPECT_EQ(list.lastMessageId(10), 0);
    EXPECT_EQ(list.findChatIndexById(10), -1);
}

}  // namespace
