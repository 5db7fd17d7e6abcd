// Message rows as drawn: rows bound into row items of the real provider offscreen and read
// back through the controls' object names; recycling, touches and taps, the innermost-tap
// rule in a laid-out list, and a picture of a list for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/touchinput.h>
#include <corvid/probe/probe.h>

#include "messages/message_item_controls.h"
#include "messages/message_images.h"
#include "messages/message_item_provider.h"
#include "messages/message_palette.h"
#include "messages/message_ui_helpers.h"
#include "support/case_names.h"
#include "support/peer_pictures.h"
#include "ui_kit/format_text.h"
#include "ui_kit/message_row_values.h"
#include "widget_app_test_support.h"

using namespace bb::cascades;

namespace {

// Every fixture calls this before it makes controls, so the toolkit application and its data
// folder for this test program exist.
Application *app() { return widget_test::ensureCascadesAppWithDataDir("message_items_test"); }

// A picture file of a given size in the test's data folder.
QString picture_file(const QString &name, int w, int h, QColor colour = Qt::darkCyan) {
    // The file is made only if it is missing, so for the rest of the run a name keeps the size and
    // colour of its first call. A test that removes the file gets it made anew on the next call.
    const QString path = QDir(widget_test::testDataDir().path()).filePath(name);
    if (!QFileInfo(path).isFile()) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
    }
    return path;
}

// A minimal text row as the provider reads it. Every value is a string, for example "outgoing":
// "false", and the date is two minutes in the past.
QVariantMap msg(qint64 id, const QString &text, bool outgoing = false) {
    return {{"id", QString::number(id)},
            {"text", text},
            {"outgoing", outgoing ? "true" : "false"},
            {"date", QString::number(QDateTime::currentSecsSinceEpoch() - 120)},
            {"content_type", "messageText"}};
}

// The row is taken by value and the listed keys overwrite it, so with(msg(1, "x"), {{"id", "2"}})
// is the same row with id "2". The row passed in is left as it was.
QVariantMap with(QVariantMap row, std::initializer_list<std::pair<const char *, QVariant>> values) {
    for (const auto &v : values) row.insert(QString::fromLatin1(v.first), v.second);
    return row;
}

// One provider on a list view that is not shown; rows are bound straight into items.
struct Provider {
    // The list view is never put into a scene, so the rows bound here are never laid out. The
    // layout frame is given by hand, so choices that depend on the width see a list 720 x 1280
    // unless the test passes other values.
    explicit Provider(float scale = 1.0f, bool bubbles = true, float width = 720, float height = 1280) {
        app();
        list = new ListView();
        provider = new MessageItemProvider(list, scale, bubbles);
        provider->onMessageListLayoutFrameChanged(QRectF(0, 0, width, height));
        clock = 1000;
        // The provider reads its clock through this lambda on every call. Tests move time by
        // adding to `clock` (it starts at 1000 ms) instead of waiting.
        provider->setClock([this] { return clock; });
    }
    ~Provider() {
        // Items from make() are deleted before the list they were made for.
        qDeleteAll(items);
        delete list;
    }
    VisualNode *make() {
        // Each call makes a fresh item with an empty type and keeps it in `items` for the
        // destructor.
        items.append(provider->createItem(list, QString()));
        return items.last();
    }
    // Binds the row with an empty type and index path, as the list does when it shows or recycles
    // a row.
    void bind(VisualNode *item, const QVariantMap &row) { provider->updateItem(list, item, QString(), {}, row); }
    // Looks the controls up by object name every time, not through the copy the item keeps.
    MessageItemControls controls(VisualNode *item) { return MessageItemControls::findIn(item); }
    ListView *list;
    MessageItemProvider *provider;
    QList<VisualNode *> items;
    qint64 clock;
};

// --- the tree -----------------------------------------------------------------------------

TEST(MessageItemTree, EveryNamedControlExistsWithItsClass) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
// MESSAGE_ITEM_NAMED_CONTROLS expands EXPECT_CONTROL once for each named control, so every named
// member must be found under its name. The six chip slots and their labels are checked in the loop
// below.
#define EXPECT_CONTROL(type, member, name) EXPECT_NE(c.member, nullptr) << name;
    MESSAGE_ITEM_NAMED_CONTROLS(EXPECT_CONTROL)
#undef EXPECT_CONTROL
    for (int i = 0; i < 6; ++i) {
        EXPECT_NE(c.chips[i], nullptr) << i;
        EXPECT_NE(c.chipLabels[i], nullptr) << i;
    }
    // The kept controls are the ones the names find.
    auto *own = qobject_cast<MessageListItem *>(item);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->controls.bubble, c.bubble);
    EXPECT_EQ(own->controls.chipLabels[5], c.chipLabels[5]);
    // Fresh rows show nothing of the attachments.
    for (VisualNode *hidden : {static_cast<VisualNode *>(c.avatar), static_cast<VisualNode *>(c.mediaBox),
                               static_cast<VisualNode *>(c.voiceRow), static_cast<VisualNode *>(c.fileRow),
                               static_cast<VisualNode *>(c.replyBox), static_cast<VisualNode *>(c.reactionsOuter),
                               static_cast<VisualNode *>(c.commentsOuter)})
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
}

struct TreeScaleCase {
    float scale;
    float avatar, status, videoButton, iconBox;
};

class MessageItemTreeScale : public ::testing::TestWithParam<TreeScaleCase> {};

// Each case builds one item at its scale and reads the preferred and limiting sizes. Fonts follow
// 95 x the scale clamped to [0.35, 1], which gives 95 at 1.5 and 33.25 at 0.2.
TEST_P(MessageItemTreeScale, SizesFollowTheClampedScale) {
    const TreeScaleCase &t = GetParam();
    Provider p(t.scale);
    const MessageItemControls c = p.controls(p.make());
    EXPECT_NEAR(c.avatar->preferredWidth(), t.avatar, 1e-3);
    EXPECT_NEAR(c.avatarCol->maxWidth(), t.avatar, 1e-3);
    EXPECT_NEAR(c.status->preferredWidth(), t.status, 1e-3);
    EXPECT_NEAR(c.statusInline->maxHeight(), t.status, 1e-3);
    EXPECT_NEAR(c.videoBtnBox->preferredWidth(), t.videoButton, 1e-3);
    EXPECT_NEAR(c.voiceIconBox->preferredWidth(), t.iconBox, 1e-3);
    // Fonts stop growing at a scale of 1.
    EXPECT_NEAR(c.text->textStyle()->fontSizeValue(), 95 * std::min(std::max(t.scale, 0.35f), 1.0f), 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Scales, MessageItemTreeScale,
                         ::testing::Values(TreeScaleCase{0.2f, 50.4f, 24, 48, 28}, TreeScaleCase{1.0f, 144, 40, 72, 44},
                                           TreeScaleCase{1.5f, 165.6f, 46, 82.8f, 50.6f}));

// --- binding --------------------------------------------------------------------------------

TEST(MessageBinding, InlineAndMultiLineTexts) {
    // A list wide enough for the 42 letters and their time on one line: here the length rule
    // alone decides (widths are InlineRows' matter).
    Provider p(1.0f, true, 1440);
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    // 42 characters still take the inline row, and 43 move the same item to the multi-line block,
    // which shows the text and its own time.
    p.bind(item, msg(1, QString(42, QLatin1Char('x'))));
    EXPECT_TRUE(c.inlineRow->isVisible());
    EXPECT_FALSE(c.multiCol->isVisible());
    EXPECT_EQ(c.textInline->text().size(), 42);
    p.bind(item, msg(1, QString(43, QLatin1Char('x'))));
    EXPECT_FALSE(c.inlineRow->isVisible());
    EXPECT_TRUE(c.multiCol->isVisible());
    EXPECT_TRUE(c.text->isVisible());
    EXPECT_FALSE(c.time->text().isEmpty());
}

TEST(MessageBinding, MarkupInTextsAndNamesIsShownAsTyped) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    // Markup typed into the text, the sender name and the reply preview must reach the labels as
    // plain text. The avatar tile takes the first character "<" of "<i>Eve</i>" as written.
    QVariantMap row =
        with(msg(3, QStringLiteral("<b>bold</b> <img src=x>\nsecond line")), {{"sender_indent", "true"},
                                                                              {"sender_show", "true"},
                                                                              {"sender_user_id", "8"},
                                                                              {"sender_name", "<i>Eve</i>"},
                                                                              {"reply_to_message_id", "2"},
                                                                              {"reply_preview", "<a href='x'>y</a>"}});
    p.bind(item, row);
    EXPECT_EQ(c.text->textFormat(), TextFormat::Plain);
    EXPECT_EQ(c.text->text(), row.value("text").toString());
    EXPECT_EQ(c.senderIn->textFormat(), TextFormat::Plain);
    EXPECT_EQ(c.senderIn->text(), QStringLiteral("<i>Eve</i>"));
    EXPECT_EQ(c.avatarLetter->textFormat(), TextFormat::Plain);
    EXPECT_EQ(c.avatarLetter->text(), QStringLiteral("<"));
    EXPECT_EQ(c.replyLabel->textFormat(), TextFormat::Plain);
    // With a link the text becomes rich text in which only the link is markup.
    p.bind(item, msg(3, QStringLiteral("<b>see</b> https://example.org/a?b=1 now\nok")));
    EXPECT_EQ(c.text->textFormat(), TextFormat::Html);
    EXPECT_TRUE(c.text->text().contains(QStringLiteral("&lt;b&gt;see&lt;/b&gt;")));
    EXPECT_TRUE(c.text->text().contains(QStringLiteral("<a href=")));
    EXPECT_TRUE(c.bubble->property("has_links").toBool());
}

// Which of the four status images should show for the row, and the file name the source of every
// shown image must end with.
struct StatusPlacementCase {
    const char *name;
    QVariantMap row;
    bool inlineIcon, multiIcon, voiceIcon, fileIcon;
    const char *icon;
};

class StatusPlacement : public ::testing::TestWithParam<StatusPlacementCase> {};

TEST_P(StatusPlacement, OneIconWhereTheRowShowsItsTime) {
    const StatusPlacementCase &t = GetParam();
    Provider p;
    // The provider reads these from the list's dynamic properties. With 50 as the last read
    // outgoing id, outgoing row 10 counts as read (10 ≤ 50) and row 60 only as delivered.
    p.list->setProperty("chat_last_read_outbox_message_id", 50);
    p.list->setProperty("td_connection_state", QStringLiteral("ready"));
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    p.bind(item, t.row);
    // Each gap shows together with its icon. The message_id property carries the row's id even on
    // the incoming row, where no icon shows.
    EXPECT_EQ(c.statusInline->isVisible(), t.inlineIcon) << t.name;
    EXPECT_EQ(c.statusInlineGap->isVisible(), t.inlineIcon) << t.name;
    EXPECT_EQ(c.status->isVisible(), t.multiIcon) << t.name;
    EXPECT_EQ(c.statusVoice->isVisible(), t.voiceIcon) << t.name;
    EXPECT_EQ(c.statusFile->isVisible(), t.fileIcon) << t.name;
    EXPECT_EQ(c.statusFileGap->isVisible(), t.fileIcon) << t.name;
    for (ImageView *image : {c.statusInline, c.status, c.statusVoice, c.statusFile})
        if (image->isVisible()) {
            EXPECT_TRUE(image->imageSource().toLocalFile().endsWith(QString::fromLatin1(t.icon))) << t.name;
        }
    EXPECT_EQ(c.statusInline->property("message_id").toLongLong(), t.row.value("id").toLongLong()) << t.name;
}

// For text rows both the inline and the multi-line icon are set visible, and which one is seen
// follows which block the row shows. Voice and file rows use their own icon, and a failed send
// shows the failed image.
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusPlacement,
    ::testing::Values(
        StatusPlacementCase{"incoming", msg(10, "hi"), false, false, false, false, ""},
        StatusPlacementCase{"outgoing read", msg(10, "hi", true), true, true, false, false, "ii_bbm_out_read.png"},
        StatusPlacementCase{"outgoing unread", msg(60, "hi", true), true, true, false, false,
                            "ii_bbm_out_delivered.png"},
        StatusPlacementCase{"outgoing voice",
                            with(msg(10, "", true), {{"media_type", "voice"}, {"media_file_id", "4"}}), false, false,
                            true, false, "ii_bbm_out_read.png"},
        StatusPlacementCase{
            "outgoing failed file",
            with(msg(10, "", true), {{"media_type", "file"}, {"media_file_id", "4"}, {"sending_state", "failed"}}),
            false, false, false, true, "ii_bbm_out_failed.png"}));

// The test expects chips sorted by count, highest first: fire (5) takes slot 0, then heart and
// thumbs at 2 each, with the chosen heart ahead of thumbs although it is listed after it. The
// chosen chip is bold and white on its own colour, the others normal weight on the light theme's
// chip colour.
TEST(MessageBinding, ReactionChipsInOrderWithStyling) {
    Provider p;
    p.list->setProperty("ui_dark_theme", false);
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D"), heart = QString::fromUtf8("\xE2\x9D\xA4"),
                  fire = QString::fromUtf8("\xF0\x9F\x94\xA5");
    p.bind(item,
           with(msg(5, "x"), {{"reactions", QVariantList{QVariantMap{{"emoji", thumbs}, {"count", 2}},
                                                         QVariantMap{{"emoji", heart}, {"count", 2}, {"chosen", true}},
                                                         QVariantMap{{"emoji", fire}, {"count", 5}}}}}));
    EXPECT_TRUE(c.reactionsOuter->isVisible());
    EXPECT_EQ(c.chipLabels[0]->text(), fire + " 5");
    EXPECT_EQ(c.chipLabels[1]->text(), heart + " 2");
    EXPECT_EQ(c.chipLabels[1]->textStyle()->fontWeight(), FontWeight::Bold);
    EXPECT_EQ(c.chipLabels[1]->textStyle()->color().argb(), 0xFFFFFFFFu);
    EXPECT_EQ(c.chips[1]->background().argb(), 0xFF0E6AFFu);
    EXPECT_EQ(c.chipLabels[2]->text(), thumbs + " 2");
    EXPECT_EQ(c.chipLabels[2]->textStyle()->fontWeight(), FontWeight::Normal);
    EXPECT_EQ(c.chips[2]->background().argb(), 0x66E6E6E6u);
    // Only three reactions were given, so the slots from 3 to 5 stay hidden.
    for (int i = 3; i < 6; ++i) EXPECT_FALSE(c.chips[i]->isVisible()) << i;
    // A broken value draws no chips at all.
    p.bind(item, with(msg(5, "x"), {{"reactions", QStringLiteral("broken")}}));
    EXPECT_FALSE(c.reactionsOuter->isVisible());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(c.chipLabels[i]->text().isEmpty()) << i;
}

TEST(MessageBinding, SenderColumnAndPlaceholder) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    // The name "  anna " is trimmed and its first letter is upper-cased for the tile. At scale 1
    // the avatar column is 144 wide.
    p.bind(item, with(msg(5, "x"), {{"sender_indent", "true"},
                                    {"sender_show", "true"},
                                    {"sender_user_id", "42"},
                                    {"sender_name", "  anna "}}));
    EXPECT_TRUE(c.avatar->isVisible());
    EXPECT_EQ(c.avatarLetter->text(), QStringLiteral("A"));
    EXPECT_FLOAT_EQ(c.avatarCol->preferredWidth(), 144);
    EXPECT_EQ(c.avatar->property("sender_user_id").toLongLong(), 42);
    // The next row of the same sender keeps the column but shows no avatar or name.
    p.bind(item, with(msg(6, "y"), {{"sender_indent", "true"}, {"sender_show", "false"}, {"sender_user_id", "42"}}));
    EXPECT_FALSE(c.avatar->isVisible());
    EXPECT_FALSE(c.senderIn->isVisible());
    EXPECT_FLOAT_EQ(c.avatarCol->preferredWidth(), 144);
    EXPECT_EQ(c.avatar->property("sender_user_id").toLongLong(), 0);
    EXPECT_EQ(c.avatar->property("sender_name").toString(), QString());
    // An empty name: "?" on the tile, "..." on the sender line.
    p.bind(item, with(msg(7, "z"), {{"sender_indent", "true"}, {"sender_show", "true"}, {"sender_user_id", "-3"}}));
    EXPECT_EQ(c.avatarLetter->text(), QStringLiteral("?"));
    EXPECT_EQ(c.senderIn->text(), QStringLiteral("..."));
}

// The sender line has room for one line: a name with line breaks is shown whole, its lines
// joined by blanks as the chat list shows titles.
TEST(MessageBinding, ASenderNameWithLineBreaksIsShownOnOneLine) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const struct {
        const char *name;
        const char *shown;
    } cases[] = {
        {"Multi\nLine Name", "Multi Line Name"},
        {"Multi\r\nLine\rName", "Multi Line Name"},
        {"Para\u2029graph\u2028line", "Para graph line"},
        {"One line", "One line"},
    };
    // Every case binds a new message id into the same item.
    qint64 id = 10;
    for (const auto &c2 : cases) {
        p.bind(item, with(msg(++id, "x"), {{"sender_indent", "true"},
                                           {"sender_show", "true"},
                                           {"sender_user_id", "42"},
                                           {"sender_name", QString::fromUtf8(c2.name)}}));
        EXPECT_TRUE(c.senderIn->isVisible()) << c2.name;
        EXPECT_EQ(c.senderIn->text(), QString::fromUtf8(c2.shown)) << c2.name;
    }
}

TEST(MessageBinding, BubblesDisabledColourTextsByDirection) {
    // The provider is made with bubbles switched off.
    Provider p(1.0f, false);
    p.list->setProperty("ui_dark_theme", false);
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    p.bind(item, msg(1, "out", true));
    // Without bubbles the bubble's background is fully transparent and the text takes a colour by
    // direction. The theme is read from the list property at bind time, so changing it between two
    // binds takes effect on the second.
    EXPECT_EQ(c.textInline->textStyle()->color().argb(), 0xFF2B7CFFu);
    EXPECT_EQ(c.bubble->background().argb(), 0x00000000u);
    p.list->setProperty("ui_dark_theme", true);
    p.bind(item, msg(1, "in", false));
    EXPECT_EQ(c.textInline->textStyle()->color().argb(), 0xFFD7D7D7u);
}

// --- media -----------------------------------------------------------------------------------------

TEST(MediaBinding, MissingPhotoIsRequestedOnceAndAgainWhenItsFileGoes) {
    Provider p;
    // Spies on downloadRequested to count the download requests the provider makes.
    QSignalSpy requests(p.provider, &MessageItemProvider::downloadRequested);
    VisualNode *a = p.make(), *b = p.make();
    const QVariantMap photo = with(msg(20, ""), {{"media_type", "photo"}, {"media_file_id", "77"}});
    p.bind(a, photo);
    p.bind(a, photo);
    p.bind(b, with(photo, {{"id", "21"}}));
    // Two binds of the same photo into item a, and another message with the same file id in item
    // b, make a single request for file 77. Requests are remembered by file id, not by item or
    // message.
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests.at(0).at(0).toLongLong(), 77);
    // Downloaded, then deleted: the next bind asks again.
    const QString path = picture_file(QStringLiteral("gone.png"), 40, 30);
    p.bind(a, with(photo, {{"media_path", path}, {"media_w", "40"}, {"media_h", "30"}}));
    EXPECT_EQ(p.controls(a).mediaImg->imageSource(), local_file_url(path));
    ASSERT_TRUE(QFile::remove(path));
    p.bind(a, with(photo, {{"media_path", path}}));
    EXPECT_EQ(requests.count(), 2);
    // A file id below 1 is never asked for.
    p.bind(a, with(photo, {{"media_file_id", "-5"}}));
    EXPECT_EQ(requests.count(), 2);
    // forgetChatState clears what was asked for, so the same photo is asked for a third time.
    p.provider->forgetChatState();
    p.bind(a, photo);
    EXPECT_EQ(requests.count(), 3);
}

TEST(MediaBinding, PictureTooLargeToDecodeIsNotShown) {
    Provider p;
    VisualNode *item = p.make();
    // A header that declares 20000 x 20000 pixels (no pixel data follows).
    const QString path = QDir(widget_test::testDataDir().path()).filePath(QStringLiteral("huge.png"));
    ASSERT_TRUE(peer_pictures::writePngDeclaring(path, 20000, 20000));
    // A "photo" that is an 800 x 600 SVG drawing a PNG of 16000 x 16000 pixels.
    const QString inner = QDir(widget_test::testDataDir().path()).filePath(QStringLiteral("inner.png"));
    ASSERT_TRUE(peer_pictures::writePngDeclaring(inner, 16000, 16000));
    QFile innerFile(inner);
    ASSERT_TRUE(innerFile.open(QIODevice::ReadOnly));
    const QString svg = QDir(widget_test::testDataDir().path()).filePath(QStringLiteral("photo.jpg"));
    QFile svgFile(svg);
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"800\" height=\"600\"><image width=\"800\" height=\"600\" "
        "xlink:href=\"data:image/png;base64," +
        innerFile.readAll().toBase64() + "\"/></svg>");
    svgFile.close();
    for (const QString &picture : {path, svg}) {
        SCOPED_TRACE(picture.toStdString());
        p.bind(item, with(msg(30, ""), {{"media_type", "photo"}, {"media_file_id", "9"}, {"media_path", picture}}));
        const MessageItemControls c = p.controls(item);
        // The box still shows, but with neither a source nor a decoded image.
        EXPECT_TRUE(c.mediaBox->isVisible());
        EXPECT_TRUE(c.mediaImg->imageSource().isEmpty());
        EXPECT_TRUE(c.mediaImg->currentImage().isNull());
    }
}

// A video message's round thumbnail is made off the interface thread: the bind shows the
// square one, the round copy replaces it once written, later binds show the copy at once, and
// a view bound to another row meanwhile keeps its own picture.
TEST(MediaBinding, VideoNoteThumbnailTurnsRoundAfterTheBind) {
    Provider p;
    const auto shows_round = [](ImageView *img) {
        return QFileInfo(img->imageSource().toLocalFile()).fileName().startsWith(QStringLiteral("circle_thumb_"));
    };
    // Polls every 5 ms, for at most 10 s, with events processed, then processes events once more
    // and returns the final state. The round copy is made off the interface thread, and its
    // arrival is handled through events.
    const auto wait_for = [](const std::function<bool()> &done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 10000) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        QCoreApplication::processEvents();
        return done();
    };
    // A 120 x 90 thumbnail: the round copy is expected at 90 x 90, its side the shorter edge, and
    // transparent at the corner pixel.
    const QString thumb = picture_file(QStringLiteral("note_thumb.png"), 120, 90, Qt::darkRed);
    const QVariantMap note = with(msg(60, ""), {{"media_type", "video_note"},
                                                {"media_file_id", "61"},
                                                {"media_thumb_file_id", "62"},
                                                {"media_thumb_path", thumb}});
    VisualNode *a = p.make(), *b = p.make();
    ImageView *imgA = p.controls(a).mediaImg, *imgB = p.controls(b).mediaImg;
    // The bind shows the square thumbnail at once, and the round copy replaces it later.
    p.bind(a, note);
    EXPECT_EQ(imgA->imageSource(), local_file_url(thumb));
    ASSERT_TRUE(wait_for([&] { return shows_round(imgA); }));
    const QString round = imgA->imageSource().toLocalFile();
    EXPECT_TRUE(QFileInfo(round).isFile());
    EXPECT_EQ(QImage(round).size(), QSize(90, 90));
    EXPECT_EQ(QImage(round).pixelColor(0, 0).alpha(), 0) << "transparent outside the circle";
    // Item b, bound to another message with the same thumbnail, shows the finished round copy at
    // once, with nothing made again.
    p.bind(b, with(note, {{"id", "63"}}));
    EXPECT_EQ(imgB->imageSource().toLocalFile(), round) << "made once, then shown at once";

    const QString otherThumb = picture_file(QStringLiteral("note_thumb_2.png"), 80, 80, Qt::darkBlue);
    const QString photo = picture_file(QStringLiteral("recycled_photo.png"), 40, 30);
    const QVariantMap otherNote = with(note, {{"media_thumb_file_id", "65"}, {"media_thumb_path", otherThumb}});
    // Both items are bound to a new thumbnail, then b is rebound to a photo before the copy is
    // done. When the copy arrives, only a takes it; b keeps its photo.
    p.bind(a, with(otherNote, {{"id", "68"}}));
    p.bind(b, with(otherNote, {{"id", "64"}}));
    p.bind(b, with(msg(66, ""), {{"media_type", "photo"}, {"media_file_id", "67"}, {"media_path", photo}}));
    // `a` turning round tells that the copy's arrival was handled.
    ASSERT_TRUE(wait_for(
        [&] { return imgA->imageSource().toLocalFile() == circle_thumb_path_in(ui_cache_dir(), otherThumb); }));
    EXPECT_EQ(imgB->imageSource(), local_file_url(photo));
}

TEST(MediaBinding, VideoNoteRegistrationFollowsTheBox) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const QVariantMap note = with(msg(40, ""), {{"media_type", "video_note"}, {"media_file_id", "12"}});
    p.bind(item, note);
    // videoNoteBoxes maps a message id to the media box of a bound video note, here 40 to this
    // item's box.
    ASSERT_TRUE(p.provider->videoNoteBoxes().contains(40));
    EXPECT_EQ(p.provider->videoNoteBoxes().value(40), c.mediaBox);
    // Bound again (as on every playback step) the box keeps its round background.
    p.bind(item, note);
    // Rebound with the same row, the box keeps a null plain background, and video_note_bg_path
    // still names a bubble_bg_ picture while the mask keeps its path.
    EXPECT_TRUE(c.mediaBox->background().isNull());
    EXPECT_TRUE(c.mediaBox->property("video_note_bg_path").toString().contains(QStringLiteral("bubble_bg_")));
    EXPECT_FALSE(c.videoNoteMask->property("mask_path").toString().isEmpty());
    // Binding the same item to message 41 moves the registration from 40 to 41.
    p.bind(item, with(note, {{"id", "41"}, {"media_file_id", "13"}}));
    EXPECT_FALSE(p.provider->videoNoteBoxes().contains(40));
    EXPECT_EQ(p.provider->videoNoteBoxes().value(41), c.mediaBox);
    // A text row removes the registration and sets video_note_registered_id back to 0.
    p.bind(item, msg(42, "text"));
    EXPECT_TRUE(p.provider->videoNoteBoxes().isEmpty());
    EXPECT_EQ(c.mediaBox->property("video_note_registered_id").toLongLong(), 0);
}

// Until its picture is here a photo or a video shows a box of its size in the colour of a
// video's box; with the picture, a photo's box is clear and a bubble-less video's too.
TEST(MediaBinding, PhotoAndVideoShowAPlaceholderBoxUntilTheirPicture) {
    // A 40 x 30 picture serves both as photo and as video thumbnail. Which key it goes under
    // depends on the case's pathKey.
    const QString picture = picture_file(QStringLiteral("placeholder_photo.png"), 40, 30);
    const struct {
        const char *name, *type, *pathKey, *caption;
        bool withPicture;
        unsigned light, dark;
    } cases[] = {
        {"photo before", "photo", "media_path", "", false, 0xFFE6E6E6u, 0xFF1A1A1Au},
        {"photo after", "photo", "media_path", "", true, 0x00000000u, 0x00000000u},
        {"bare video before", "video", "media_thumb_path", "", false, 0xFFE6E6E6u, 0xFF1A1A1Au},
        {"bare video after", "video", "media_thumb_path", "", true, 0x00000000u, 0x00000000u},
        {"video in a bubble after", "video", "media_thumb_path", "caption", true, 0xFFE6E6E6u, 0xFF1A1A1Au},
        {"photo in a bubble before", "photo", "media_path", "caption", false, 0xFFE6E6E6u, 0xFF1A1A1Au},
    };
    // Each theme gets a fresh provider. In it, one recycled item goes through every case in order,
    // so each bind must set the box's colour anew and not leave the one from the case before.
    for (const bool dark : {false, true}) {
        Provider p;
        p.list->setProperty("ui_dark_theme", dark);
        VisualNode *item = p.make();
        const MessageItemControls c = p.controls(item);
        for (const auto &k : cases) {
            // One recycled row through every case: each bind leaves the box as its case needs.
            p.bind(item,
                   with(msg(70, QString::fromLatin1(k.caption)), {{"media_type", k.type},
                                                                  {"media_file_id", "71"},
                                                                  {"media_thumb_file_id", "72"},
                                                                  {"media_w", 400},
                                                                  {"media_h", 300},
                                                                  {k.pathKey, k.withPicture ? picture : QString()}}));
            // A picture still to come shows the box in the expected colour. With the picture a
            // photo's box is clear, and so is a bare video's, while a captioned video in a bubble
            // keeps the colour.
            EXPECT_EQ(c.mediaBox->background().argb(), dark ? k.dark : k.light) << k.name << " dark " << dark;
        }
    }
}

struct MaskCase {
    bool dark;
    QString caption;
    QRgb corner;  // what lies behind the disc: the list, or the bubble over the list
    bool selected = false;
};

class VideoNoteMask : public ::testing::TestWithParam<MaskCase> {};

// The corners of the mask are painted in the colour behind the video message, so the square
// picture shows as a circle with no square edge around it.
TEST_P(VideoNoteMask, CornersTakeTheColourBehindTheDisc) {
    const MaskCase &k = GetParam();
    Provider p;
    p.list->setProperty("ui_dark_theme", k.dark);
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    QVariantMap note = with(msg(45, k.caption), {{"media_type", "video_note"}, {"media_file_id", "14"}});
    // A row drawn selected first and unselected after shows that the mask follows the row.
    if (!k.selected) p.bind(item, with(note, {{"selected", "true"}}));
    p.bind(item, with(note, {{"selected", k.selected ? "true" : "false"}}));
    const QString path = c.videoNoteMask->property("mask_path").toString();
    ASSERT_FALSE(path.isEmpty());
    const QImage mask(path);
    ASSERT_FALSE(mask.isNull()) << path.toStdString();
    // The corner pixel must be opaque and within 1 per channel of k.corner, and the centre pixel
    // transparent, so the video shows through the disc.
    const QRgb corner = mask.pixel(0, 0);
    EXPECT_EQ(qAlpha(corner), 255);
    // The expected corners are the bubble and highlight colours drawn over the list. For dark with
    // a caption, alpha 0xB3 over 0x12 gives round(42 x 0.702 + 18 x 0.298) = 35 = 0x23 per
    // channel, hence 0xFF232323.
    EXPECT_NEAR(qRed(corner), qRed(k.corner), 1) << std::hex << corner;
    EXPECT_NEAR(qGreen(corner), qGreen(k.corner), 1) << std::hex << corner;
    EXPECT_NEAR(qBlue(corner), qBlue(k.corner), 1) << std::hex << corner;
    EXPECT_EQ(qAlpha(mask.pixel(mask.width() / 2, mask.height() / 2)), 0);
}

// Incoming bubbles: 0xB32A2A2A (dark) and 0xFFFFF8E1 (light) over the list. A selected row's
// highlight (0x332B7CFF dark, 0x222B7CFF light) lies between the list and the bubble.
INSTANTIATE_TEST_SUITE_P(Themes, VideoNoteMask,
                         ::testing::Values(MaskCase{true, QString(), 0xFF121212u},
                                           MaskCase{false, QString(), 0xFFF8F8F8u},
                                           MaskCase{true, QStringLiteral("with a caption"), 0xFF232323u},
                                           MaskCase{false, QStringLiteral("with a caption"), 0xFFFFF8E1u},
                                           MaskCase{true, QString(), 0xFF172741u, true},
                                           MaskCase{false, QString(), 0xFFDDE7F9u, true},
                                           MaskCase{true, QStringLiteral("with a caption"), 0xFF242931u, true},
                                           MaskCase{false, QStringLiteral("with a caption"), 0xFFFFF8E1u, true}));

TEST(MediaBinding, VideoDownloadProgressAndPlayingVideoNoteRing) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const QString file = picture_file(QStringLiteral("video.png"), 4, 4);
    // File 15 downloading, 250 of 1000 bytes. The list properties stand for the state of the
    // download.
    p.list->setProperty("file_pending_file_id", 15);
    p.list->setProperty("file_pending_total", 1000);
    p.list->setProperty("file_pending_downloaded", 250);
    p.bind(item, with(msg(50, ""), {{"media_type", "video"}, {"media_file_id", "15"}, {"media_duration", "65"}}));
    // While downloading the spinner runs in place of the play icon, the bar is split 250 / 1000 =
    // 0.25 filled and 0.75 rest, and the 65 s duration reads "1:05".
    EXPECT_TRUE(c.videoSpinner->isVisible());
    EXPECT_TRUE(c.videoSpinner->isRunning());
    EXPECT_FALSE(c.videoBtnIcon->isVisible());
    EXPECT_TRUE(c.videoProgress->isVisible());
    EXPECT_FLOAT_EQ(msgui::quota_of(c.videoProgressFill), 0.25f);
    EXPECT_FLOAT_EQ(msgui::quota_of(c.videoProgressRest), 0.75f);
    EXPECT_TRUE(c.videoDurBox->isVisible());
    EXPECT_EQ(c.videoDur->text(), QStringLiteral("1:05"));

    p.list->setProperty("file_pending_file_id", 0);
    // File 16 playing (state 2) at 5000 ms with a player duration of 0, so the message's own 10 s
    // is used and the ring stands at 5000 / 10000 = 0.5 of its steps.
    p.list->setProperty("video_note_playing_file_id", 16);
    p.list->setProperty("video_note_media_state", 2);
    p.list->setProperty("video_note_play_pos_ms", 5000);
    p.list->setProperty("video_note_play_dur_ms", 0);
    p.bind(
        item,
        with(msg(51, ""),
             {{"media_type", "video_note"}, {"media_file_id", "16"}, {"media_duration", "10"}, {"media_path", file}}));
    // A video note shows neither the progress bar nor the duration badge; a pause icon is in the
    // play button's place.
    EXPECT_FALSE(c.videoProgress->isVisible());
    EXPECT_FALSE(c.videoDurBox->isVisible());
    EXPECT_FALSE(c.videoSpinner->isVisible());
    EXPECT_TRUE(c.videoBtnIcon->imageSource().toLocalFile().endsWith(QStringLiteral("pause.png")));
    EXPECT_TRUE(c.videoNoteRingTrack->isVisible());
    EXPECT_TRUE(c.videoNoteRing->isVisible());
    const int d = c.videoNoteRing->property("arc_size_px").toInt();
    const int t = c.videoNoteRing->property("arc_thickness_px").toInt();
    ASSERT_GT(d, 0);
    EXPECT_EQ(c.videoNoteRing->property("arc_q").toInt(), ring_step(ring_steps(d, t), 0.5));
    // Paused: the play icon, the ring stays while the file is the playing one.
    p.list->setProperty("video_note_media_state", 3);
    p.list->setProperty("video_note_play_pos_ms", 0);
    p.bind(
        item,
        with(msg(51, ""),
             {{"media_type", "video_note"}, {"media_file_id", "16"}, {"media_path", file}, {"media_duration", "10"}}));
    EXPECT_TRUE(c.videoBtnIcon->imageSource().toLocalFile().endsWith(QStringLiteral("play.png")));
    EXPECT_TRUE(c.videoNoteRingTrack->isVisible());
    EXPECT_FALSE(c.videoNoteRing->isVisible());
    EXPECT_EQ(c.videoNoteRing->property("arc_q").toInt(), -1);
}

// --- voice and file rows -------------------------------------------------------------------------------

TEST(AttachmentRows, VoicePendingPlayingAndNotDownloaded) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const QString file = picture_file(QStringLiteral("voice.ogg.png"), 4, 4);
    const QVariantMap voice =
        with(msg(60, ""), {{"media_type", "voice"}, {"media_file_id", "31"}, {"media_duration", "4"}});
    // Voice file 31 pending: the spinner takes the icon's place, no bar shows, the label and
    // "0:04" show, and the text block's time is hidden.
    p.list->setProperty("voice_pending_file_id", 31);
    p.bind(item, voice);
    EXPECT_TRUE(c.voiceSpinner->isVisible());
    EXPECT_FALSE(c.voiceIcon->isVisible());
    EXPECT_FALSE(c.voiceProgress->isVisible());
    EXPECT_EQ(c.voiceLabel->text(), QStringLiteral("Voice message"));
    EXPECT_EQ(c.voiceDur->text(), QStringLiteral("0:04"));
    EXPECT_FALSE(c.time->isVisible());

    p.list->setProperty("voice_pending_file_id", 0);
    p.list->setProperty("voice_playing_file_id", 31);
    p.list->setProperty("voice_media_state", 2);
    // Playing at 3000 of 12000 ms fills 0.25 of the bar. With the player's duration at 0, the
    // message's 4 s gives 3000 / 4000 = 0.75.
    p.list->setProperty("voice_play_pos_ms", 3000);
    p.list->setProperty("voice_play_dur_ms", 12000);
    p.bind(item, with(voice, {{"media_path", file}}));
    EXPECT_TRUE(c.voiceIcon->imageSource().toLocalFile().endsWith(QStringLiteral("pause.png")));
    EXPECT_TRUE(c.voiceProgress->isVisible());
    EXPECT_FLOAT_EQ(msgui::quota_of(c.voiceProgressFill), 0.25f);
    // The player's duration unknown: the message's own 4 s.
    p.list->setProperty("voice_play_dur_ms", 0);
    p.bind(item, with(voice, {{"media_path", file}}));
    EXPECT_FLOAT_EQ(msgui::quota_of(c.voiceProgressFill), 0.75f);
    // Not on disk and paused: a faint play button and no bar, even as the playing file.
    p.list->setProperty("voice_media_state", 3);
    p.bind(item, voice);
    EXPECT_TRUE(c.voiceIcon->imageSource().toLocalFile().endsWith(QStringLiteral("play.png")));
    EXPECT_FLOAT_EQ(c.voiceIcon->opacity(), 0.4f);
    EXPECT_FALSE(c.voiceProgress->isVisible());
}

TEST(AttachmentRows, FileNameSizeAndStaleSharedCopy) {
    Provider p;
    VisualNode *item = p.make();
    const MessageItemControls c = p.controls(item);
    const QString file = picture_file(QStringLiteral("doc.png"), 4, 4);
    // A size of 0 shows no size text, and a row without a name is labelled "File".
    p.bind(item, with(msg(70, ""), {{"media_type", "file"}, {"media_file_id", "41"}, {"media_size", "0"}}));
    EXPECT_EQ(c.fileLabel->text(), QStringLiteral("File"));
    EXPECT_TRUE(c.fileSize->text().isEmpty());
    p.bind(item, with(msg(70, ""), {{"media_type", "file"},
                                    {"media_file_id", "41"},
                                    {"media_name", "<b>x</b>.pdf"},
                                    {"media_size", "2048"},
                                    {"media_path", file},
                                    {"file_shared_path", "/nonexistent/doc.pdf"}}));
    // The name is shown as typed, markup included, and 2048 bytes read "2.0 KB".
    EXPECT_EQ(c.fileLabel->text(), QStringLiteral("<b>x</b>.pdf"));
    EXPECT_EQ(c.fileSize->text(), QStringLiteral("2.0 KB"));
    // A direction override would make "invoice<RLO>fdp.exe" read "invoiceexe.pdf": the row shows
    // the name without it, and keeps the sender's name for the taps.
    const QString override = QString::fromUtf8("invoice\u202Efdp.exe");
    // The U+202E in the name is left out of the label, but fileCol's media_name property keeps the
    // name exactly as sent. A name made only of direction marks falls back to "File".
    p.bind(item, with(msg(70, ""), {{"media_type", "file"}, {"media_file_id", "41"}, {"media_name", override}}));
    EXPECT_EQ(c.fileLabel->text(), QStringLiteral("invoicefdp.exe"));
    EXPECT_EQ(c.fileCol->property("media_name").toString(), override);
    p.bind(item, with(msg(70, ""), {{"media_type", "file"}, {"media_file_id", "41"}, {"media_name", "\u202E\u200F"}}));
    EXPECT_EQ(c.fileLabel->text(), QStringLiteral("File"));
    // Not on disk: a download icon at 0.4 opacity and an empty media_path on the column.
    EXPECT_TRUE(c.fileIcon->imageSource().toLocalFile().endsWith(QStringLiteral("ic_download.png")));
    EXPECT_FLOAT_EQ(c.fileIcon->opacity(), 0.4f);
    EXPECT_EQ(c.fileCol->property("media_path").toString(), QString());
    // With the file on disk, the file icon shows and the icon box carries the path for taps.
    p.bind(item, with(msg(70, ""), {{"media_type", "file"}, {"media_file_id", "41"}, {"media_path", file}}));
    EXPECT_TRUE(c.fileIcon->imageSource().toLocalFile().endsWith(QStringLiteral("file.png")));
    EXPECT_EQ(c.fileIconBox->property("media_path").toString(), file);
}

// --- recycling ------------------------------------------------------------------------------------------

// Properties that cache what was last painted on a control; they may differ between a
// recycled control and a fresh one without changing what is shown.
bool is_render_cache(const QByteArray &name) {
    // Names that are left out of the comparison between a recycled item and a fresh one.
    static const QSet<QByteArray> caches{"status_path",   "pad_x",        "pad_y",       "msg_bg_w",
                                         "msg_bg_h",      "msg_bg_out",   "msg_bg_dark", "video_bg_path",
                                         "voice_bg_path", "file_bg_path", "reactions_w", "video_note_bg_path",
                                         "msg_item_w"};
    return caches.contains(name);
}

// Everything a person or a tap handler can see of one control, as text.
// A control under a hidden container is not seen whatever it holds; its own state is set
// again by the bind that shows the container.
bool hidden_by_ancestor(QObject *o, QObject *item) {
    // Walks from o's parent up to, but not including, item. Any hidden VisualNode on the way
    // counts as hiding o.
    for (QObject *a = o->parent(); a && a != item; a = a->parent())
        if (auto *n = qobject_cast<VisualNode *>(a); n && !n->isVisible()) return true;
    return false;
}

// Builds one line from what a control shows. A label's text, format, colour and weight are always
// listed. Images, spinners, backgrounds and quotas are listed only when the control is shown, so
// state left on hidden controls does not count. Dynamic properties follow, sorted by name and
// without render caches.
QString describe(QObject *o, QObject *item) {
    QStringList parts;
    auto *node = qobject_cast<VisualNode *>(o);
    const bool underHidden = item && hidden_by_ancestor(o, item);
    const bool shown = !underHidden && (!node || node->isVisible());
    if (node) parts << (underHidden ? QStringLiteral("under hidden") : QStringLiteral("visible=%1").arg(shown));
    if (auto *label = qobject_cast<Label *>(o)) {
        parts << QStringLiteral("text=") + label->text() << QStringLiteral("format=%1").arg(label->textFormat())
              << QStringLiteral("colour=%1").arg(label->textStyle()->color().argb(), 0, 16)
              << QStringLiteral("weight=%1").arg(label->textStyle()->fontWeight());
    }
    if (auto *image = qobject_cast<ImageView *>(o); image && shown)
        parts << QStringLiteral("source=") + image->imageSource().toString()
              << QStringLiteral("image=%1").arg(!image->image().isNull())
              << QStringLiteral("opacity=%1").arg(image->opacity());
    if (auto *spinner = qobject_cast<ActivityIndicator *>(o); spinner && shown)
        parts << QStringLiteral("running=%1").arg(spinner->isRunning());
    // The backgrounds of msg_bubble and msg_media_box are left out of the comparison.
    if (auto *container = qobject_cast<Container *>(o);
        container && shown && o->objectName() != "msg_bubble" && o->objectName() != "msg_media_box")
        parts << QStringLiteral("background=%1").arg(container->background().argb(), 0, 16);
    // A layout quota is listed only for shown controls whose name starts with "msg_" and contains
    // "spacer", and only when quota_of gives a value of 0 or more.
    if (auto *control = qobject_cast<Control *>(o); control && shown && o->objectName().startsWith("msg_") &&
                                                    msgui::quota_of(control) >= 0 &&
                                                    o->objectName().contains(QStringLiteral("spacer")))
        parts << QStringLiteral("quota=%1").arg(msgui::quota_of(control));
    QList<QByteArray> names = o->dynamicPropertyNames();
    std::sort(names.begin(), names.end());
    for (const QByteArray &name : names)
        if (!is_render_cache(name)) parts << QString::fromLatin1(name) + "=" + o->property(name).toString();
    return parts.join(QLatin1Char(' '));
}

// Keys are an object name plus its index among controls of that name, in findChildren order, so
// two controls named X become X#0 and X#1. Unnamed objects are skipped, and the item itself is
// described under "(item)" with no ancestor check.
QMap<QString, QString> snapshot(VisualNode *item) {
    QMap<QString, QString> out;
    out.insert(QStringLiteral("(item)"), describe(item, nullptr));
    QHash<QString, int> seen;
    for (QObject *o : item->findChildren<QObject *>()) {
        if (o->objectName().isEmpty()) continue;
        const QString key = o->objectName() + QStringLiteral("#%1").arg(seen[o->objectName()]++);
        out.insert(key, describe(o, item));
    }
    return out;
}

// Eight reactions, 'a' to 'h', counts 9 down to 2, with 'b' chosen: more than the six chip slots,
// so the "+n" chip and the chosen styling are both in use.
QVariantList many_reactions() {
    QVariantList list;
    for (int i = 0; i < 8; ++i)
        list << QVariantMap{{"emoji", QString(QChar('a' + i))}, {"count", 9 - i}, {"chosen", i == 1}};
    return list;
}

struct RecycleCase {
    const char *name;
    QVariantMap before;
    QVariantMap after;
};

class Recycling : public ::testing::TestWithParam<RecycleCase> {};

// A row item that showed one row and is bound to another looks exactly like a fresh item
// bound to that other row.
TEST_P(Recycling, NothingOfThePreviousRowIsLeft) {
    const RecycleCase &t = GetParam();
    Provider p;
    // List state that the busy rows can pick up: a channel with a linked chat, file 88 downloading
    // (busy_video and busy_file), voice 87 pending (busy_voice) and video note 86 playing
    // (busy_note).
    p.list->setProperty("chat_type", QStringLiteral("channel"));
    p.list->setProperty("linked_chat_id", 99);
    p.list->setProperty("file_pending_file_id", 88);
    p.list->setProperty("file_pending_total", 100);
    p.list->setProperty("file_pending_downloaded", 10);
    p.list->setProperty("voice_pending_file_id", 87);
    p.list->setProperty("video_note_playing_file_id", 86);
    p.list->setProperty("video_note_play_pos_ms", 500);
    p.list->setProperty("video_note_play_dur_ms", 1000);
    VisualNode *recycled = p.make();
    VisualNode *fresh = p.make();
    // The recycled item shows `before` and then `after`, the fresh one only `after`. The two
    // snapshots must match key by key.
    p.bind(recycled, t.before);
    p.bind(recycled, t.after);
    p.bind(fresh, t.after);
    const QMap<QString, QString> a = snapshot(recycled), b = snapshot(fresh);
    // Equal key lists first: the same named controls, with the same counts of repeated names.
    ASSERT_EQ(a.keys(), b.keys());
    for (auto it = b.constBegin(); it != b.constEnd(); ++it)
        EXPECT_EQ(a.value(it.key()).toStdString(), it.value().toStdString())
            << t.name << ": " << it.key().toStdString();
}

// An outgoing captioned photo, selected, replying, forwarded, with eight reactions and pending: as
// many parts of a row as one photo can show.
QVariantMap busy_photo() {
    return with(msg(100, "caption", true), {{"media_type", "photo"},
                                            {"media_file_id", "70"},
                                            {"media_path", picture_file(QStringLiteral("p.png"), 64, 48)},
                                            {"media_w", "64"},
                                            {"media_h", "48"},
                                            {"selected", "true"},
                                            {"reply_to_message_id", "5"},
                                            {"reply_preview", "earlier"},
                                            {"forwarded", "true"},
                                            {"reactions", many_reactions()},
                                            {"sending_state", "pending"}});
}

QVariantMap busy_video() {
    return with(msg(101, ""), {{"media_type", "video"},
                               {"media_file_id", "88"},
                               {"media_thumb_file_id", "89"},
                               {"media_thumb_path", picture_file(QStringLiteral("t.png"), 80, 60)},
                               {"media_duration", "30"},
                               {"sender_indent", "true"},
                               {"sender_show", "true"},
                               {"sender_name", "Zed"},
                               {"sender_user_id", "4"},
                               {"reply_count", "3"}});
}

QVariantMap busy_note() {
    return with(msg(102, ""), {{"media_type", "video_note"},
                               {"media_file_id", "86"},
                               {"media_path", picture_file(QStringLiteral("n.png"), 8, 8)},
                               {"media_thumb_path", picture_file(QStringLiteral("nt.png"), 90, 70)},
                               {"media_thumb_file_id", "85"}});
}

QVariantMap busy_voice() {
    return with(msg(103, "", true), {{"media_type", "voice"}, {"media_file_id", "87"}, {"media_duration", "9"}});
}

QVariantMap busy_file() {
    return with(msg(104, "see file"), {{"media_type", "file"},
                                       {"media_file_id", "88"},
                                       {"media_name", "a.pdf"},
                                       {"media_size", "100"},
                                       {"reactions", many_reactions()}});
}

// The last case binds an empty map, so a row without any key must leave nothing of the outgoing
// text before it.
INSTANTIATE_TEST_SUITE_P(
    Rows, Recycling,
    ::testing::Values(RecycleCase{"photo then text", busy_photo(), msg(1, "plain")},
                      RecycleCase{"video then text", busy_video(), msg(1, "plain")},
                      RecycleCase{"video note then long text", busy_note(),
                                  msg(1, QString(80, QLatin1Char('w')), true)},
                      RecycleCase{"voice then text", busy_voice(), msg(1, "plain")},
                      RecycleCase{"file then text", busy_file(), msg(1, "plain")},
                      RecycleCase{"photo then voice", busy_photo(), busy_voice()},
                      RecycleCase{"video note then photo", busy_note(), busy_photo()},
                      RecycleCase{"link text then plain", msg(9, "go to www.example.org now", true), msg(1, "plain")},
                      RecycleCase{"text then row without keys", msg(9, "x", true), QVariantMap{}}));

// --- touches and long press ------------------------------------------------------------------------------

enum class Step { Down, Move, Up, Cancel, Timeout, Advance };

struct TouchStep {
    Step step;
    qint64 value = 0;  // Advance: milliseconds; Down/Move/Up: the row's message id
    float x = 100, y = 100;
};

struct TouchCase {
    const char *name;
    std::vector<TouchStep> steps;
    QList<qint64> longPresses;
    qint64 suppressedFor;  // ms after the last step that taps stay ignored (0: none)
};

class TouchTimings : public ::testing::TestWithParam<TouchCase> {};

// Advance moves the clock. Timeout stands for the timer firing, and is called only while a long
// press is pending, so an extra timeout acts as a timer that is not running. Every other step
// emits a TouchEvent, in the AtTarget phase, on the row with that id.
TEST_P(TouchTimings, LongPressAndSuppressionWindows) {
    const TouchCase &t = GetParam();
    Provider p;
    QHash<qint64, VisualNode *> rows;
    QSignalSpy longPressed(p.provider->touchHandler(), &MessageTouchHandler::messageLongPressed);
    for (qint64 id : {1, 2}) {
        rows[id] = p.make();
        p.bind(rows[id], msg(id, "x"));
    }
    for (const TouchStep &s : t.steps) {
        if (s.step == Step::Advance) {
            p.clock += s.value;
            continue;
        }
        if (s.step == Step::Timeout) {
            if (p.provider->longPressPending()) p.provider->onLongPressTimeout();
            continue;
        }
        const TouchType::Type type = s.step == Step::Down   ? TouchType::Down
                                     : s.step == Step::Move ? TouchType::Move
                                     : s.step == Step::Up   ? TouchType::Up
                                                            : TouchType::Cancel;
        TouchEvent event(type, QPointF(s.x, s.y), QPointF(s.x, s.y), PropagationPhase::AtTarget, rows[s.value]);
        emit rows[s.value]->touch(&event);
    }
    // The provider's timer is expected to be single-shot at 520 ms, the same span the Advance
    // steps use before each timeout.
    auto *timer = p.provider->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 520);
    QList<qint64> fired;
    for (const auto &args : longPressed) fired << args.at(0).toLongLong();
    EXPECT_EQ(fired, t.longPresses) << t.name;
    // The suppression left after the last step, or 0 once it has passed.
    const qint64 left = std::max<qint64>(0, p.provider->tapsSuppressedUntil() - p.clock);
    EXPECT_EQ(left, t.suppressedFor) << t.name;
}

TouchStep down(qint64 id, float x = 100, float y = 100) { return {Step::Down, id, x, y}; }
TouchStep moveTo(qint64 id, float x, float y) { return {Step::Move, id, x, y}; }
TouchStep up(qint64 id) { return {Step::Up, id}; }
TouchStep later(qint64 ms) { return {Step::Advance, ms}; }
TouchStep timeout() { return {Step::Timeout}; }

// Held still: down at 1000, fires at 1520, up at 1600, so 720 ms are left and taps stay ignored
// until 2320, 800 ms after the firing. Held to 3000: 600 ms left, until 3600. So the window ends
// at the later of firing + 800 and release + 600. A move of 21 px cancels, 20 px on each axis does
// not, and a Down on row 2 at 1300 restarts the timer for row 2.
INSTANTIATE_TEST_SUITE_P(
    Sequences, TouchTimings,
    ::testing::Values(
        TouchCase{"quick tap", {down(1), later(100), up(1), timeout()}, {}, 0},
        TouchCase{"held still, lifted at 600 ms", {down(1), later(520), timeout(), later(80), up(1)}, {1}, 720},
        TouchCase{"held, lifted at 2000 ms", {down(1), later(520), timeout(), later(1480), up(1)}, {1}, 600},
        TouchCase{"move of 21 px cancels", {down(1), moveTo(1, 121, 100), later(520), timeout()}, {}, 0},
        TouchCase{
            "move of 20 px on each axis does not", {down(1), moveTo(1, 120, 80), later(520), timeout()}, {1}, 800},
        TouchCase{"move after the long press keeps it",
                  {down(1), later(520), timeout(), moveTo(1, 400, 400), up(1)},
                  {1},
                  800},
        TouchCase{"second row restarts, first up ignored",
                  {down(1), later(300), down(2), up(1), later(520), timeout()},
                  {2},
                  800},
        TouchCase{"cancel before the timer", {down(1), later(200), {Step::Cancel, 1}, timeout()}, {}, 0},
        TouchCase{"a second timeout reports nothing", {down(1), later(520), timeout(), timeout()}, {1}, 800}));

TEST(TouchTimings, RowWithoutIdIsIgnoredAndCapturingPhaseToo) {
    Provider p;
    QSignalSpy longPressed(p.provider->touchHandler(), &MessageTouchHandler::messageLongPressed);
    VisualNode *item = p.make();
    // Row id -4 is not a message id, so a Down on it starts nothing.
    p.bind(item, msg(-4, "x"));
    TouchEvent down(TouchType::Down, QPointF(), QPointF(), PropagationPhase::AtTarget, item);
    emit item->touch(&down);
    EXPECT_FALSE(p.provider->longPressPending());
    p.bind(item, msg(4, "x"));
    // A Down in the Capturing phase is ignored, and the same Down while Bubbling starts the long
    // press.
    TouchEvent capture(TouchType::Down, QPointF(), QPointF(), PropagationPhase::Capturing, item);
    emit item->touch(&capture);
    EXPECT_FALSE(p.provider->longPressPending());
    TouchEvent bubbling(TouchType::Down, QPointF(), QPointF(), PropagationPhase::Bubbling, item);
    emit item->touch(&bubbling);
    EXPECT_TRUE(p.provider->longPressPending());
}

// --- taps on the parts of a row ----------------------------------------------------------------------------

struct Recorder {
    explicit Recorder(MessageItemProvider *provider) {
        const MessageTouchHandler *taps = provider->touchHandler();
        // Every tap signal becomes one short line. For example "note 3 7 msg_media_box" means a
        // video note with file 3 in message 7, tapped on the box of that name, and "-" stands for
        // no box.
        auto note = [this](const QString &what) { events << what; };
        QObject::connect(taps, &MessageTouchHandler::messageMenuRequested,
                         [note](qint64 id) { note(QStringLiteral("menu %1").arg(id)); });
        QObject::connect(taps, &MessageTouchHandler::messageSelectionToggleRequested,
                         [note](qint64 id) { note(QStringLiteral("toggle %1").arg(id)); });
        QObject::connect(taps, &MessageTouchHandler::replyPreviewTapped,
                         [note](qint64 id) { note(QStringLiteral("reply %1").arg(id)); });
        QObject::connect(taps, &MessageTouchHandler::senderAvatarTapped,
                         [note](qint64 id, const QString &name, const QString &) {
                             note(QStringLiteral("avatar %1 %2").arg(id).arg(name));
                         });
        QObject::connect(taps, &MessageTouchHandler::mediaTapped, [note](const QString &, qint64 f, int w, int h) {
            note(QStringLiteral("photo %1 %2x%3").arg(f).arg(w).arg(h));
        });
        QObject::connect(taps, &MessageTouchHandler::videoTapped,
                         [note](const QString &, qint64 f, int, int) { note(QStringLiteral("video %1").arg(f)); });
        QObject::connect(taps, &MessageTouchHandler::videoNoteTapped,
                         [note](QObject *box, const QString &, qint64 f, qint64 m) {
                             note(QStringLiteral("note %1 %2 %3").arg(f).arg(m).arg(box ? box->objectName() : "-"));
                         });
        QObject::connect(taps, &MessageTouchHandler::voiceTapped,
                         [note](const QString &, qint64 f) { note(QStringLiteral("voice %1").arg(f)); });
        QObject::connect(taps, &MessageTouchHandler::fileIconTapped,
                         [note](const QString &, qint64 f, const QString &n) {
                             note(QStringLiteral("file icon %1 %2").arg(f).arg(n));
                         });
        QObject::connect(taps, &MessageTouchHandler::fileTapped, [note](const QString &, qint64 f, const QString &n) {
            note(QStringLiteral("file %1 %2").arg(f).arg(n));
        });
        QObject::connect(taps, &MessageTouchHandler::commentsTapped,
                         [note](qint64 id) { note(QStringLiteral("comments %1").arg(id)); });
        QObject::connect(taps, &MessageTouchHandler::webLinkActivated,
                         [note](const QString &url) { note(QStringLiteral("link ") + url); });
    }
    QStringList events;
};

// Taps the handler attached to a control (or the handler with that name) as the toolkit does.
void tap_on(VisualNode *item, const QString &name) {
    // The handler is looked up by its own object name first. Otherwise it is the direct TapHandler
    // child of the control with that name. The tap is emitted on the handler itself, with a null
    // target, so no hit-testing or nesting is involved.
    TapHandler *handler = item->findChild<TapHandler *>(name);
    if (!handler) {
        QObject *control = item->findChild<QObject *>(name);
        handler = control ? control->findChild<TapHandler *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    ASSERT_NE(handler, nullptr) << name.toStdString();
    TapEvent event(QPointF(), QPointF(), PropagationPhase::AtTarget, nullptr);
    emit handler->tapped(&event);
}

struct TapCase {
    const char *name;
    QVariantMap row;
    const char *zone;
    const char *normal;     // "" for no signal
    const char *selecting;  // in selection mode
};

class TapZones : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapZones, SignalsInAndOutOfSelectionMode) {
    const TapCase &t = GetParam();
    // Every case runs twice, once in selection mode. While selecting, a tap toggles the row,
    // except on the comments button, which acts the same in both modes, and on rows that give no
    // signal at all.
    for (bool selecting : {false, true}) {
        Provider p;
        p.list->setProperty("chat_type", QStringLiteral("channel"));
        p.list->setProperty("ui_selection_mode", selecting);
        Recorder record(p.provider);
        VisualNode *item = p.make();
        p.bind(item, t.row);
        // The "link" zone is not a control: the link is reported directly, padded with blanks, and
        // the signal is expected to carry the trimmed address.
        if (QString::fromLatin1(t.zone) == QLatin1String("link"))
            p.provider->onMessageLinkActivated(QStringLiteral("  https://example.org/x  "));
        else
            tap_on(item, QString::fromLatin1(t.zone));
        const char *expected = selecting ? t.selecting : t.normal;
        EXPECT_EQ(record.events.join(QLatin1Char('|')).toStdString(), expected)
            << t.name << (selecting ? " (selecting)" : "");
    }
}

const QString kDir = QDir::tempPath();

INSTANTIATE_TEST_SUITE_P(
    Zones, TapZones,
    ::testing::Values(
        TapCase{"plain bubble", msg(7, "hi"), "msg_bubble", "menu 7", "toggle 7"},
        // A tap beside the links of a text opens the menu as on any text (the label takes
        // taps on the links themselves: LinkedTexts below).
        TapCase{"bubble with a link", msg(7, "see www.example.org"), "msg_bubble", "menu 7", "toggle 7"},
        TapCase{"bubble of a photo", with(msg(7, ""), {{"media_type", "photo"}, {"media_file_id", "3"}}), "msg_bubble",
                "", "toggle 7"},
        TapCase{"time of a text with a link", msg(7, "see www.example.org"), "msg_time_row", "menu 7", "toggle 7"},
        TapCase{"inline time", msg(7, "hi"), "msg_time_inline", "menu 7", "toggle 7"},
        TapCase{"inline status", msg(7, "hi", true), "msg_status_inline", "menu 7", "toggle 7"},
        TapCase{"reply preview", with(msg(7, "hi"), {{"reply_to_message_id", "3"}}), "msg_reply_box", "reply 3",
                "toggle 7"},
        TapCase{
            "sender avatar",
            with(msg(7, "hi"),
                 {{"sender_indent", "true"}, {"sender_show", "true"}, {"sender_user_id", "9"}, {"sender_name", "Ann"}}),
            "msg_avatar", "avatar 9 Ann", "toggle 7"},
        TapCase{"photo box",
                with(msg(7, ""), {{"media_type", "photo"}, {"media_file_id", "3"}, {"media_w", "4"}, {"media_h", "2"}}),
                "msg_media_box", "photo 3 4x2", "toggle 7"},
        TapCase{"video box", with(msg(7, ""), {{"media_type", "video"}, {"media_file_id", "3"}}), "msg_media_box",
                "video 3", "toggle 7"},
        TapCase{"video message box", with(msg(7, ""), {{"media_type", "video_note"}, {"media_file_id", "3"}}),
                "msg_media_box", "note 3 7 msg_media_box", "toggle 7"},
        TapCase{"voice row", with(msg(7, ""), {{"media_type", "voice"}, {"media_file_id", "3"}}), "msg_voice_row",
                "voice 3", "toggle 7"},
        TapCase{"voice time", with(msg(7, ""), {{"media_type", "voice"}, {"media_file_id", "3"}}), "msg_voice_time_row",
                "menu 7", "toggle 7"},
        TapCase{"file icon", with(msg(7, ""), {{"media_type", "file"}, {"media_file_id", "3"}, {"media_name", "a"}}),
                "msg_file_icon_box", "file icon 3 a", "toggle 7"},
        TapCase{"file text", with(msg(7, ""), {{"media_type", "file"}, {"media_file_id", "3"}, {"media_name", "a"}}),
                "msg_file_col", "file 3 a", "toggle 7"},
        TapCase{"comments", with(msg(7, "post"), {{"reply_count", "2"}}), "msg_comments_tap", "comments 7",
                "comments 7"},
        TapCase{"hidden comments button", msg(7, "post"), "msg_comments_tap", "", ""},
        TapCase{"link", msg(7, "see www.example.org"), "link", "link https://example.org/x",
                "link https://example.org/x"},
        TapCase{"row without id", msg(0, "hi"), "msg_bubble", "", ""},
        // Without a file id the box is not shown and carries no ids.
        TapCase{"media box without file", with(msg(7, ""), {{"media_type", "photo"}}), "msg_media_box", "", ""}));

// A reply tap ignores further taps for 600 ms: a tap at +599 gives nothing and one at +600 opens
// the menu.
TEST(TapZones, SuppressionAfterReplyTapAndLongPress) {
    Provider p;
    Recorder record(p.provider);
    VisualNode *item = p.make();
    p.bind(item, with(msg(7, "hi"), {{"reply_to_message_id", "3"}}));
    tap_on(item, QStringLiteral("msg_reply_box"));
    p.clock += 599;
    tap_on(item, QStringLiteral("msg_bubble"));
    p.clock += 1;
    tap_on(item, QStringLiteral("msg_bubble"));
    EXPECT_EQ(record.events, (QStringList{"reply 3", "menu 7"}));
    // A long press blocks the taps of its release; the link still opens.
    TouchEvent down(TouchType::Down, QPointF(), QPointF(), PropagationPhase::AtTarget, item);
    emit item->touch(&down);
    p.clock += 520;
    p.provider->onLongPressTimeout();
    tap_on(item, QStringLiteral("msg_time_inline"));
    p.provider->onMessageLinkActivated(QStringLiteral("   "));
    p.provider->onMessageLinkActivated(QStringLiteral("http://a.b"));
    EXPECT_EQ(record.events, (QStringList{"reply 3", "menu 7", "link http://a.b"}));
}

// --- a laid-out list --------------------------------------------------------------------------------------

struct ListFixture {
    // A list that is really laid out in the scene, with the properties the provider reads: the
    // theme, 1005 as the last read outgoing id, the ready connection and selection mode off.
    explicit ListFixture(bool dark, float width = 720, float height = 1280, float scale = 1.0f) {
        app();
        root = new Container();
        root->setPreferredSize(width, height);
        list = new ListView(root);
        list->setObjectName(QStringLiteral("messages_list"));
        list->setPreferredSize(width, height);
        list->setProperty("ui_dark_theme", dark);
        list->setProperty("chat_last_read_outbox_message_id", 1005);
        list->setProperty("td_connection_state", QStringLiteral("ready"));
        list->setProperty("ui_selection_mode", false);
        model = new ArrayDataModel(list);
        list->setDataModel(model);
        provider = new MessageItemProvider(list, scale, true);
        list->setListItemProvider(provider);
        page = new Page();
        page->setContent(root);
        app()->setScene(page);
    }
    ~ListFixture() {
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget *window() const { return list->window(); }
    // Window coordinates, so taps go through the toolkit's own hit-testing.
    QPointF centreOf(QWidget *w) const { return QPointF(w->mapTo(window(), QPoint(w->width() / 2, w->height() / 2))); }
    QRectF frameOf(QWidget *w) const { return QRectF(QPointF(w->mapTo(window(), QPoint(0, 0))), QSizeF(w->size())); }
    // A press and a release at one point, then the layout settles, so whichever handler the
    // toolkit finds under the point gets the tap.
    void tapAt(const QPointF &pos) {
        touchinput::press(window(), pos);
        touchinput::release(pos);
        widget_test::settleLayout();
    }
    Container *root;
    ListView *list;
    ArrayDataModel *model;
    MessageItemProvider *provider;
    Page *page;
};

TEST(MessageList, ATapReachesOnlyTheInnermostHandler) {
    ListFixture f(true);
    Recorder record(f.provider);
    // A reply long enough to use the multi-line block, so the time row exists beside the reply box
    // and gets a width.
    f.model->append(QVariant(with(msg(11, QStringLiteral("A reply that is long enough to take the multi-line block "
                                                         "of the bubble")),
                                  {{"reply_to_message_id", "10"}, {"reply_preview", "earlier"}})));
    widget_test::settleLayout();
    VisualNode *item = f.list->itemForRow(0);
    ASSERT_NE(item, nullptr);
    const MessageItemControls c = MessageItemControls::findIn(item);
    ASSERT_GT(c.timeRow->width(), 0);
    f.tapAt(f.centreOf(c.replyBox));
    // The tap on the reply box must give only "reply 10" and not also the bubble's menu.
    EXPECT_EQ(record.events, QStringList{"reply 10"});
    // A constant clock of 2^40 ms lies far past the reply tap's window, so the next tap is not
    // ignored.
    f.provider->setClock([] { return qint64(1) << 40; });  // past the reply tap's window
    f.tapAt(f.centreOf(c.timeRow));
    EXPECT_EQ(record.events, (QStringList{"reply 10", "menu 11"}));
}

// The time line of a voice or a file row is its menu area from edge to edge: a tap at its left
// end, in its empty middle or on the time opens the menu; the line above it still plays the
// voice or keeps a copy of the file.
TEST(MessageList, TheWholeTimeLineOfVoiceAndFileRowsOpensTheMenu) {
    ListFixture f(true);
    Recorder record(f.provider);
    f.model->append(QVariant(with(msg(21, ""), {{"media_type", "voice"}, {"media_file_id", "3"}})));
    f.model->append(
        QVariant(with(msg(22, ""), {{"media_type", "file"}, {"media_file_id", "4"}, {"media_name", "minutes.pdf"}})));
    widget_test::settleLayout();
    const MessageItemControls voice = MessageItemControls::findIn(f.list->itemForRow(0));
    const MessageItemControls file = MessageItemControls::findIn(f.list->itemForRow(1));
    struct Line {
        const char *what;
        Container *timeRow;
        Container *above;
        QString menu, rowAction;
    };
    for (const Line &line : {Line{"voice", voice.voiceTimeRow, voice.voiceTop, "menu 21", "voice 3"},
                             Line{"file", file.fileTimeRow, file.fileTop, "menu 22", "file 4 minutes.pdf"}}) {
        SCOPED_TRACE(line.what);
        ASSERT_TRUE(line.timeRow && line.above);
        const QRectF frame = f.frameOf(line.timeRow);
        ASSERT_GT(frame.width(), 100);
        // Taps 3 px inside each end of the time line and one at its middle: each must open the
        // menu.
        for (const qreal x : {frame.left() + 3, frame.center().x(), frame.right() - 3}) {
            record.events.clear();
            f.tapAt(QPointF(x, frame.center().y()));
            EXPECT_EQ(record.events, QStringList{line.menu}) << "at x " << x - frame.left();
        }
        record.events.clear();
        f.tapAt(f.centreOf(line.above));
        EXPECT_EQ(record.events, QStringList{line.rowAction});
    }
}

// A quoted reply's bar runs beside its text, as tall as the text's lines, and the message
// follows right under it: no empty line between the quote and the message.
TEST(MessageList, AReplyBarIsAsTallAsItsQuote) {
    for (const float scale : {0.6f, 0.83f, 1.0f, 1.3f}) {
        // A quote that fits on one line and one that wraps, each at four scales.
        for (const QString &quote : {QStringLiteral("\u4eca\u65e5\u306f\u3044\u3044\u5929\u6c17\u3067\u3059\u306d"),
                                     QStringLiteral("A quoted message long enough to take two lines or more of the "
                                                    "reply box, since the box is narrower than the list")}) {
            SCOPED_TRACE(::testing::Message() << scale << " " << quote.toStdString());
            ListFixture f(true, 768, 1280, scale);
            f.model->append(QVariant(with(msg(31, "Photos from Saturday are up, have a look at the album"),
                                          {{"reply_to_message_id", "30"}, {"reply_preview", quote}})));
            widget_test::settleLayout();
            const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(0));
            ASSERT_TRUE(c.replyBox->isVisible());
            const QRectF bar = f.frameOf(c.replyBar), label = f.frameOf(c.replyLabel), box = f.frameOf(c.replyBox);
            // The bar's top and bottom must each be within 1 of the label's, and the box's bottom
            // minus its padding must meet the label's bottom.
            EXPECT_NEAR(bar.top(), label.top(), 1.0);
            EXPECT_NEAR(bar.bottom(), label.bottom(), 1.0);
            EXPECT_NEAR(box.bottom() - c.replyBox->bottomPadding(), label.bottom(), 1.0);
            Label *text = c.text->isVisible() ? c.text : c.textInline;
            ASSERT_TRUE(text && text->isVisible());
            // Below the box only its bottom margin, much less than a line of the message.
            const qreal gap = f.frameOf(text).top() - box.bottom();
            EXPECT_NEAR(gap, c.replyBox->bottomMargin(), 1.5);
            EXPECT_LT(gap, 0.5 * text->height());
        }
    }
}

TEST(MessageList, BubbleGetsItsRoundedPictureOnceItHasASize) {
    ListFixture f(false);
    f.model->append(QVariant(msg(12, "hello there", true)));
    f.model->append(QVariant(with(msg(13, ""), {{"media_type", "photo"}, {"media_file_id", "5"}})));
    widget_test::settleLayout();
    const MessageItemControls a = MessageItemControls::findIn(f.list->itemForRow(0));
    const MessageItemControls b = MessageItemControls::findIn(f.list->itemForRow(1));
    ASSERT_GT(a.bubble->width(), 0);
    // The rounded picture is made for the bubble's exact size and direction, recorded in the
    // msg_bg_* properties.
    EXPECT_EQ(a.bubble->property("msg_bg_w").toInt(), a.bubble->width());
    EXPECT_EQ(a.bubble->property("msg_bg_h").toInt(), a.bubble->height());
    EXPECT_TRUE(a.bubble->property("msg_bg_out").toBool());
    EXPECT_FALSE(a.bubble->property("msg_bg_dark").toBool());
    ASSERT_GT(f.provider->listWidth(), 0);
    // The bubble's maximum width is 0.85 x (list width - 36). A list 720 wide would allow 0.85 x
    // 684 = 581.4.
    EXPECT_NEAR(a.bubble->maxWidth(), 0.85f * (f.provider->listWidth() - 36), 0.01f);
    EXPECT_EQ(a.reactionsOuter->property("reactions_w").toInt(), a.bubble->width());
    // A caption-less photo stands without a bubble.
    EXPECT_TRUE(b.bubble->property("msg_bg_disabled").toBool());
    EXPECT_EQ(b.bubble->property("msg_bg_w").toInt(), 0);
    EXPECT_EQ(b.bubble->background().argb() >> 24, 0u);
}

// A video whose thumbnail has another shape than its box shows the thumbnail fitted in the box
// with empty bands beside it or above and below it; the duration badge sits on the picture's
// corner, not in a band, at every scale.
struct BadgeCase {
    const char *name;
    float scale;
    int thumbW, thumbH;
};

class DurationBadge : public ::testing::TestWithParam<BadgeCase> {};

TEST_P(DurationBadge, StaysOnTheLetterboxedPicture) {
    const BadgeCase &c = GetParam();
    ListFixture f(true, 720, 1280, c.scale);
    const QString thumb = picture_file(QStringLiteral("badge_thumb_%1x%2.png").arg(c.thumbW).arg(c.thumbH), c.thumbW,
                                       c.thumbH, QColor(230, 40, 40));
    f.model->append(QVariant(with(msg(21, ""), {{"media_type", "video"},
                                                {"media_file_id", "31"},
                                                {"media_w", "1280"},
                                                {"media_h", "720"},
                                                {"media_duration", "65"},
                                                {"media_thumb_file_id", "32"},
                                                {"media_thumb_path", thumb}})));
    widget_test::settleLayout();
    const MessageItemControls m = MessageItemControls::findIn(f.list->itemForRow(0));
    ASSERT_TRUE(m.videoDurBox->isVisible());
    EXPECT_EQ(m.videoDur->text(), "1:05");
    const QRectF box = f.frameOf(m.mediaImg);
    ASSERT_GT(box.width(), 0);
    // The drawn picture is the thumbnail fitted into the box and centred. For example, a 320 x 90
    // thumbnail in a 400 x 225 box is drawn 400 x 112.5, with bands of 56.25 above and below.
    const QSizeF drawn = QSizeF(c.thumbW, c.thumbH).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF picture(box.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
    const QRectF badge = f.frameOf(m.videoDurBox);
    // The badge must lie inside the drawn picture, with 1 px to spare on every side.
    EXPECT_TRUE(picture.adjusted(-1, -1, 1, 1).contains(badge))
        << "picture " << picture.left() << "," << picture.top() << " " << picture.width() << "x" << picture.height()
        << " badge " << badge.left() << "," << badge.top() << " " << badge.width() << "x" << badge.height();
    // Drawn: the picture's red lies right beside the badge and under it.
    const QImage shot = f.window()->grab().toImage();
    // Points halfway between the badge and the picture's right and bottom edges must show the
    // thumbnail's red, above 180, and not a band.
    const QColor right = shot.pixelColor((badge.right() + picture.right()) / 2, badge.center().y());
    const QColor below = shot.pixelColor(badge.center().x(), (badge.bottom() + picture.bottom()) / 2);
    EXPECT_GT(right.red(), 180) << right.name().toStdString();
    EXPECT_GT(below.red(), 180) << below.name().toStdString();
}

// case_names::FromCaseName builds each test name from the case's name field.
INSTANTIATE_TEST_SUITE_P(Shapes, DurationBadge,
                         ::testing::Values(BadgeCase{"square at 1.0", 1.0f, 320, 320},
                                           BadgeCase{"tall at Small", 0.6f, 200, 320},
                                           BadgeCase{"wide at Large", 1.15f, 320, 90},
                                           BadgeCase{"same shape at 1.0", 1.0f, 320, 180}),
                         case_names::FromCaseName());

// A voice or a file row spans its bubble: the title keeps to the left, the duration or the
// size to the right edge, with room between them even when a long name is cut.
TEST(MessageList, VoiceAndFileTitlesKeepApartFromDurationAndSize) {
    ListFixture f(true);
    f.model->append(
        QVariant(with(msg(20, ""), {{"media_type", "voice"}, {"media_file_id", "31"}, {"media_duration", "42"}})));
    f.model->append(QVariant(with(
        msg(21, ""),
        {{"media_type", "file"}, {"media_file_id", "41"}, {"media_name", "budget.csv"}, {"media_size", "55193"}})));
    // An outgoing file whose name has 80 W's, so the title must be cut to keep its distance from
    // the size.
    f.model->append(QVariant(with(msg(22, "", true), {{"media_type", "file"},
                                                      {"media_file_id", "42"},
                                                      {"media_name", QString(80, QLatin1Char('W')) + ".pdf"},
                                                      {"media_size", "2048"}})));
    widget_test::settleLayout();
    const float s = 1.0f;
    struct Pair {
        int row;
        bool voice;
    };
    for (const Pair &pair : {Pair{0, true}, Pair{1, false}, Pair{2, false}}) {
        const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(pair.row));
        Label *title = pair.voice ? c.voiceLabel : c.fileLabel;
        Label *amount = pair.voice ? c.voiceDur : c.fileSize;
        Container *column = pair.voice ? c.voiceCol : c.fileCol;
        ASSERT_GT(amount->width(), 0) << pair.row;
        const QRectF t = f.frameOf(title), a = f.frameOf(amount), col = f.frameOf(column);
        // The amount must start at least 12 x scale - 1 after the title's end and reach the
        // column's right edge within 1. naturalWidth(1e6) is its width with no limit, which the
        // label must show whole.
        EXPECT_GE(a.left() - t.right(), 12 * s - 1) << pair.row << " " << title->text().toStdString();
        EXPECT_NEAR(a.right(), col.right(), 1.0) << pair.row;
        // The whole amount shows.
        EXPECT_GE(amount->width(), amount->naturalWidth(1e6) - 1) << pair.row;
    }
    // The voice bubble is its share of the width, not the width of its words.
    const MessageItemControls voice = MessageItemControls::findIn(f.list->itemForRow(0));
    // The voice bubble's width is 0.65 x (list width - 36), whatever its words need, and its short
    // title leaves more than 12 blank between itself and the duration.
    EXPECT_NEAR(voice.bubble->width(), 0.65f * (f.provider->listWidth() - 36), 1.0);
    // The short title does not reach the duration: blank room lies between them.
    EXPECT_LT(voice.voiceLabel->naturalWidth(1e6) + 12, voice.voiceLabel->width());
}

// A voice row has one size for its content: bound into a control that showed a taller row
// before, and while it plays, it is as tall as when first shown, its label where it was; the
// label "Voice message" shows whole in the room the bubble has, at large scales too.
TEST(VoiceRows, SameSizeInAnyControlAndWhilePlaying) {
    const QString audio = picture_file(QStringLiteral("voice_file.png"), 4, 4);  // any file on disk
    for (float scale : {0.6f, 1.0f, 1.15f, 1.3f}) {
        for (int kind = 0; kind < 3; ++kind) {
            // Incoming, outgoing, and incoming in a group beside the senders' pictures.
            const bool outgoing = kind == 1, group = kind == 2;
            const std::string what = QStringLiteral("at %1%2")
                                         .arg(scale)
                                         .arg(QStringList{"", " (outgoing)", " (group)"}[kind])
                                         .toStdString();
            ListFixture f(true, 768, 1280, scale);
            QVariantMap voice = with(
                msg(70, "", outgoing),
                {{"media_type", "voice"}, {"media_file_id", "71"}, {"media_path", audio}, {"media_duration", "12"}});
            if (group)
                voice = with(voice, {{"sender_indent", "true"},
                                     {"sender_show", "true"},
                                     {"sender_user_id", "9"},
                                     {"sender_name", "Zara Ahmed"}});
            f.model->append(QVariant(voice));
            widget_test::settleLayout();
            VisualNode *item = f.list->itemForRow(0);
            ASSERT_NE(item, nullptr);
            const MessageItemControls c = MessageItemControls::findIn(item);
            const float height = float(qobject_cast<QWidget *>(item)->height());
            const float labelTop = float(f.frameOf(c.voiceLabel).top());
            ASSERT_GT(height, 0) << what;
            EXPECT_GE(c.voiceLabel->width(), c.voiceLabel->naturalWidth(1e6) - 1)
                << what << ": " << c.voiceLabel->shownText().toStdString();
            EXPECT_EQ(c.voiceLabel->shownText(), QStringLiteral("Voice message")) << what;
            EXPECT_NEAR(c.voiceIconBox->width(), c.voiceRow->height(), 1.0) << what;

            // The same control shows a tall file row, then the voice row again.
            f.model->replace(0, QVariant(with(msg(70, ""), {{"media_type", "file"},
                                                            {"media_file_id", "72"},
                                                            {"media_name", QString(300, QLatin1Char('W'))},
                                                            {"media_size", "10"}})));
            widget_test::settleLayout();
            f.model->replace(0, QVariant(voice));
            widget_test::settleLayout();
            ASSERT_EQ(f.list->itemForRow(0), item) << what;
            EXPECT_NEAR(qobject_cast<QWidget *>(item)->height(), height, 0.5) << what << " after another row";
            EXPECT_NEAR(c.voiceIconBox->width(), c.voiceRow->height(), 1.0) << what;

            // Playing, then paused on its bar.
            f.list->setProperty("voice_playing_file_id", 71);
            f.list->setProperty("voice_media_state", 2);
            f.list->setProperty("voice_play_pos_ms", 3000);
            f.list->setProperty("voice_play_dur_ms", 12000);
            f.model->replace(0, QVariant(voice));
            widget_test::settleLayout();
            ASSERT_TRUE(c.voiceProgress->isVisible()) << what;
            EXPECT_NEAR(qobject_cast<QWidget *>(item)->height(), height, 0.5) << what << " while playing";
            EXPECT_NEAR(f.frameOf(c.voiceLabel).top(), labelTop, 0.5) << what << " while playing";
            f.list->setProperty("voice_playing_file_id", 0);
            f.model->replace(0, QVariant(voice));
            widget_test::settleLayout();
            EXPECT_NEAR(qobject_cast<QWidget *>(item)->height(), height, 0.5) << what << " after playing";
        }
    }
}

struct InlineCase {
    const char *name;
    float scale;
    QString text;
    int daysBack;  // 0: today's time only; 800: a date with its year
    bool outgoing;
    int inlineRow;  // 1 inline, 0 the multi-line block, -1 whichever fits
};

class InlineRows : public ::testing::TestWithParam<InlineCase> {};

// Whatever block a short text takes, its time shows whole inside the bubble.
TEST_P(InlineRows, TheTimeIsNeverCut) {
    const InlineCase &k = GetParam();
    ListFixture f(true, 720, 1280, k.scale);
    // The date is daysBack days plus one minute in the past, so 800 days lies in an earlier year
    // and the time text must end with that year.
    const qint64 date = QDateTime::currentSecsSinceEpoch() - qint64(k.daysBack) * 86400 - 60;
    f.model->append(QVariant(with(msg(30, k.text, k.outgoing), {{"date", QString::number(date)}})));
    widget_test::settleLayout();
    const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(0));
    // Exactly one of the two blocks shows. A case with -1 accepts either block, and the other
    // cases name the block they need.
    const bool inlineShown = c.inlineRow->isVisible();
    EXPECT_NE(inlineShown, c.multiCol->isVisible()) << k.name;
    if (k.inlineRow >= 0) {
        EXPECT_EQ(inlineShown, k.inlineRow == 1) << k.name;
    }
    Label *time = inlineShown ? c.timeInline : c.time;
    ASSERT_GT(time->width(), 0) << k.name;
    EXPECT_GE(time->width(), time->naturalWidth(1e6) - 1) << k.name << " " << time->text().toStdString();
    // pad_x is the bubble's horizontal padding as the provider set it. The time's right edge must
    // stay within it, with 1 px to spare.
    const float padX = c.bubble->property("pad_x").toFloat();
    const QRectF bubble = f.frameOf(c.bubble);
    EXPECT_LE(f.frameOf(time).right(), bubble.right() - padX + 1) << k.name;
    if (k.daysBack > 400) {
        const QString year = QString::number(QDateTime::fromSecsSinceEpoch(date).date().year());
        EXPECT_TRUE(time->text().endsWith(year)) << k.name << " " << time->text().toStdString();
    }
    if (inlineShown) {
        EXPECT_GE(c.textInline->width(), c.textInline->naturalWidth(1e6) - 1) << k.name;
        if (k.outgoing) {
            EXPECT_LE(f.frameOf(c.statusInline).right(), bubble.right() - padX + 1) << k.name;
        }
    }
}

const QString kMorning = QString::fromUtf8("Good morning everyone \xE2\x98\x95");
// 42 characters, at the length rule's limit, but wide enough that the cases at 1.0 with a year and
// at 1.3 expect the multi-line block.
const QString kFortyTwo = QStringLiteral("Wide words make a wide line: WWWWWWWWWWWWW");

INSTANTIATE_TEST_SUITE_P(
    Scales, InlineRows,
    ::testing::Values(InlineCase{"short at 1.0", 1.0f, QStringLiteral("Hi"), 0, false, 1},
                      InlineCase{"short outgoing at 1.3", 1.3f, QStringLiteral("Hi"), 0, true, 1},
                      InlineCase{"short with a year at 1.0", 1.0f, QStringLiteral("Hi"), 800, true, 1},
                      InlineCase{"morning at 1.0", 1.0f, kMorning, 0, false, -1},
                      InlineCase{"morning with a date at 1.3", 1.3f, kMorning, 3, false, -1},
                      InlineCase{"morning with a year at 1.3", 1.3f, kMorning, 800, true, -1},
                      InlineCase{"42 wide letters with a year at 1.0", 1.0f, kFortyTwo, 800, true, 0},
                      InlineCase{"42 wide letters at 1.3", 1.3f, kFortyTwo, 3, false, 0},
                      InlineCase{"42 wide letters at 0.5", 0.5f, kFortyTwo, 0, false, -1}));

struct LinkCase {
    const char *name;
    QString text;
    const char *link;  // the address a tap on it opens; "" for a text without links
};

class LinkedTexts : public ::testing::TestWithParam<LinkCase> {};

// The first point of the label, on a grid of 2 px, over which it reports a link.
QPointF link_point(Label *label) {
    // Scans the label row by row on a 2 px grid from (1, 1) and returns the first point with a
    // link under it, or (-1, -1) if there is none.
    for (int y = 1; y < label->height(); y += 2)
        for (int x = 1; x < label->width(); x += 2)
            if (!label->linkAt(QPointF(x, y)).isEmpty()) return QPointF(x, y);
    return QPointF(-1, -1);
}

// Whatever its length, a text with a link draws it and opens it on one tap, once; a tap on
// the bubble beside the link opens the menu, and a text without links is tapped as ever.
TEST_P(LinkedTexts, DrawnAndOpenedOnceWithTheMenuBesideThem) {
    const LinkCase &k = GetParam();
    // A case without a link has an empty address.
    const bool linked = *k.link != 0;
    for (bool outgoing : {false, true}) {
        ListFixture f(true);
        Recorder record(f.provider);
        f.model->append(QVariant(msg(40, k.text, outgoing)));
        widget_test::settleLayout();
        const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(0));
        ASSERT_GT(c.bubble->width(), 0) << k.name;
        EXPECT_EQ(row_has_links(c.bubble), linked) << k.name;
        // A linked text is always drawn by the multi-line label as Html, with the theme's link
        // colour in its markup. One tap on a link point must report that link exactly once.
        if (linked) {
            // Drawn by the block's label, in the link colour.
            EXPECT_FALSE(c.inlineRow->isVisible()) << k.name;
            ASSERT_TRUE(c.text->isVisible()) << k.name;
            EXPECT_EQ(c.text->textFormat(), TextFormat::Html) << k.name;
            EXPECT_TRUE(c.text->text().contains(link_colour(true).name(), Qt::CaseInsensitive)) << k.name;
            const QPointF at = link_point(c.text);
            ASSERT_GE(at.x(), 0) << k.name << " no link under any point of the label";
            f.tapAt(QPointF(c.text->mapTo(f.window(), at.toPoint())));
            EXPECT_EQ(record.events, QStringList{QStringLiteral("link ") + k.link}) << k.name;
        } else {
            Label *label = c.inlineRow->isVisible() ? c.textInline : c.text;
            f.tapAt(f.centreOf(label));
            EXPECT_EQ(record.events, QStringList{"menu 40"}) << k.name;
        }
        // The bubble's padding lies beside every link.
        f.provider->setClock([] { return qint64(1) << 40; });
        record.events.clear();
        const QRectF bubble = f.frameOf(c.bubble);
        f.tapAt(bubble.topLeft() + QPointF(3, 3));
        EXPECT_EQ(record.events, QStringList{"menu 40"}) << k.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LinkedTexts,
    ::testing::Values(LinkCase{"short with a link", QStringLiteral("see https://example.org/x now"),
                               "https://example.org/x"},
                      LinkCase{"only an address", QStringLiteral("https://example.org"), "https://example.org"},
                      LinkCase{"bare host", QStringLiteral("www.example.org"), "http://www.example.org"},
                      LinkCase{"long with a link",
                               QStringLiteral("A longer message that wraps over more than one line, with a link to "
                                              "https://example.org/a/b in it"),
                               "https://example.org/a/b"},
                      LinkCase{"short plain", QStringLiteral("see you now"), ""},
                      LinkCase{"long plain",
                               QStringLiteral("A longer message without any address that wraps over more than "
                                              "one line of the bubble"),
                               ""}),
    [](const auto &info) {
        std::string n = info.param.name;
        for (char &ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

// Long hashes, paths and words in messages and captions at small and large scales: the text
// label lies inside its bubble, as tall as its wrapped lines, and no line runs past its width.
TEST(LongWords, EveryCharacterInsideTheBubble) {
    const QString photo = picture_file(QStringLiteral("long_words.png"), 400, 300);
    const QStringList texts{
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b822cd1"),
        QStringLiteral("sha: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
        QStringLiteral("/home/alex/projects/corvid/build/artifacts/screens/a_rather_long_file_name.png"),
        QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis_and_more_letters_WWWWWWWWWW")};
    for (float scale : {0.6f, 0.85f, 1.0f, 1.3f}) {
        for (const QString &text : texts) {
            for (bool caption : {false, true}) {
                const std::string what =
                    QStringLiteral("%1 at %2%3").arg(text).arg(scale).arg(caption ? " (caption)" : "").toStdString();
                ListFixture f(true, 720, 1280, scale);
                // In the caption case the row is outgoing and carries a photo, so the text lies
                // under a picture in an outgoing bubble.
                QVariantMap row = msg(60, text, caption);
                if (caption)
                    row = with(row, {{"media_type", "photo"},
                                     {"media_file_id", "8"},
                                     {"media_path", photo},
                                     {"media_w", "400"},
                                     {"media_h", "300"}});
                f.model->append(QVariant(row));
                widget_test::settleLayout();
                const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(0));
                ASSERT_TRUE(c.text->isVisible()) << what;
                const QRectF bubble = f.frameOf(c.bubble), label = f.frameOf(c.text);
                EXPECT_GE(label.left(), bubble.left()) << what;
                EXPECT_LE(label.right(), bubble.right() + 0.5) << what;
                EXPECT_LE(label.bottom(), bubble.bottom() + 0.5) << what;
                // The label must be at least as tall as its text wrapped to its width, and taller
                // than that text on one line, which proves it wrapped.
                EXPECT_GE(c.text->height(), c.text->heightAt(c.text->width()) - 0.5) << what;
                // Wider than the line: the text is wrapped over more than one line.
                EXPECT_GT(c.text->height(), c.text->heightAt(1e6) + 1) << what;
            }
        }
    }
}

// Rows of 1 to 7 reactions under a short text, a long text and a voice message, at small and
// large scales: every chip shown is whole inside the row under its bubble, no two overlap, and
// the "+n" chip shows when there are more than five.
TEST(ReactionChips, EveryChipShownIsWhole) {
    const QStringList emoji{QString::fromUtf8("\xF0\x9F\x91\x8D"), QString::fromUtf8("\xE2\x9D\xA4"),
                            QString::fromUtf8("\xF0\x9F\x94\xA5"), QString::fromUtf8("\xF0\x9F\x98\x82"),
                            QString::fromUtf8("\xF0\x9F\x8E\x89"), QString::fromUtf8("\xF0\x9F\x98\xAE"),
                            QString::fromUtf8("\xF0\x9F\x99\x8F")};
    const QList<QVariantMap> bodies{
        msg(50, "ok"), msg(50, "A longer text that takes the whole width of its bubble and wraps", true),
        with(msg(50, ""), {{"media_type", "voice"}, {"media_file_id", "31"}, {"media_duration", "9"}})};
    for (float scale : {0.6f, 1.0f, 1.3f}) {
        for (int n = 1; n <= 7; ++n) {
            QVariantList reactions;
            // The first n reactions, with counts 120, 113, ... (120 - 7i) and the second one
            // chosen.
            for (int i = 0; i < n; ++i)
                reactions << QVariantMap{{"emoji", emoji[i]}, {"count", 120 - 7 * i}, {"chosen", i == 1}};
            for (const QVariantMap &body : bodies) {
                const std::string what = QStringLiteral("%1 reactions at %2 on %3")
                                             .arg(n)
                                             .arg(scale)
                                             .arg(body.value("text").toString())
                                             .toStdString();
                ListFixture f(true, 720, 1280, scale);
                f.model->append(QVariant(with(body, {{"reactions", reactions}})));
                widget_test::settleLayout();
                const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(0));
                ASSERT_TRUE(c.reactionsOuter->isVisible()) << what;
                // The chips' row as far as it shows: inside the row under the bubble, which is
                // as wide as the bubble.
                const QRectF outer = f.frameOf(c.reactionsOuter);
                // The chip row clipped to the row under the bubble: the part of the chips that
                // actually shows.
                const QRectF row = f.frameOf(c.reactionsRow).intersected(outer);
                EXPECT_LE(outer.width(), f.frameOf(c.bubble).width() + 1) << what;
                QList<QRectF> placed;
                int shown = 0;
                for (int i = 0; i < kReactionChipCount; ++i) {
                    if (!c.chips[i]->isVisible()) continue;
                    ++shown;
                    const QRectF chip = f.frameOf(c.chips[i]);
                    EXPECT_GE(chip.left(), row.left() - 0.5) << what << " chip " << i;
                    EXPECT_LE(chip.right(), row.right() + 0.5) << what << " chip " << i;
                    EXPECT_LE(chip.bottom(), row.bottom() + 0.5) << what << " chip " << i;
                    EXPECT_GE(c.chipLabels[i]->width(), c.chipLabels[i]->naturalWidth(1e6) - 1)
                        << what << " chip " << i;
                    for (const QRectF &other : placed)
                        EXPECT_FALSE(chip.adjusted(1, 1, -1, -1).intersects(other)) << what << " chip " << i;
                    placed << chip;
                }
                // At most six chips show. With more than five reactions the sixth reads "+(n -
                // 5)", so 7 reactions give "+2".
                EXPECT_EQ(shown, std::min(n, 6)) << what;
                if (n > 5) {
                    EXPECT_EQ(c.chipLabels[5]->text(), QStringLiteral("+%1").arg(n - 5)) << what;
                }
            }
        }
    }
}

// A voice bubble widens for its chips as a text bubble does, up to a text bubble's largest
// width: where a short text keeps its five chips and "+n" on one line, a voice message does too.
TEST(ReactionChips, AVoiceRowKeepsItsChipsOnAsFewLinesAsAText) {
    const QStringList emoji{QString::fromUtf8("\xF0\x9F\x91\x8D"), QString::fromUtf8("\xE2\x9D\xA4"),
                            QString::fromUtf8("\xF0\x9F\x94\xA5"), QString::fromUtf8("\xF0\x9F\x98\x82"),
                            QString::fromUtf8("\xF0\x9F\x8E\x89"), QString::fromUtf8("\xF0\x9F\x98\xAE"),
                            QString::fromUtf8("\xF0\x9F\x99\x8F")};
    // Counts the lines of chips as the distinct rounded tops of the visible chips.
    auto lines = [](ListFixture &f, const MessageItemControls &c) {
        QSet<int> tops;
        for (int i = 0; i < kReactionChipCount; ++i)
            if (c.chips[i]->isVisible()) tops.insert(qRound(f.frameOf(c.chips[i]).top()));
        return tops.size();
    };
    for (const float scale : {0.6f, 0.83f, 1.0f, 1.15f, 1.3f}) {
        for (const int n : {6, 7}) {
            SCOPED_TRACE(::testing::Message() << n << " reactions at " << scale);
            QVariantList reactions;
            for (int i = 0; i < n; ++i) reactions << QVariantMap{{"emoji", emoji[i]}, {"count", 12 - i}};
            ListFixture f(true, 768, 1280, scale);
            f.model->append(QVariant(with(msg(60, "ok"), {{"reactions", reactions}})));
            f.model->append(QVariant(with(msg(61, ""), {{"media_type", "voice"},
                                                        {"media_file_id", "31"},
                                                        {"media_duration", "52"},
                                                        {"reactions", reactions}})));
            widget_test::settleLayout();
            const MessageItemControls text = MessageItemControls::findIn(f.list->itemForRow(0));
            const MessageItemControls voice = MessageItemControls::findIn(f.list->itemForRow(1));
            ASSERT_EQ(voice.chipLabels[5]->text(), QStringLiteral("+%1").arg(n - 5));
            // The voice row may not need more chip lines than the text row, and its bubble may not
            // be wider than the text bubble's maximum, with 1 px to spare.
            EXPECT_LE(lines(f, voice), lines(f, text));
            // No wider than a text bubble may be.
            EXPECT_LE(voice.bubble->width(), text.bubble->maxWidth() + 1);
        }
    }
}

QList<QVariantMap> every_kind_of_row() {
    const QString photo = picture_file(QStringLiteral("shot_photo.png"), 400, 260, QColor(200, 120, 40));
    const QString thumb = picture_file(QStringLiteral("shot_thumb.png"), 320, 240, QColor(40, 160, 90));
    const QString file = picture_file(QStringLiteral("shot_file.png"), 4, 4);
    const QVariantList reactions{
        QVariantMap{{"emoji", QString::fromUtf8("\xF0\x9F\x91\x8D")}, {"count", 3}},
        QVariantMap{{"emoji", QString::fromUtf8("\xE2\x9D\xA4")}, {"count", 1}, {"chosen", true}}};
    // Ten rows with ids 1000 to 1009. expect_picture_shows_the_rows relies on their order: 0
    // incoming with a sender, 2 outgoing with a reply, 3 the photo and 4 the video with their fill
    // colours.
    return {
        with(msg(1000, "Hello! A short one."),
             {{"sender_indent", "true"}, {"sender_show", "true"}, {"sender_user_id", "5"}, {"sender_name", "Anna"}}),
        with(msg(1001,
                 "A longer message that wraps over more than one line of the bubble, with a link to "
                 "www.example.org in it.\nAnd a second paragraph."),
             {{"sender_indent", "true"}, {"sender_show", "false"}, {"sender_user_id", "5"}, {"reactions", reactions}}),
        with(msg(1002, "Sure, see the picture", true), {{"reply_to_message_id", "1000"}, {"reply_preview", "Hello!"}}),
        with(msg(1003, "", true), {{"media_type", "photo"},
                                   {"media_file_id", "21"},
                                   {"media_path", photo},
                                   {"media_w", "400"},
                                   {"media_h", "260"}}),
        with(msg(1004, "Clip from today"), {{"media_type", "video"},
                                            {"media_file_id", "22"},
                                            {"media_thumb_file_id", "23"},
                                            {"media_thumb_path", thumb},
                                            {"media_duration", "75"},
                                            {"media_w", "320"},
                                            {"media_h", "240"}}),
        with(msg(1005, "", true), {{"media_type", "video_note"},
                                   {"media_file_id", "24"},
                                   {"media_thumb_path", thumb},
                                   {"media_thumb_file_id", "25"}}),
        with(msg(1006, "", true), {{"media_type", "voice"}, {"media_file_id", "26"}, {"media_duration", "14"}}),
        with(msg(1007, ""), {{"media_type", "file"},
                             {"media_file_id", "27"},
                             {"media_name", "report.pdf"},
                             {"media_size", "254000"},
                             {"media_path", file},
                             {"forwarded", "true"}}),
        with(msg(1008, "Pending while offline", true), {{"sending_state", "pending"}}),
        with(msg(1009, "<b>markup stays text</b>", true), {{"sending_state", "failed"}, {"selected", "true"}}),
    };
}

// The icons are drawn into the package at build time; the provider finds them beside the
// running program, so the test program gets a link to them.
void link_package_icons() {
    const QString package = qEnvironmentVariable("CORVID_PROGRAM_DIR");
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/assets");
    // The link is made only when CORVID_PROGRAM_DIR is set and holds an assets folder, and nothing
    // named assets exists beside the test program yet. An existing link or folder is kept.
    if (!package.isEmpty() && QFileInfo(package + QStringLiteral("/assets")).isDir() && !QFileInfo::exists(own))
        QFile::link(package + QStringLiteral("/assets"), own);
}

// Compares colour channels only, ignoring alpha, each within the tolerance.
bool near(QRgb a, QRgb b, int tolerance = 4) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The colour `argb` takes drawn over `below`.
QRgb over(unsigned argb, QRgb below) {
    // Plain alpha blending into an opaque colour. For example, alpha 0xB3 gives a = 0.702, and red
    // 42 over 18 gives round(42 x 0.702 + 18 x 0.298) = 35.
    const double a = qAlpha(argb) / 255.0;
    const auto mix = [a](int top, int bottom) { return qRound(top * a + bottom * (1 - a)); };
    return qRgb(mix(qRed(argb), qRed(below)), mix(qGreen(argb), qGreen(below)), mix(qBlue(argb), qBlue(below)));
}

// Six hex digits of colour without the alpha byte, for failure messages.
QString hex(QRgb rgb) { return QString::number(rgb & 0xFFFFFFu, 16); }

// The picture of every_kind_of_row(), checked where each row is: the row drawn, the bubbles in
// their side's colour, the photo and the video's thumbnail in their files' colours.
void expect_picture_shows_the_rows(const ListFixture &f, const QImage &shot, bool dark) {
    ASSERT_EQ(shot.size(), f.window()->size());
    // Right of the first (incoming, short) row nothing is drawn: the list's own background.
    const QRectF first = f.frameOf(f.list->itemForRow(0));
    // The background is sampled 2 px from the right edge on the first row's centre line, where a
    // short incoming row leaves the list bare.
    const QRgb background = shot.pixel(shot.width() - 2, qRound(first.center().y()));
    for (int row = 0; row < f.model->size(); ++row) {
        const QRect frame = f.frameOf(f.list->itemForRow(row)).toAlignedRect() & shot.rect();
        int drawn = 0;
        // Every row is sampled on a 2 px grid, and more than 150 of its points must differ from
        // the background by more than 6 in some channel.
        for (int y = frame.top(); y <= frame.bottom(); y += 2)
            for (int x = frame.left(); x <= frame.right(); x += 2) drawn += !near(shot.pixel(x, y), background, 6);
        EXPECT_GT(drawn, 150) << "row " << row << " is bare background, dark " << dark;
    }
    struct Bubble {
        int row;
        ThemePair colour;
    };
    for (const Bubble &b : {Bubble{0, msgcolour::incomingBubble}, Bubble{2, msgcolour::outgoingBubble}}) {
        const QRectF bubble = f.frameOf(MessageItemControls::findIn(f.list->itemForRow(b.row)).bubble);
        // The bubble's theme colour drawn over the sampled background, to be found just inside
        // both sides of the bubble at mid height.
        const QRgb expected = over(b.colour.pick(dark), background);
        for (const QPoint at : {QPoint(qRound(bubble.left()) + 4, qRound(bubble.center().y())),
                                QPoint(qRound(bubble.right()) - 5, qRound(bubble.center().y()))}) {
            EXPECT_TRUE(near(shot.pixel(at), expected))
                << "row " << b.row << " bubble " << hex(shot.pixel(at)).toStdString() << ", expected "
                << hex(expected).toStdString();
        }
    }
    // The texts of the first (incoming) and the third (outgoing) row, and the first row's
    // sender name, drawn in their theme's colours inside their labels: enough pixels of the
    // ink's own colour for the strokes of a few letters.
    struct Ink {
        int row;
        const char *what;
        QRgb colour;
    };
    const auto shownText = [](const MessageItemControls &c) {
        // The inline label when it shows non-empty text, otherwise the multi-line one.
        return c.textInline && c.textInline->isVisible() && !c.textInline->text().isEmpty() ? c.textInline : c.text;
    };
    for (const Ink &ink : {Ink{0, "text", msgcolour::messageText(dark, true, false)},
                           Ink{2, "text", msgcolour::messageText(dark, true, true)},
                           Ink{0, "sender", msgcolour::senderLine.pick(dark)}}) {
        const MessageItemControls c = MessageItemControls::findIn(f.list->itemForRow(ink.row));
        Label *label = QByteArray(ink.what) == "sender" ? c.senderIn : shownText(c);
        ASSERT_NE(label, nullptr) << "row " << ink.row << " " << ink.what;
        ASSERT_TRUE(label->isVisible()) << "row " << ink.row << " " << ink.what;
        const QRect box = f.frameOf(label).toAlignedRect() & shot.rect();
        ASSERT_GT(box.width() * box.height(), 100) << "row " << ink.row << " " << ink.what;
        int inked = 0;
        // Counts the label's pixels within 12 of the ink colour. At least 100 are needed.
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x) inked += near(shot.pixel(x, y), ink.colour, 12);
        EXPECT_GE(inked, 100) << "row " << ink.row << " " << ink.what << " (" << label->text().toStdString() << ") has "
                              << inked << " pixels of " << hex(ink.colour).toStdString() << ", dark " << dark;
    }
    // Quarter points of the picture's box: the video's middle holds its play button and its
    // corner its duration.
    struct Media {
        int row;
        QRgb colour;
    };
    for (const Media &m : {Media{3, qRgb(200, 120, 40)}, Media{4, qRgb(40, 160, 90)}}) {
        const QRectF box = f.frameOf(MessageItemControls::findIn(f.list->itemForRow(m.row)).mediaImg);
        ASSERT_GT(box.width(), 40) << m.row;
        for (const QPointF q : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75)}) {
            const QPoint at = (box.topLeft() + QPointF(q.x() * box.width(), q.y() * box.height())).toPoint();
            EXPECT_TRUE(near(shot.pixel(at), m.colour)) << "row " << m.row << " at " << at.x() << "," << at.y()
                                                        << " shows " << hex(shot.pixel(at)).toStdString();
        }
    }
}

void save_list_picture(bool dark, const QString &fileName) {
    link_package_icons();
    // A window 2300 tall, so all ten rows are laid out together. The window is set back to 768 x
    // 1280 at the end, for the tests that come after.
    ListFixture f(dark, 720, 2300);
    app()->mainWindow()->resize(720, 2300);
    for (const QVariantMap &row : every_kind_of_row()) f.model->append(QVariant(row));
    widget_test::settleLayout();
    widget_test::settleLayout();
    const QString path = widget_test::artifactsDir() + QLatin1Char('/') + fileName;
    // The picture is taken through the probe's screenshot call, whose reply is printed if no file
    // appears.
    const QJsonObject reply = corvid::probe::call(QStringLiteral("screenshot"), QJsonObject{{"path", path}});
    EXPECT_TRUE(QFileInfo(path).isFile()) << QJsonDocument(reply).toJson().toStdString();
    // Every row was drawn: each has an item with a width.
    for (int row = 0; row < f.model->size(); ++row) {
        VisualNode *item = f.list->itemForRow(row);
        ASSERT_NE(item, nullptr) << row;
        EXPECT_GT(item->width(), 0) << row;
    }
    expect_picture_shows_the_rows(f, QImage(path), dark);
    app()->mainWindow()->resize(768, 1280);
}

TEST(MessageListPicture, SavesADarkAndALightScreenshot) {
    // The same rows in the dark theme and in the light one, each saved into the artifacts folder.
    save_list_picture(true, QStringLiteral("message_list_dark.png"));
    save_list_picture(false, QStringLiteral("message_list_light.png"));
}

}  // namespace
