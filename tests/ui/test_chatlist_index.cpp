// The chat list's id index: after any mix of merges that move rows, removals, bulk loads
// and changes made to the rows from outside, every look-up agrees with a walk over the rows.
// The same holds for the index of the rows' small pictures, which an arriving picture uses.
#include <gtest/gtest.h>

#include <bb/cascades/datamodel.h>

#include <QRandomGenerator>

#include <algorithm>
#include <vector>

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

// A plain model of the list: each row placed by a walk from the top, before the first row it
// precedes, as the order relation says.
class PlainList {
public:
    // A merge keeps the keys the change lacks.
    void upsert(qint64 id, qint64 order, qint64 lastDate) {
        QVariantMap row = take(id);
        const QVariantMap change = chatRow(id, order, lastDate);
        for (auto it = change.cbegin(); it != change.cend(); ++it) row.insert(it.key(), it.value());
        int at = 0;
        while (at < rows.size() && !chat_row_precedes(row, rows.at(at))) ++at;
        rows.insert(at, row);
    }
    void remove(qint64 id) { take(id); }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const QVariantMap &row : rows) out.append(chat_row_id(row));
        return out;
    }

private:
    QVariantMap take(qint64 id) {
        for (int i = 0; i < rows.size(); ++i)
            if (chat_row_id(rows.at(i)) == id) return rows.takeAt(i);
        return {};
    }

    QList<QVariantMap> rows;
};

QList<qint64> idsOf(const bb::cascades::ArrayDataModel &model) {
    QList<qint64> out;
    for (int i = 0; i < model.size(); ++i) out.append(chat_row_id(model.value(i).toMap()));
    return out;
}

// One change of the list: a chat merged with its order (0: none) and last date (-1: none),
// or a chat's row removed.
struct ListStep {
    qint64 id;
    qint64 order;
    qint64 lastDate;
    bool remove;
};

ListStep put(qint64 id, qint64 order, qint64 lastDate = -1) { return {id, order, lastDate, false}; }
ListStep drop(qint64 id) { return {id, 0, -1, true}; }

struct ListCase {
    const char *name;
    std::vector<ListStep> steps;
};

std::vector<ListCase> listCases() {
    constexpr qint64 kRows = 300;
    std::vector<ListCase> cases;
    ListCase bottom{"filled from the top row down", {}};
    for (qint64 id = 1; id <= kRows; ++id) bottom.steps.push_back(put(id, 100000 - id));
    cases.push_back(bottom);

    ListCase top{"filled from the bottom row up", {}};
    for (qint64 id = 1; id <= kRows; ++id) top.steps.push_back(put(id, id));
    cases.push_back(top);

    // Every row moves past every other without being looked up in between.
    ListCase rotation{"the bottom row moved to the top, again and again", top.steps};
    for (qint64 k = 1; k <= 2 * kRows; ++k) rotation.steps.push_back(put(1 + (k - 1) % kRows, kRows + k));
    cases.push_back(rotation);

    ListCase topDown{"the top row moved to the bottom, again and again", top.steps};
    for (qint64 k = 1; k <= kRows; ++k) topDown.steps.push_back(put(kRows + 1 - k, -k));
    cases.push_back(topDown);

    ListCase scattered{"rows moved up, down and into the middle, some removed and back", top.steps};
    for (qint64 k = 0; k < 4 * kRows; ++k) {
        const qint64 id = 1 + (k * 37) % kRows;
        if (k % 11 == 5)
            scattered.steps.push_back(drop(id));
        else
            scattered.steps.push_back(put(id, 1 + (k * 7919) % 10007));
    }
    cases.push_back(scattered);

    ListCase ends{"rows removed at the top, in the middle and at the bottom", bottom.steps};
    for (qint64 k = 0; k < kRows / 3; ++k) {
        ends.steps.push_back(drop(1 + k));                // the top row
        ends.steps.push_back(drop(kRows - k));            // the bottom row
        ends.steps.push_back(drop(kRows / 2 + k % 7));    // around the middle
        ends.steps.push_back(put(kRows + 1 + k, 50000));  // a newcomer in the middle
    }
    cases.push_back(ends);

    // Rows without an order sit below the ordered ones, newest last message first; a newer
    // message moves them.
    ListCase dated{"rows without an order, placed by their last message", {}};
    for (qint64 id = 1; id <= kRows; ++id) dated.steps.push_back(id % 3 ? put(id, 0, 1000 + id) : put(id, id));
    for (qint64 k = 0; k < 2 * kRows; ++k) {
        const qint64 id = 1 + (k * 53) % kRows;
        dated.steps.push_back(id % 3 ? put(id, 0, 2000 + (k * 31) % 1500) : put(id, 0, 2500 + k));
    }
    cases.push_back(dated);
    return cases;
}

TEST_F(ChatIndexFixture, EveryChatIsFoundAtItsRowAfterFillsMovesAndRemovals) {
    for (const ListCase &c : listCases()) {
        SCOPED_TRACE(c.name);
        list.clearAll();
        PlainList plain;
        qint64 maxId = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const ListStep &s = c.steps[i];
            maxId = std::max(maxId, s.id);
            if (s.remove) {
                list.removeChatById(s.id);
                plain.remove(s.id);
            } else {
                list.upsertChatRow(chatRow(s.id, s.order, s.lastDate));
                plain.upsert(s.id, s.order, s.lastDate);
            }
            // The rows themselves, not the index: the look-ups below come after many moves.
            ASSERT_EQ(idsOf(model), plain.ids()) << "step " << i;
        }
        const QList<qint64> expected = plain.ids();
        for (qint64 id = maxId + 1; id >= 1; --id)
            ASSERT_EQ(list.findChatIndexById(id), expected.indexOf(id)) << "chat " << id;
    }
}

TEST_F(ChatIndexFixture, ARowWhoseOrderWasChangedFromOutsideIsPlacedAroundByAWalk) {
    for (qint64 id = 1; id <= 5; ++id) list.upsertChatRow(chatRow(id, id * 10));  // 5, 4, 3, 2, 1
    // Same row count, same ids: only the order of chat 3 changes, behind the model's back, so
    // the rows are no longer in order.
    model.replace(2, QVariant(chatRow(3, 5)));
    list.upsertChatRow(chatRow(9, 15));
    // Before the first row it precedes, walking from the top: chat 3 (order 5).
    EXPECT_EQ(idsOf(model), (QList<qint64>{5, 4, 9, 3, 2, 1}));
    EXPECT_TRUE(indexAgreesWithRows(9));
}

TEST_F(ChatIndexFixture, AChatOnTwoRowsIsFoundAtItsFirstUntilBothAreGone) {
    for (qint64 id = 1; id <= 4; ++id) list.upsertChatRow(chatRow(id, id * 10));  // 4, 3, 2, 1
    model.append(QVariant(chatRow(3, 1)));                                        // chat 3 twice
    EXPECT_EQ(list.findChatIndexById(3), 1);
    list.removeChatById(3);
    EXPECT_EQ(list.findChatIndexById(3), 3);
    list.upsertChatRow(chatRow(7, 100));  // moves every row down
    EXPECT_EQ(list.findChatIndexById(3), 4);
    list.removeChatById(3);
    EXPECT_EQ(list.findChatIndexById(3), -1);
    EXPECT_EQ(idsOf(model), (QList<qint64>{7, 4, 2, 1}));
    EXPECT_TRUE(indexAgreesWithRows(7));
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
