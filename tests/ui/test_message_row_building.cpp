// The one row of a message: a history "message" and a live "message_new" carry the same
// members and must make the same row, down to the thumbnail a row shows or waits for.
#include "history_test_support.h"
#include "ui_kit/download_queue.h"
#include "ui_kit/file_transfers.h"

#include <QFile>
#include <QJsonObject>

using namespace history_test;

namespace {

enum class Arrival { HistoryPage, LiveMessage };

const char *arrivalName(Arrival a) { return a == Arrival::HistoryPage ? "message" : "message_new"; }
void PrintTo(Arrival a, std::ostream *os) { *os << arrivalName(a); }

// Keys the list's sender grouping adds to every row; they are not the event's members.
const QStringList kGroupingKeys{rowkey::senderIndent, rowkey::senderShow, rowkey::senderAvatarPath};

// Stands for the path of a downloaded file that is still on disk.
const QString kOnDisk = QStringLiteral("<on disk>");

constexpr qint64 kNewId = 50;
constexpr qint64 kFileOnDisk = 501;
constexpr qint64 kFileGone = 502;

QString json(const QVariantMap &map) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

struct RowCase {
    const char *name;
    QVariantMap members;   // on top of a plain incoming text message
    QVariantMap expected;  // on top of the plain message's row; an invalid value: the key is absent
};
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

const QVariantList kFire{QVariantMap{{"emoji", "🔥"}, {"count", 3}, {"chosen", true}}};

const RowCase kRowCases[] = {
    {"plain text", {}, {}},
    {"own message being sent",
     {{"outgoing", true}, {"sending_state", "pending"}},
     {{"outgoing", "true"}, {"sending_state", "pending"}}},
    {"date 0 is no date", {{"date", 0}}, {{"date", QVariant()}}},
    {"sender",
     {{"sender_user_id", 7}, {"sender_name", "Ann"}, {"sender_photo_small_id", 401}},
     {{"sender_user_id", "7"}, {"sender_name", "Ann"}, {"sender_photo_small_id", "401"}}},
    {"thread, comments and forward",
     {{"message_thread_id", 12}, {"reply_count", 3}, {"forwarded", true}},
     {{"message_thread_id", "12"}, {"reply_count", "3"}, {"forwarded", "true"}}},
    {"counts below 1 are left out",
     {{"message_thread_id", 0}, {"reply_count", 0}, {"reply_to_message_id", 0}, {"media_size", 0}},
     {}},
    {"reply to a message not loaded", {{"reply_to_message_id", 999}}, {{"reply_to_message_id", "999"}}},
    {"photo not downloaded",
     {{"content_type", "messagePhoto"},
      {"media_type", "photo"},
      {"media_name", "cat.jpg"},
      {"media_size", 2048},
      {"media_file_id", 301},
      {"media_w", 800},
      {"media_h", 600}},
     {{"content_type", "messagePhoto"},
      {"media_type", "photo"},
      {"media_name", "cat.jpg"},
      {"media_size", "2048"},
      {"media_file_id", "301"},
      {"media_w", "800"},
      {"media_h", "600"}}},
    {"downloaded file",
     {{"media_type", "document"}, {"media_file_id", kFileOnDisk}},
     {{"media_type", "document"}, {"media_file_id", "501"}, {"media_path", kOnDisk}}},
    {"video with its thumbnail on disk",
     {{"media_type", "video"}, {"media_file_id", 303}, {"media_thumb_file_id", kFileOnDisk}, {"media_duration", 12}},
     {{"media_type", "video"},
      {"media_file_id", "303"},
      {"media_thumb_file_id", "501"},
      {"media_thumb_path", kOnDisk},
      {"media_duration", "12"}}},
    {"thumbnail whose file is gone",
     {{"media_type", "video"}, {"media_thumb_file_id", kFileGone}},
     {{"media_type", "video"}, {"media_thumb_file_id", "502"}}},
    {"reactions", {{"reactions", kFire}}, {{"reactions", kFire}}},
};

class MessageRowBuilding : public HistoryFixture {
protected:
    void SetUp() override {
        firstPage(1, 1, 3);
        onDisk = dir.filePath("file.jpg");
        QFile(onDisk).open(QIODevice::WriteOnly);
        const QString gone = dir.filePath("gone.jpg");
        QFile(gone).open(QIODevice::WriteOnly);
        context.files().handleFile(QVariantMap{{"id", kFileOnDisk}, {"path", onDisk}});
        context.files().handleFile(QVariantMap{{"id", kFileGone}, {"path", gone}});
        QFile::remove(gone);
    }

    // A plain incoming text message of the open chat with the members on top, as either event.
    static QVariantMap event(Arrival arrival, const QVariantMap &members) {
        QVariantMap e{{"chat_id", kChat},   {"id", kNewId},    {"outgoing", false},
                      {"date", 1700000000}, {"text", "hello"}, {"content_type", "messageText"}};
        if (arrival == Arrival::HistoryPage) {
            e.insert("type", "message");
            e.insert("gen", 1);
        } else {
            e.insert("type", "message_new");
        }
        for (auto it = members.constBegin(); it != members.constEnd(); ++it) e.insert(it.key(), it.value());
        return e;
    }
    void deliver(Arrival arrival, const QVariantMap &members) {
        const QVariantMap e = event(arrival, members);
        if (arrival == Arrival::HistoryPage)
            history->paging().handleMessage(e);
        else
            history->rowUpdates().handleMessageNew(e);
    }
    // The row of the new message without the grouping keys.
    QVariantMap builtRow() const {
        QVariantMap r = row(kNewId);
        for (const QString &key : kGroupingKeys) r.remove(key);
        return r;
    }

    QTemporaryDir dir;
    QString onDisk;
};

class RowFromEitherEvent : public MessageRowBuilding,
                           public ::testing::WithParamInterface<std::tuple<Arrival, RowCase>> {};

TEST_P(RowFromEitherEvent, TakesTheMembersOfTheMessage) {
    const Arrival arrival = std::get<0>(GetParam());
    const RowCase &c = std::get<1>(GetParam());
    deliver(arrival, c.members);

    QVariantMap expected{{"id", "50"},
                         {"outgoing", "false"},
                         {"date", "1700000000"},
                         {"text", "hello"},
                         {"content_type", "messageText"}};
    for (auto it = c.expected.constBegin(); it != c.expected.constEnd(); ++it) {
        if (!it.value().isValid())
            expected.remove(it.key());
        else
            expected.insert(it.key(), it.value() == kOnDisk ? QVariant(onDisk) : it.value());
    }
    // As JSON: a failure shows both rows, and a number where a text belongs still differs.
    EXPECT_EQ(json(builtRow()), json(expected)) << arrivalName(arrival);
}

std::string arrivalLabel(Arrival a) { return a == Arrival::HistoryPage ? "History" : "Live"; }

INSTANTIATE_TEST_SUITE_P(BothEvents, RowFromEitherEvent,
                         ::testing::Combine(::testing::Values(Arrival::HistoryPage, Arrival::LiveMessage),
                                            ::testing::ValuesIn(kRowCases)),
                         [](const ::testing::TestParamInfo<RowFromEitherEvent::ParamType> &info) {
                             return arrivalLabel(std::get<0>(info.param)) + "_" + std::to_string(info.index);
                         });

class ThumbnailOfEitherEvent : public MessageRowBuilding, public ::testing::WithParamInterface<Arrival> {};

// A cached thumbnail whose file was removed (the files cache was emptied, say) is not handed to
// the row, and is forgotten so that the row's drawing asks for it again; a video message,
// which is nothing but its round picture, has it asked for ahead of every other download.
TEST_P(ThumbnailOfEitherEvent, AVanishedVideoMessageThumbnailIsAskedForFirst) {
    FileTransfers &files = context.files();
    files.wantMedia(777);
    deliver(GetParam(), {{"media_type", "video_note"}, {"media_file_id", 304}, {"media_thumb_file_id", kFileGone}});
    EXPECT_FALSE(row(kNewId).contains(rowkey::mediaThumbPath));
    EXPECT_EQ(files.mediaPath(kFileGone), QString()) << "the vanished file is forgotten";
    EXPECT_EQ(files.mediaQueue().waiting(), (QList<qint64>{kFileGone, 777}));
}

TEST_P(ThumbnailOfEitherEvent, AVideoMessageThumbnailOnDiskIsShownAndNotAskedFor) {
    FileTransfers &files = context.files();
    deliver(GetParam(), {{"media_type", "video_note"}, {"media_file_id", 304}, {"media_thumb_file_id", kFileOnDisk}});
    EXPECT_EQ(rowText(row(kNewId), rowkey::mediaThumbPath), onDisk);
    EXPECT_FALSE(files.isMediaQueued(kFileOnDisk));
}

// Other thumbnails wait for their row to be drawn: a burst of rows does not fill the queue.
TEST_P(ThumbnailOfEitherEvent, OtherThumbnailsAreNotQueuedByTheRow) {
    FileTransfers &files = context.files();
    deliver(GetParam(), {{"media_type", "video"}, {"media_file_id", 304}, {"media_thumb_file_id", 305}});
    EXPECT_FALSE(files.isMediaQueued(305));
    EXPECT_EQ(rowText(row(kNewId), rowkey::mediaThumbFileId), QStringLiteral("305"));
}

INSTANTIATE_TEST_SUITE_P(BothEvents, ThumbnailOfEitherEvent,
                         ::testing::Values(Arrival::HistoryPage, Arrival::LiveMessage),
                         [](const ::testing::TestParamInfo<Arrival> &info) { return arrivalLabel(info.param); });

}  // namespace
