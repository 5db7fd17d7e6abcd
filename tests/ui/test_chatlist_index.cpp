// The chat list's id index: after any mix of merges that move rows, removals, bulk loads
// and changes made to the rows from outside, every look-up agrees with a walk over the rows.
// The same holds for the index of the rows' small pictures, which an arriving picture uses.
#include <gtest/gtest.h>

#include <bb/cascades/datamodel.h>

#include <QRandomGenerator>

#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"

namespace {

QVariantMap chatRow(qint64 id, qint64 order, qint64 lastDate = -1) {
    QVariantMap r{{QStringLiteral("id"), QString::number(id)}};
    if (order != 0) r.insert(QStringLiteral("order"), QString::number(order));
    if (lastDate >= 0) r.insert(QStringLiteral("last_date"), QString::number(lastDate));
    return r;
}

class ChatIndexFixture : public ::testing::Test {
protected:
    ChatIndexFixture() : list(&model) {}

    // The first row holding the id, by walking the rows.
    int walk(qint64 id) const {
        for (int i = 0; i < model.size(); ++i)
            if (chat_row_id(model.value(i).toMap()) == id) return i;
        return -1;
    }
    ::testing::AssertionResult indexAgreesWithRows(qint64 maxId) const {
        for (qint64 id = 1; id <= maxId; ++id) {
            const int found = list.findChatIndexById(id);
            if (found != walk(id))
                return ::testing::AssertionFailure() << "id " << id << ": index " << found << ", rows " << walk(id);
        }
        return ::testing::AssertionSuccess();
    }

    bb::cascades::ArrayDataModel model;
    ChatListModel list;
};

TEST_F(ChatIndexFixture, MovesToTheTopShiftEveryRowBelow) {
    for (qint64 id = 1; id <= 6; ++id) list.upsertChatRow(chatRow(id, id * 10));
    ASSERT_TRUE(indexAgreesWithRows(6));
    list.upsertChatRow(chatRow(2, 1000));  // from the bottom to the top
    EXPECT_EQ(list.findChatIndexById(2), 0);
    EXPECT_TRUE(indexAgreesWithRows(6));
    list.upsertChatRow(chatRow(2, 1));  // and back to the bottom
    EXPECT_EQ(list.findChatIndexById(2), 5);
    EXPECT_TRUE(indexAgreesWithRows(6));
    list.removeChatById(6);  // the top row goes: every other row moves up
    EXPECT_EQ(list.findChatIndexById(6), -1);
    EXPECT_TRUE(indexAgreesWithRows(6));
}

TEST_F(ChatIndexFixture, BulkLoadAndClearStartTheIndexAgain) {
    for (qint64 id = 1; id <= 5; ++id) list.upsertChatRow(chatRow(id, id));
    list.beginBulkLoad();
    EXPECT_EQ(list.findChatIndexById(3), -1);
    for (qint64 id : {9, 7, 8}) list.upsertChatRow(chatRow(id, id));
    EXPECT_TRUE(indexAgreesWithRows(10));  // arrival order during the load
    list.endBulkLoad();
    EXPECT_EQ(list.findChatIndexById(9), 0);
    EXPECT_TRUE(indexAgreesWithRows(10));
    list.clearAll();
    EXPECT_TRUE(indexAgreesWithRows(10));
    EXPECT_EQ(list.findChatIndexById(9), -1);
}

TEST_F(ChatIndexFixture, RowsChangedFromOutsideAreFoundAgain) {
    for (qint64 id = 1; id <= 4; ++id) list.upsertChatRow(chatRow(id, id * 100));
    model.replace(0, QVariant(chatRow(9, 400)));  // same count, another id at the top
    EXPECT_EQ(list.findChatIndexById(4), -1);
    EXPECT_EQ(list.findChatIndexById(9), 0);
    model.append(QVariant(chatRow(12, 1)));
    model.removeAt(1);
    EXPECT_TRUE(indexAgreesWithRows(12));
    list.upsertChatRow(chatRow(12, 5000));  // a merge after outside changes still moves the right row
    EXPECT_EQ(list.findChatIndexById(12), 0);
    EXPECT_TRUE(indexAgreesWithRows(12));
}

TEST_F(ChatIndexFixture, AgreesWithTheRowsUnderRandomChanges) {
    QRandomGenerator rng(2024);
    for (int step = 0; step < 3000; ++step) {
        const qint64 id = 1 + rng.bounded(80);
        const int what = rng.bounded(20);
        if (what == 0) {
            list.removeChatById(id);
        } else if (what == 1 && rng.bounded(10) == 0) {
            list.beginBulkLoad();
            for (int n = 0; n < 10; ++n) list.upsertChatRow(chatRow(1 + rng.bounded(80), rng.bounded(5)));
            list.endBulkLoad();
        } else {
            QVariantMap r{{QStringLiteral("id"), QString::number(id)}};
            if (what < 12) r.insert(QStringLiteral("order"), QString::number(rng.bounded(6) * 1000));
            if (what >= 8) r.insert(QStringLiteral("last_date"), QString::number(rng.bounded(30)));
            list.upsertChatRow(r);
        }
        ASSERT_TRUE(indexAgreesWithRows(80)) << "step " << step;
    }
}

QVariantMap pictureRow(qint64 id, qint64 order, qint64 photo) {
    QVariantMap r = chatRow(id, order);
    r.insert(QStringLiteral("photo_small_id"), QString::number(photo));
    return r;
}

QString avatarPathAt(const bb::cascades::ArrayDataModel &model, int index) {
    return model.value(index).toMap().value(QStringLiteral("avatar_path")).toString();
}

TEST_F(ChatIndexFixture, AnArrivingPictureReachesExactlyTheRowsShowingItsFile) {
    list.upsertChatRow(pictureRow(1, 10, 501));
    list.upsertChatRow(pictureRow(2, 20, 502));
    list.upsertChatRow(pictureRow(3, 30, 501));  // two chats may show one file
    list.upsertChatRow(pictureRow(4, 40, 504));
    list.upsertChatRow(pictureRow(4, 40, 505));    // a new picture: the old file no longer reaches it
    list.upsertChatRow(pictureRow(2, 5000, 502));  // moves to the top
    list.removeChatById(1);
    EXPECT_TRUE(list.isAvatarFileIdUsed(501));
    EXPECT_TRUE(list.isAvatarFileIdUsed(505));
    EXPECT_FALSE(list.isAvatarFileIdUsed(504));

    list.applyAvatarPath(501, QStringLiteral("/p/501.jpg"));
    list.applyAvatarPath(504, QStringLiteral("/p/504.jpg"));
    list.applyAvatarPath(502, QStringLiteral("/p/502.jpg"));
    const struct {
        qint64 chat;
        const char *path;
    } expected[] = {{2, "/p/502.jpg"}, {3, "/p/501.jpg"}, {4, ""}};
    for (const auto &e : expected) {
        const int index = list.findChatIndexById(e.chat);
        ASSERT_GE(index, 0) << e.chat;
        EXPECT_EQ(avatarPathAt(model, index), QString::fromUtf8(e.path)) << e.chat;
    }
}

TEST_F(ChatIndexFixture, PicturesOfRowsChangedFromOutsideOrReloadedAreFoundAgain) {
    for (qint64 id = 1; id <= 3; ++id) list.upsertChatRow(pictureRow(id, id * 100, 700 + id));
    // The top row (chat 3) replaced behind the model's back, and one more row: the count tells
    // the model its indexes are stale.
    model.replace(0, QVariant(pictureRow(9, 300, 799)));
    model.append(QVariant(pictureRow(12, 1, 712)));
    list.applyAvatarPath(799, QStringLiteral("/p/799.jpg"));
    list.applyAvatarPath(712, QStringLiteral("/p/712.jpg"));
    EXPECT_EQ(avatarPathAt(model, list.findChatIndexById(9)), QStringLiteral("/p/799.jpg"));
    EXPECT_EQ(avatarPathAt(model, list.findChatIndexById(12)), QStringLiteral("/p/712.jpg"));
    EXPECT_FALSE(list.isAvatarFileIdUsed(703));

    list.beginBulkLoad();
    list.upsertChatRow(pictureRow(5, 1, 705));
    list.endBulkLoad();
    EXPECT_FALSE(list.isAvatarFileIdUsed(701));
    list.applyAvatarPath(705, QStringLiteral("/p/705.jpg"));
    EXPECT_EQ(avatarPathAt(model, 0), QStringLiteral("/p/705.jpg"));
}

}  // namespace
