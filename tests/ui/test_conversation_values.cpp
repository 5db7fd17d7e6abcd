// The conversation's rules that need no controller: the status text of a user, the chat
// header's subtitle, the read-mark rules over the message rows, the chat page's sizes and the
// jump button's disc.
#include "conversation/chat_screen_metrics.h"
#include "conversation/chat_subtitle.h"
#include "conversation/jump_button_backing.h"
#include "conversation/read_marks.h"
#include "ui_kit/user_status_text.h"

#include <bb/cascades/datamodel.h>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tests run with TZ=UTC: local time is UTC, so the expected texts are fixed.
const QDateTime kNow = QDateTime::fromString(QStringLiteral("2026-03-10T15:30:00"), Qt::ISODate);
// Turns an ISO date-time into seconds since the epoch, the unit the status formatter's wasOnline
// argument takes.
qint64 epoch(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// One row of the status table: the status word as given, the last-online moment in seconds, and
// the text expected for it at kNow.
struct StatusCase {
    const char *word;
    qint64 wasOnline;
    const char *text;
};

// The rows expect the word to be trimmed and lower-cased before it is matched. A moment on kNow's
// own day shows only its hour and minute; even midnight counts. 23:59 on the day before already
// carries a date. Zero or negative seconds give plain "offline", and an unknown or empty word
// gives an empty text.
TEST(UserStatusText, WordsAndLastSeenTimes) {
    const StatusCase cases[] = {
        {"online", 0, "online"},
        {"  ONLINE ", 0, "online"},
        {"recently", 0, "last seen recently"},
        {"last_week", 0, "last seen within a week"},
        {"last_month", 0, "last seen within a month"},
        {"empty", 0, "last seen long ago"},
        {"offline", epoch("2026-03-10T09:05:00"), "last seen at 09:05"},
        {"offline", epoch("2026-03-10T00:00:00"), "last seen at 00:00"},
        {"offline", epoch("2026-03-09T23:59:00"), "last seen 2026-03-09 23:59"},
        {"offline", epoch("2025-12-31T08:00:00"), "last seen 2025-12-31 08:00"},
        {"offline", 0, "offline"},
        {"offline", -5, "offline"},
        // Read as an unsigned 32-bit count: 2^32 + t is the moment t.
        {"offline", epoch("2026-03-10T09:05:00") + (qint64(1) << 32), "last seen at 09:05"},
        {"bot", 0, ""},
        {"", 0, ""},
        {"online_now", 0, ""},
    };
    for (const StatusCase &c : cases)
        EXPECT_EQ(format_user_status_text(QString::fromLatin1(c.word), c.wasOnline, kNow), QString::fromUtf8(c.text))
            << c.word << " " << c.wasOnline;
}

struct SubtitleCase {
    const char *type;
    QVariantMap info;
    const char *text;
};

// User 7 alone has a known status. A private or secret chat shows its peer's text, whether the
// peer id is a number or a string. An unknown peer or a missing id gives an empty text.
TEST(ChatHeaderSubtitle, ByChatType) {
    const QHash<qint64, QString> statuses{{7, QStringLiteral("last seen recently")}};
    const SubtitleCase cases[] = {
        {"private", {{"peer_user_id", 7}}, "last seen recently"},
        {"secret", {{"peer_user_id", "7"}}, "last seen recently"},
        {"private", {{"peer_user_id", 8}}, ""},
        {"private", {}, ""},
        {"basic_group", {{"member_count", 12}, {"online_count", 0}}, "12 members"},
        {"supergroup", {{"member_count", 12}, {"online_count", 3}}, "12 members, 3 online"},
        {"supergroup", {{"member_count", 0}, {"online_count", 3}}, ""},
        {"supergroup", {{"member_count", 1}, {"online_count", -2}}, "1 members"},
        {"channel", {{"member_count", 4000}, {"online_count", 30}}, "4000 subscribers"},
        {"channel", {}, ""},
        {"", {{"member_count", 5}}, ""},
        // A group's member count says nothing about a private chat.
        {"private", {{"member_count", 5}}, ""},
    };
    // For groups the rows expect "N members", with ", K online" only when K is above zero; zero
    // members gives nothing. Channels say "subscribers" and never show an online count.
    for (const SubtitleCase &c : cases)
        EXPECT_EQ(chat_header_subtitle(QString::fromLatin1(c.type), c.info, statuses), QString::fromUtf8(c.text))
            << c.type;
}

// Builds a message row with both id and outgoing stored as strings, so the read-mark functions
// must convert them.
QVariantMap message(qint64 id, bool outgoing) {
    return {{"id", QString::number(id)}, {"outgoing", outgoing ? "true" : "false"}};
}

// Rows are given oldest first; expected is 0 when no incoming row has a positive id.
struct ReadCase {
    const char *name;
    std::vector<std::pair<qint64, bool>> rows;  // id, outgoing; oldest first
    qint64 expected;
};

TEST(ReadMarks, NewestIncomingMessage) {
    const ReadCase cases[] = {
        {"newest incoming", {{1, false}, {2, false}, {3, false}}, 3},
        {"own messages at the end are passed over", {{1, false}, {2, true}, {3, true}}, 1},
        {"rows without an id are passed over", {{4, false}, {0, false}, {-1, false}}, 4},
        {"only own messages", {{1, true}, {2, true}}, 0},
        {"no rows", {}, 0},
    };
    // A fresh model per case, so no case sees another's rows.
    for (const ReadCase &c : cases) {
        bb::cascades::ArrayDataModel rows;
        for (const auto &[id, outgoing] : c.rows) rows.append(message(id, outgoing));
        EXPECT_EQ(newest_incoming_message_id(rows), c.expected) << c.name;
    }
}

// Outgoing ids 8..16 sit at even indexes and incoming 108..116 at odd indexes. The pending
// outgoing row with id 0 comes last.
TEST(ReadMarks, OutgoingRowsToRedrawWhenTheMarkMoves) {
    bb::cascades::ArrayDataModel rows;
    // Outgoing 8..16 with an incoming message between each pair, and a pending row without id.
    for (qint64 id = 8; id <= 16; ++id) {
        rows.append(message(id, true));
        rows.append(message(100 + id, false));
    }
    rows.append(message(0, true));
    // Maps the returned row indexes back to message ids, so the expectations name messages rather
    // than positions.
    auto ids = [&](const QVector<int> &indexes) {
        std::vector<qint64> out;
        for (int i : indexes) out.push_back(rows.value(i).toMap().value("id").toLongLong());
        return out;
    };
    // Moving the mark forward from 10 to 15 redraws the outgoing rows after 10 up to and including
    // 15. Moving it back from 15 to 5 redraws all nine outgoing rows with an id, 16 included. An
    // unmoved mark redraws none, and the pending row with id 0 never appears.
    EXPECT_EQ(ids(outgoing_rows_to_redraw(rows, 10, 15)), (std::vector<qint64>{11, 12, 13, 14, 15}));
    EXPECT_EQ(ids(outgoing_rows_to_redraw(rows, 15, 5)), (std::vector<qint64>{8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(outgoing_rows_to_redraw(rows, 12, 12).isEmpty());
    EXPECT_EQ(ids(outgoing_rows_to_redraw(rows, 0, 9)), (std::vector<qint64>{8, 9}));
}

// One scale S and the sizes expected from it, compared field by field with the returned metrics.
struct MetricsCase {
    float S;
    float H, PH, J, M, expand, title, subtitle, letter, pinnedFont;
};

// The fonts follow the scale held within 0.35..1.15: title 99 at 1.0 becomes 34.65 at 0.1 and
// 113.85 at 2.0. The pinned font stops at 85 from above. H, PH, J, M and expandSide stop at 72,
// 36, 72, 18 and 20.16 from below, as at 0.5 and 0.1.
TEST(ChatScreenMetrics, SizesFollowTheScaleWithinTheirBounds) {
    const MetricsCase cases[] = {
        {1.0f, 112, 57.2f, 88, 18, 32.032f, 99, 70, 130, 85},
        {0.5f, 72, 36, 72, 18, 20.16f, 49.5f, 35, 65, 42.5f},
        {2.0f, 128.8f, 65.78f, 120, 28, 36.8368f, 113.85f, 80.5f, 149.5f, 85},
        {0.1f, 72, 36, 72, 18, 20.16f, 34.65f, 24.5f, 45.5f, 29.75f},
    };
    // The 0.01 tolerance absorbs float rounding in products such as 32.032 × 1.15.
    for (const MetricsCase &c : cases) {
        const ChatScreenMetrics m = chat_screen_metrics(c.S);
        EXPECT_NEAR(m.H, c.H, 0.01) << c.S;
        EXPECT_NEAR(m.PH, c.PH, 0.01) << c.S;
        EXPECT_NEAR(m.J, c.J, 0.01) << c.S;
        EXPECT_NEAR(m.M, c.M, 0.01) << c.S;
        EXPECT_NEAR(m.expandSide, c.expand, 0.01) << c.S;
        EXPECT_NEAR(m.titleFont, c.title, 0.01) << c.S;
        EXPECT_NEAR(m.subtitleFont, c.subtitle, 0.01) << c.S;
        EXPECT_NEAR(m.letterFont, c.letter, 0.01) << c.S;
        EXPECT_NEAR(m.pinnedFont, c.pinnedFont, 0.01) << c.S;
    }
}

// The disc under the jump button's arrow is opaque from its centre out to its rim, so that no
// message shows through it, and its rim stands apart from a list of the fill's colour; outside
// the disc the square stays clear.
TEST(JumpButtonBacking, AnOpaqueDiscWithARimOnAClearSquare) {
    // A fresh directory, so the later repeat lookup can only find what this test painted.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool dark : {true, false}) {
        for (const int side : {72, 88, 120}) {
            const QString path = jump_button_backing_png_in(dir.path(), side, dark);
            // Converting to ARGB32 gives unpremultiplied pixels that compare directly with the
            // colour constants.
            const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(image.size(), QSize(side, side)) << path.toStdString();
            const JumpButtonBackingColours colours = jump_button_backing_colours(dark);
            // Samples from the centre every 3 pixels along both axes out to 44% of the side. For
            // side 72, c is 36 and d goes up to 30; every sample must equal the fill exactly.
            const int c = side / 2;
            for (int d = 0; d <= int(side * 0.44); d += 3)
                for (const QPoint p : {QPoint(c + d, c), QPoint(c - d, c), QPoint(c, c + d), QPoint(c, c - d)})
                    EXPECT_EQ(image.pixel(p), colours.fill)
                        << side << (dark ? " dark " : " bright ") << p.x() << "," << p.y();
            // The pixel one in from the left edge on the centre row stands for the rim. It must be
            // opaque, with its red within 40 of the rim colour, to allow for edge smoothing.
            const QRgb rim = image.pixel(1, c);
            EXPECT_EQ(qAlpha(rim), 255) << side;
            EXPECT_LE(std::abs(qRed(rim) - qRed(colours.rim)), 40) << side;
            // Rim and fill must differ in their colour bits, alpha ignored.
            EXPECT_NE(colours.rim & 0xFFFFFF, colours.fill & 0xFFFFFF);
            // Every corner lies outside the disc and must be fully transparent.
            for (const QPoint corner :
                 {QPoint(0, 0), QPoint(side - 1, 0), QPoint(0, side - 1), QPoint(side - 1, side - 1)})
                EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << side;
            // Asking again with the same side and theme returns the same path.
            EXPECT_EQ(jump_button_backing_png_in(dir.path(), side, dark), path) << "painted once, found again";
        }
    }
    // A side of zero yields no file and an empty path.
    EXPECT_TRUE(jump_button_backing_png_in(dir.path(), 0, true).isEmpty());
}

}  // namespace
