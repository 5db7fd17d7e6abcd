// What a message row means for drawing, checked without any control: the kind of a row,
// the inline rule, the bubble-less media, the status icon, the reaction chips, the
// comments text and the sender letter.
#include <gtest/gtest.h>

#include <QVariantList>

#include "messages/message_item_provider.h"
#include "messages/message_row_view.h"
#include "ui_kit/message_row_values.h"

namespace {

// Builds a row map from literal pairs, making each Latin-1 key a QString; a later pair with the
// same key replaces the earlier one, as QVariantMap::insert does. The tests give numbers and flags
// as text, so the functions under test must read them from strings.
QVariantMap row(std::initializer_list<std::pair<const char *, QVariant>> values) {
    QVariantMap map;
    for (const auto &v : values) map.insert(QString::fromLatin1(v.first), v.second);
    return map;
}

// --- status icon -----------------------------------------------------------------------

struct StatusCase {
    // One row of the status table. The sending state, ack flag and media type go into the row. The
    // connection state and read mark go into the list state. The id and direction describe the
    // message, and the last field names the icon the row should get.
    const char *name;
    const char *sendingState;
    bool acked;
    const char *mediaType;
    const char *connection;
    qint64 id;
    qint64 readMark;
    bool outgoing;
    const char *icon;  // "" for none
};

class StatusIconTable : public ::testing::TestWithParam<StatusCase> {};

// Each case puts only the fields it sets into a row and list state. The expected icon then shows
// which state takes precedence when several would apply at once.
TEST_P(StatusIconTable, FirstMatchingStateWins) {
    const StatusCase &c = GetParam();
    // Every key is inserted even when its value is empty, so an empty sending state or media type
    // is present as an empty text, not absent.
    QVariantMap r = row({{"id", QString::number(c.id)},
                         {"outgoing", c.outgoing ? "true" : "false"},
                         {"sending_state", c.sendingState},
                         {"send_acked", c.acked ? "true" : "false"},
                         {"media_type", c.mediaType}});
    // Only the connection state and read mark are set; every other list value keeps the
    // MessageListState default.
    MessageListState list;
    list.connectionState = QString::fromLatin1(c.connection);
    list.lastReadOutboxId = c.readMark;
    // Compared as std::string so a mismatch prints both icon names; an empty expected icon means
    // the function returns an empty string.
    EXPECT_EQ(message_status_icon(r, list).toStdString(), c.icon) << c.name;
}

// Traced from the table: "failed" gives the failed icon even when acked, offline and a photo. A
// pending row waiting for network gets the ping icon even when acked, and an acked one gets the
// sent icon on "ready" or "connecting". Unacked pending photos get the sending icon and text rows
// the pending one. A sent row with id 5 is read at marks 5 or 8 and delivered at 4 or 0. Ids 0 and
// -7 stay delivered at mark 9, and an unknown state "weird" is drawn as sent.
INSTANTIATE_TEST_SUITE_P(
    States, StatusIconTable,
    ::testing::Values(
        StatusCase{"incoming has none", "", false, "", "ready", 5, 9, false, ""},
        StatusCase{"failed beats everything", "failed", true, "photo", "waiting_for_network", 5, 9, true,
                   "ii_bbm_out_failed.png"},
        StatusCase{"pending offline", "pending", true, "", "waiting_for_network", 5, 0, true, "ii_bbm_ping.png"},
        StatusCase{"pending acked", "pending", true, "", "ready", 5, 0, true, "ii_bbm_out_sent.png"},
        StatusCase{"pending acked while connecting", "pending", true, "", "connecting", 5, 0, true,
                   "ii_bbm_out_sent.png"},
        StatusCase{"pending photo", "pending", false, "photo", "ready", 5, 0, true, "ii_bbm_out_sending.png"},
        StatusCase{"pending text", "pending", false, "", "unknown", 5, 0, true, "ii_bbm_out_pending.png"},
        StatusCase{"sent, read mark equal", "", false, "", "ready", 5, 5, true, "ii_bbm_out_read.png"},
        StatusCase{"sent, read mark above", "", false, "", "ready", 5, 8, true, "ii_bbm_out_read.png"},
        StatusCase{"sent, read mark below", "", false, "", "ready", 5, 4, true, "ii_bbm_out_delivered.png"},
        StatusCase{"sent, no read mark", "", false, "", "ready", 5, 0, true, "ii_bbm_out_delivered.png"},
        StatusCase{"sent without id", "", false, "", "ready", 0, 9, true, "ii_bbm_out_delivered.png"},
        StatusCase{"negative id", "", false, "", "ready", -7, 9, true, "ii_bbm_out_delivered.png"},
        StatusCase{"unknown state reads as sent", "weird", false, "", "ready", 5, 5, true, "ii_bbm_out_read.png"}));

// --- inline rule -------------------------------------------------------------------------

struct InlineCase {
    // The text to test and whether it should sit on the inline line.
    const char *name;
    QString text;
    bool inlineRow;
};

class InlineRule : public ::testing::TestWithParam<InlineCase> {};

// Checks the rule on its own and again through derive_message_row, so the view cannot use a
// different limit than message_text_is_inline.
TEST_P(InlineRule, ShortSingleLineTextsSitOnOneLine) {
    const InlineCase &c = GetParam();
    EXPECT_EQ(message_text_is_inline(c.text), c.inlineRow) << c.name;
    const MessageRowView v = derive_message_row(row({{"id", "1"}, {"text", c.text}}));
    EXPECT_EQ(v.inlineRow, c.inlineRow) << c.name;
}

// The limit is 42 UTF-16 units: 42 letters are inline and 43 are not. A line feed or carriage
// return makes even a three-unit text not inline, and a null text counts as inline.
INSTANTIATE_TEST_SUITE_P(
    Lengths, InlineRule,
    ::testing::Values(InlineCase{"empty", QString(), true}, InlineCase{"42 units", QString(42, QLatin1Char('a')), true},
                      InlineCase{"43 units", QString(43, QLatin1Char('a')), false},
                      InlineCase{"line feed", QStringLiteral("a\nb"), false},
                      InlineCase{"carriage return", QStringLiteral("a\rb"), false},
                      // 21 emoji outside the basic plane are 42 UTF-16 units; one more is 44.
                      InlineCase{"21 astral emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(21), true},
                      InlineCase{"22 astral emoji", QString::fromUtf8("\xF0\x9F\x98\x80").repeated(22), false}));

// A row with a media type and a file id is never inline, however short its text.
TEST(InlineRule, MediaRowsNeverUseTheInlineLine) {
    const MessageRowView v =
        derive_message_row(row({{"id", "1"}, {"text", "hi"}, {"media_type", "voice"}, {"media_file_id", "3"}}));
    EXPECT_FALSE(v.inlineRow);
    // Without a file id the media type alone makes no media row.
    EXPECT_TRUE(derive_message_row(row({{"text", "hi"}, {"media_type", "voice"}})).inlineRow);
}

// --- media classification and bubble-less media -----------------------------------------------

struct KindCase {
    // The input row, the text the view should show, whether a media box is drawn and whether the
    // bubble is dropped.
    const char *name;
    QVariantMap row;
    QString text;
    bool mediaBox;
    bool bubbleOff;
};

class MediaKinds : public ::testing::TestWithParam<KindCase> {};

// Checks that a caption which only repeats the media placeholder is cleared and that the bubble
// goes only for bare media.
TEST_P(MediaKinds, PlaceholderTextsAndBubbles) {
    const KindCase &c = GetParam();
    const MessageRowView v = derive_message_row(c.row);
    EXPECT_EQ(v.text, c.text) << c.name;
    EXPECT_EQ(v.mediaBox, c.mediaBox) << c.name;
    EXPECT_EQ(v.bubbleOff, c.bubbleOff) << c.name;
}

// Traced: "  [Photo] " is trimmed, unbracketed and compared without case, so it is cleared and the
// bare photo drops its bubble. "PHOTO" with a reply is cleared too, but the reply keeps the
// bubble, as does a forward. A video note with a reply and no text still drops it. A file id of
// "0" gives no media box. A file whose text matches its media_name case-insensitively is cleared,
// yet files and voice get no media box. Without a media type, "photo" stays.
INSTANTIATE_TEST_SUITE_P(
    Rows, MediaKinds,
    ::testing::Values(
        KindCase{"photo named photo", row({{"media_type", "photo"}, {"media_file_id", "4"}, {"text", "  [Photo] "}}),
                 "", true, true},
        KindCase{"photo with caption", row({{"media_type", "photo"}, {"media_file_id", "4"}, {"text", "look"}}), "look",
                 true, false},
        KindCase{
            "photo with reply keeps bubble",
            row({{"media_type", "photo"}, {"media_file_id", "4"}, {"text", "PHOTO"}, {"reply_to_message_id", "9"}}), "",
            true, false},
        KindCase{"forwarded photo keeps bubble",
                 row({{"media_type", "photo"}, {"media_file_id", "4"}, {"forwarded", "true"}}), "", true, false},
        KindCase{"video note [video] cleared without a file",
                 row({{"media_type", "video_note"}, {"media_file_id", "0"}, {"text", "[video]"}}), "", false, false},
        KindCase{"video note with reply, no text",
                 row({{"media_type", "video_note"}, {"media_file_id", "5"}, {"reply_to_message_id", "9"}}), "", true,
                 true},
        KindCase{"video note with text", row({{"media_type", "video_note"}, {"media_file_id", "5"}, {"text", "hello"}}),
                 "hello", true, false},
        KindCase{
            "file named as its file",
            row({{"media_type", "file"}, {"media_file_id", "6"}, {"media_name", "Report.PDF"}, {"text", "report.pdf"}}),
            "", false, false},
        KindCase{"voice word", row({{"media_type", "voice"}, {"media_file_id", "7"}, {"text", "Voice"}}), "", false,
                 false},
        KindCase{"text with media word stays", row({{"text", "photo"}}), "photo", false, false}));

// --- reactions ---------------------------------------------------------------------------

QVariantMap reaction(const QString &emoji, const QVariant &count, bool chosen = false) {
    // The count is a QVariant so tests can pass texts, negatives and huge doubles that the parser
    // must reject or clamp.
    return {{"emoji", emoji}, {"count", count}, {"chosen", chosen}};
}

const QString kThumbs = QString::fromUtf8("\xF0\x9F\x91\x8D");
const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4");
const QString kFire = QString::fromUtf8("\xF0\x9F\x94\xA5");

// Runs the entry parser and then the chip builder, writing each chip as its text with "*" added
// when chosen, so one list shows order, text and choice together.
QStringList chip_texts(const QVariant &reactions) {
    QStringList texts;
    for (const MessageReactionChip &chip : message_reaction_chips(message_reaction_entries(reactions)))
        texts << chip.text + (chip.chosen ? QStringLiteral("*") : QString());
    return texts;
}

// Traced: the count-5 entry comes first; of the two count-2 entries the chosen one comes next. A
// chip reads as the emoji, a space and the count.
TEST(ReactionChips, LargerCountThenChosenThenEmoji) {
    const QVariantList list{reaction(kThumbs, 2), reaction(kHeart, 2, true), reaction(kFire, 5)};
    EXPECT_EQ(chip_texts(list), (QStringList{kFire + " 5", kHeart + " 2*", kThumbs + " 2"}));
    // Equal count and choice: the smaller emoji (UTF-16 units) first; count 1 shows the emoji alone.
    EXPECT_EQ(chip_texts(QVariantList{reaction("b", 1), reaction("a", 1)}), (QStringList{"a", "b"}));
}

// How many entries go in, how many chips should come out, and the expected text of the last chip.
struct ChipCountCase {
    int entries;
    int chips;
    QString last;
};

class ReactionChipCount : public ::testing::TestWithParam<ChipCountCase> {};

// At most five emoji chips are drawn; a sixth chip counts the rest. So 6 entries end in "+1", 7 in
// "+2" and 40 in "+35".
TEST_P(ReactionChipCount, FiveEmojiChipsAndAPlusChip) {
    const ChipCountCase &c = GetParam();
    QVariantList list;
    // Counts fall from 100 (A) one per entry, so the sort keeps input order; with five entries the
    // last is E with 100 - 4 = 96.
    for (int i = 0; i < c.entries; ++i) list << reaction(QString(QChar('A' + i)), 100 - i);
    const QStringList texts = chip_texts(list);
    ASSERT_EQ(texts.size(), c.chips);
    // Skipped for zero chips, where last() on an empty list must not be called.
    if (c.chips) {
        EXPECT_EQ(texts.last(), c.last);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, ReactionChipCount,
                         ::testing::Values(ChipCountCase{0, 0, ""}, ChipCountCase{5, 5, "E 96"},
                                           ChipCountCase{6, 6, "+1"}, ChipCountCase{7, 6, "+2"},
                                           ChipCountCase{40, 6, "+35"}));

// A null variant, a JSON text and a single map not inside a list all give no chips. From the mixed
// list, non-maps, the empty emoji, counts 0 and -4 and the text "many" are dropped. The 1e30 count
// is clamped to 2147483647 and, being largest, sorts first.
TEST(ReactionChips, MalformedReactionsDrawNothingOrOnlyTheValidOnes) {
    EXPECT_TRUE(chip_texts(QVariant()).isEmpty());
    EXPECT_TRUE(chip_texts(QStringLiteral("[{\"emoji\":\"x\"}]")).isEmpty());  // text, not a list
    EXPECT_TRUE(chip_texts(QVariantMap{{"emoji", "x"}, {"count", 3}}).isEmpty());
    const QVariantList mixed{QStringLiteral("junk"), 42,
                             QVariantList{1, 2},     reaction(QString(), 3),
                             reaction("z", 0),       reaction("y", -4),
                             reaction("w", "many"),  reaction("v", 1e30),
                             reaction("ok", 2)};
    // A huge count is drawn at the largest count a chip holds.
    EXPECT_EQ(chip_texts(mixed), (QStringList{"v 2147483647", "ok 2"}));
}

// The provider's comparator must agree with the chip order: at equal count 3 the chosen entry
// sorts before the unchosen one, and not the other way round.
TEST(ReactionChips, ProviderOrderIsTheSame) {
    const MessageItemProvider::ReactionEntry a{"a", 3, false}, b{"b", 3, true};
    EXPECT_TRUE(MessageItemProvider::ReactionEntryLess(b, a));
    EXPECT_FALSE(MessageItemProvider::ReactionEntryLess(a, b));
}

// --- comments button -------------------------------------------------------------------------

struct CommentsCase {
    // The list's chat type, linked chat id and thread mode, the row's reply_count as text, and the
    // expected button text.
    const char *name;
    const char *chatType;
    qint64 linked;
    bool thread;
    const char *replies;
    const char *text;
};

class CommentsRow : public ::testing::TestWithParam<CommentsCase> {};

// Only reply_count is put in the row, so everything else the text depends on comes from the list
// state.
TEST_P(CommentsRow, ChannelPostsOutsideThreads) {
    const CommentsCase &c = GetParam();
    MessageListState list;
    list.chatType = QString::fromLatin1(c.chatType);
    list.linkedChatId = c.linked;
    list.threadMode = c.thread;
    EXPECT_EQ(message_comments_text(row({{"reply_count", c.replies}}), list).toStdString(), c.text) << c.name;
}

// Traced: a channel without a link shows nothing at 0 replies but "1 comments" at one. With a
// link, 0 shows "Leave a comment" and 12 shows "12 comments"; "x" reads as no replies. Thread mode
// or a supergroup shows nothing even with a link and replies.
INSTANTIATE_TEST_SUITE_P(
    Posts, CommentsRow,
    ::testing::Values(CommentsCase{"no link, no replies", "channel", 0, false, "0", ""},
                      CommentsCase{"one reply", "channel", 0, false, "1", "1 comments"},
                      CommentsCase{"linked, none yet", "channel", 77, false, "0", "Leave a comment"},
                      CommentsCase{"linked with replies", "channel", 77, false, "12", "12 comments"},
                      CommentsCase{"inside a thread", "channel", 77, true, "12", ""},
                      CommentsCase{"group", "supergroup", 77, false, "3", ""},
                      CommentsCase{"broken count", "channel", 77, false, "x", "Leave a comment"}));

// --- sender letter -----------------------------------------------------------------------------

TEST(SenderLetter, FirstGraphemeInUpperCase) {
    // Leading spaces are skipped and the letter upper-cased; an empty or all-blank name gives "?".
    EXPECT_EQ(message_sender_letter(QStringLiteral("  anna ")), QStringLiteral("A"));
    EXPECT_EQ(message_sender_letter(QString()), QStringLiteral("?"));
    EXPECT_EQ(message_sender_letter(QStringLiteral("   ")), QStringLiteral("?"));
    // An emoji outside the basic plane is kept whole, not cut into half a surrogate pair.
    const QString rocket = QString::fromUtf8("\xF0\x9F\x9A\x80");
    EXPECT_EQ(message_sender_letter(rocket + QStringLiteral(" team")), rocket);
    // A letter with a combining mark stays one grapheme.
    EXPECT_EQ(message_sender_letter(QString::fromUtf8("e\xCC\x81mile")), QString::fromUtf8("E\xCC\x81"));
}

// --- list properties ---------------------------------------------------------------------------

TEST(ListState, DefaultsWithoutAListAndWithUnsetProperties) {
    // Without a list object every value is a default: hasList is false and the theme is dark.
    const MessageListState none = read_message_list_state(nullptr);
    EXPECT_FALSE(none.hasList);
    EXPECT_TRUE(none.dark);
    QObject list;
    // An object with none of the properties set still counts as a list, and dark stays the
    // default.
    MessageListState unset = read_message_list_state(&list);
    EXPECT_TRUE(unset.hasList);
    EXPECT_TRUE(unset.dark);
    // The chat type is trimmed and lower-cased on reading, and a read mark that is not a number
    // reads as 0.
    list.setProperty("ui_dark_theme", false);
    list.setProperty("chat_type", QStringLiteral(" Channel "));
    list.setProperty("chat_last_read_outbox_message_id", QStringLiteral("not a number"));
    const MessageListState set = read_message_list_state(&list);
    EXPECT_FALSE(set.dark);
    EXPECT_EQ(set.chatType, QStringLiteral("channel"));
    EXPECT_EQ(set.lastReadOutboxId, 0);
}

// Each setter writes the one value the reader takes back, and no other: a name spelled
// differently by a writer and the reader, or two setters sharing a name, shows here.
struct ListValueCase {
    // A setter call on a list object and a check that the read state holds the value written.
    const char *name;
    void (*write)(QObject *list);
    bool (*reads)(const MessageListState &s);
};

// Each written value differs from what a fresh object reads, like dark written false and selection
// true, so a check holds only when its setter ran.
TEST(ListState, EachSetterReachesItsOwnFieldOnly) {
    const ListValueCase cases[] = {
        {"dark", [](QObject *l) { set_list_dark_theme(l, false); }, [](const MessageListState &s) { return !s.dark; }},
        {"selection", [](QObject *l) { set_list_selection_mode(l, true); },
         [](const MessageListState &s) { return s.selectionMode; }},
        {"read mark", [](QObject *l) { set_list_read_outbox_mark(l, 11); },
         [](const MessageListState &s) { return s.lastReadOutboxId == 11; }},
        {"connection", [](QObject *l) { set_list_connection_state(l, QStringLiteral("waiting_for_network")); },
         [](const MessageListState &s) { return s.connectionState == QLatin1String("waiting_for_network"); }},
        {"chat type", [](QObject *l) { set_list_chat_type(l, QStringLiteral("channel")); },
         [](const MessageListState &s) { return s.chatType == QLatin1String("channel"); }},
        {"linked chat", [](QObject *l) { set_list_linked_chat_id(l, 12); },
         [](const MessageListState &s) { return s.linkedChatId == 12; }},
        {"thread mode", [](QObject *l) { set_list_thread_mode(l, true); },
         [](const MessageListState &s) { return s.threadMode; }},
        {"pending file", [](QObject *l) { set_list_file_pending_file_id(l, 13); },
         [](const MessageListState &s) { return s.filePendingFileId == 13; }},
        {"pending downloaded", [](QObject *l) { set_list_file_pending_downloaded(l, 14); },
         [](const MessageListState &s) { return s.filePendingDownloaded == 14; }},
        {"pending total", [](QObject *l) { set_list_file_pending_total(l, 15); },
         [](const MessageListState &s) { return s.filePendingTotal == 15; }},
        {"voice pending", [](QObject *l) { set_list_voice_pending_file_id(l, 16); },
         [](const MessageListState &s) { return s.voicePendingFileId == 16; }},
        {"voice playing", [](QObject *l) { set_list_voice_playing_file_id(l, 17); },
         [](const MessageListState &s) { return s.voicePlayingFileId == 17; }},
        {"voice position", [](QObject *l) { set_list_voice_play_pos_ms(l, 18); },
         [](const MessageListState &s) { return s.voicePlayPosMs == 18; }},
        {"voice duration", [](QObject *l) { set_list_voice_play_dur_ms(l, 19); },
         [](const MessageListState &s) { return s.voicePlayDurMs == 19; }},
        {"voice state", [](QObject *l) { set_list_voice_media_state(l, 2); },
         [](const MessageListState &s) { return s.voiceMediaState == 2; }},
        {"video note playing", [](QObject *l) { set_list_video_note_playing_file_id(l, 20); },
         [](const MessageListState &s) { return s.videoNotePlayingFileId == 20; }},
        {"video note position", [](QObject *l) { set_list_video_note_play_pos_ms(l, 21); },
         [](const MessageListState &s) { return s.videoNotePlayPosMs == 21; }},
        {"video note duration", [](QObject *l) { set_list_video_note_play_dur_ms(l, 22); },
         [](const MessageListState &s) { return s.videoNotePlayDurMs == 22; }},
        {"video note state", [](QObject *l) { set_list_video_note_media_state(l, 3); },
         [](const MessageListState &s) { return s.videoNoteMediaState == 3; }},
    };
    // A fresh QObject per case keeps one write from leaking into the next. Cases are matched by
    // address, so only the written case's check may pass.
    for (const ListValueCase &written : cases) {
        QObject list;
        written.write(&list);
        const MessageListState s = read_message_list_state(&list);
        for (const ListValueCase &c : cases) EXPECT_EQ(c.reads(s), &c == &written) << written.name << " -> " << c.name;
    }
}

TEST(ListState, StartValuesAndWritesWithoutAList) {
    QObject list;
    // The start values with dark set to false: no selection, read mark 0, connection "unknown",
    // both media states 4 and no pending or playing file ids.
    set_message_list_start_values(&list, false);
    const MessageListState s = read_message_list_state(&list);
    EXPECT_FALSE(s.dark);
    EXPECT_FALSE(s.selectionMode);
    EXPECT_EQ(s.lastReadOutboxId, 0);
    EXPECT_EQ(s.connectionState, QStringLiteral("unknown"));
    EXPECT_EQ(s.voiceMediaState, 4);  // stopped
    EXPECT_EQ(s.videoNoteMediaState, 4);
    EXPECT_EQ(s.voicePlayingFileId, 0);
    EXPECT_EQ(s.filePendingFileId, 0);
    // The player's message id is set even though no row is drawn from it.
    EXPECT_TRUE(list.property(listvalue::kVideoNotePlayingMessageId).isValid());
    // Both calls take a null list, and the test passes only if they return normally.
    set_message_list_start_values(nullptr, true);
    set_list_voice_playing_file_id(nullptr, 5);
}

// --- row values ---------------------------------------------------------------------------------

// What a binder writes on a control is what the touch handler reads back, and a setter touches
// no other value.
struct RowValueCase {
    // A setter call on a control and a check that its getter gives the value written back.
    const char *name;
    void (*write)(QObject *control);
    bool (*reads)(const QObject *control);
};

// Each value written differs from what a bare control reads back, nonzero ids, non-empty texts and
// true flags, so only the written getter matches.
TEST(RowValues, EachSetterReachesItsOwnGetterOnly) {
    const RowValueCase cases[] = {
        {"message", [](QObject *o) { set_row_message_id(o, 31); },
         [](const QObject *o) { return row_message_id(o) == 31; }},
        {"reply to", [](QObject *o) { set_row_reply_to_message_id(o, 32); },
         [](const QObject *o) { return row_reply_to_message_id(o) == 32; }},
        {"sender", [](QObject *o) { set_row_sender_user_id(o, 33); },
         [](const QObject *o) { return row_sender_user_id(o) == 33; }},
        {"sender name", [](QObject *o) { set_row_sender_name(o, QStringLiteral("Ann")); },
         [](const QObject *o) { return row_sender_name(o) == QLatin1String("Ann"); }},
        {"sender avatar", [](QObject *o) { set_row_sender_avatar_path(o, QStringLiteral("/a.png")); },
         [](const QObject *o) { return row_sender_avatar_path(o) == QLatin1String("/a.png"); }},
        {"sender photo", [](QObject *o) { set_row_sender_photo_small_id(o, 34); },
         [](const QObject *o) { return row_sender_photo_small_id(o) == 34; }},
        {"media type", [](QObject *o) { set_row_media_type(o, QStringLiteral("video_note")); },
         [](const QObject *o) { return row_media_type(o) == QLatin1String("video_note"); }},
        {"media file", [](QObject *o) { set_row_media_file_id(o, 35); },
         [](const QObject *o) { return row_media_file_id(o) == 35; }},
        {"media name", [](QObject *o) { set_row_media_name(o, QStringLiteral("f.pdf")); },
         [](const QObject *o) { return row_media_name(o) == QLatin1String("f.pdf"); }},
        {"media path", [](QObject *o) { set_row_media_path(o, QStringLiteral("/f.pdf")); },
         [](const QObject *o) { return row_media_path(o) == QLatin1String("/f.pdf"); }},
        {"media width", [](QObject *o) { set_row_media_w(o, 36); },
         [](const QObject *o) { return row_media_w(o) == 36; }},
        {"media height", [](QObject *o) { set_row_media_h(o, 37); },
         [](const QObject *o) { return row_media_h(o) == 37; }},
        {"has media", [](QObject *o) { set_row_has_media(o, true); },
         [](const QObject *o) { return row_has_media(o); }},
        {"has voice", [](QObject *o) { set_row_has_voice(o, true); },
         [](const QObject *o) { return row_has_voice(o); }},
        {"has file", [](QObject *o) { set_row_has_file(o, true); }, [](const QObject *o) { return row_has_file(o); }},
        {"has links", [](QObject *o) { set_row_has_links(o, true); },
         [](const QObject *o) { return row_has_links(o); }},
    };
    // A fresh control per case; the inner loop expects only the written case's getter to match,
    // comparing cases by address.
    for (const RowValueCase &written : cases) {
        QObject control;
        written.write(&control);
        for (const RowValueCase &c : cases)
            EXPECT_EQ(c.reads(&control), &c == &written) << written.name << " -> " << c.name;
    }
}

}  // namespace
