// The chat rows as drawn: a fixture of chats bound into a real list view offscreen, read
// back through the controls' object names, and a picture of the list for a person to check.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QFontDatabase>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextOption>
#include <QTextLayout>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>
#include <corvid/probe/probe.h>

#include "ui_kit/app_fonts.h"
#include "ui_kit/avatar_images.h"
#include "chats/chat_item_provider.h"
#include "ui_kit/chat_row.h"
#include "widget_app_test_support.h"

using namespace bb::cascades;

namespace {

// Every test shares one application, set up with a data directory of its own.
Application *app() { return widget_test::ensureCascadesAppWithDataDir("chatlist_provider_test"); }

// last_date is one minute before now. unread is stored as a string, and the content type defaults
// to empty.
QVariantMap chat(qint64 id, const QString &title, int unread, const QString &text, const QString &contentType = {}) {
    return {{"id", QString::number(id)},
            {"title", title},
            {"unread_count", QString::number(unread)},
            {"last_text", text},
            {"last_content_type", contentType},
            {"last_date", QString::number(QDateTime::currentSecsSinceEpoch() - 60)}};
}

// Builds a real list view of the given width and 1280 high, with the model parented to the list
// and rows drawn by ChatItemProvider at uiScale. The page becomes the scene so the rows lay out.
// Tests then find controls by object name inside a row's item.
struct ListFixture {
    explicit ListFixture(float uiScale, int width = 720) {
        app();
        root = new Container();
        root->setPreferredSize(width, 1280);
        list = new ListView(root);
        list->setObjectName(QStringLiteral("chats_list"));
        list->setPreferredSize(width, 1280);
        model = new ArrayDataModel(list);
        list->setDataModel(model);
        provider = new ChatItemProvider(list, uiScale);
        list->setListItemProvider(provider);
        page = new Page();
        page->setContent(root);
        app()->setScene(page);
    }
    // Clearing the scene and then flushing deferred deletes leaves no widgets from this fixture
    // behind for the next one.
    ~ListFixture() {
        app()->setScene(nullptr);  // the window releases the page
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Returns nullptr for a row with no item, and control() returns nullptr too, so the ASSERTs
    // stop the test before any dereference.
    VisualNode *item(int row) const { return list->itemForRow(row); }
    template <typename T>
    T *control(int row, const char *name) const {
        // findChild matches the object name the provider gave each control.
        return item(row) ? item(row)->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    Container *root;
    ListView *list;
    ArrayDataModel *model;
    ChatItemProvider *provider;
    Page *page;
};

// badgeText is compared as a std::string, so an empty text is "".
struct RowCase {
    const char *name;
    QVariantMap row;
    bool badgeVisible;
    const char *badgeText;
    QString letter;
    QString preview;
};

class ChatRowBinding : public ::testing::TestWithParam<RowCase> {};

// Every label must use plain text format, so markup in a title or preview shows literally.
TEST_P(ChatRowBinding, ShowsTheRowsValues) {
    const RowCase &c = GetParam();
    ListFixture f(1.0f);
    f.model->append(QVariant(c.row));
    widget_test::settleLayout();
    ASSERT_NE(f.item(0), nullptr);
    ASSERT_NE(f.control<Container>(0, "badge"), nullptr);
    EXPECT_EQ(f.control<Container>(0, "badge")->isVisible(), c.badgeVisible) << c.name;
    EXPECT_EQ(f.control<Label>(0, "badge_num")->text().toStdString(), c.badgeText) << c.name;
    EXPECT_EQ(f.control<Label>(0, "avatar_letter")->text(), c.letter) << c.name;
    EXPECT_EQ(f.control<Label>(0, "preview")->text(), c.preview) << c.name;
    EXPECT_EQ(f.control<Label>(0, "title")->text(), c.row.value("title").toString()) << c.name;
    for (const char *label : {"title", "preview", "time", "badge_num", "avatar_letter"})
        EXPECT_EQ(f.control<Label>(0, label)->textFormat(), TextFormat::Plain) << label;
}

// 99 unread shows "99" and 100 shows "99+". An unread count that is not a number hides the badge,
// and that row has no last_text, so the preview is empty. A blank title shows "?", and a markup
// title's letter is its first character, "<".
INSTANTIATE_TEST_SUITE_P(
    Rows, ChatRowBinding,
    ::testing::Values(RowCase{"no unread", chat(1, "alice", 0, "hi"), false, "", "A", "hi"},
                      RowCase{"99 unread", chat(2, "Bob", 99, "x"), true, "99", "B", "x"},
                      RowCase{"100 unread", chat(3, "Carol", 100, "x"), true, "99+", "C", "x"},
                      RowCase{"unread not a number", QVariantMap{{"id", "4"}, {"title", "D"}, {"unread_count", "lots"}},
                              false, "", "D", ""},
                      RowCase{"blank title", chat(5, "   ", 1, "x"), true, "1", "?", "x"},
                      RowCase{"empty text shows the content type", chat(6, "Eve", 0, "", "messagePhoto"), false, "",
                              "E", "messagePhoto"},
                      RowCase{"markup title stays text", chat(7, "<b>Mallory</b>", 0, "<i>x</i>"), false, "", "<",
                              "<i>x</i>"}));

// A label breaks its line at a line feed and the row is one line high: the title and the
// preview are shown on one line, every break a blank.
struct OneLineCase {
    // The same text feeds both the title and the preview.
    const char *name;
    QString text;
    QString shown;
    // Left null when the title shows the same as the preview.
    QString title = QString();  // the title where it differs from the preview
};

class ChatRowOneLine : public ::testing::TestWithParam<OneLineCase> {};

// Row 0 has the text as both title and preview. Row 1 has an empty last_text, so its preview comes
// from the content type, which carries the same text. Both paths must flatten the breaks.
TEST_P(ChatRowOneLine, TitleAndPreviewShowEveryLine) {
    const OneLineCase &c = GetParam();
    ListFixture f(1.0f);
    f.model->append(QVariant(chat(1, c.text, 0, c.text)));
    f.model->append(QVariant(chat(2, "Photo", 0, QString(), c.text)));  // the content type stands in
    widget_test::settleLayout();
    ASSERT_NE(f.item(1), nullptr);
    EXPECT_EQ(f.control<Label>(0, "title")->text(), c.title.isNull() ? c.shown : c.title) << c.name;
    EXPECT_EQ(f.control<Label>(0, "preview")->text(), c.shown) << c.name;
    EXPECT_EQ(f.control<Label>(1, "preview")->text(), c.shown) << c.name;
    // The row keeps the title as the chat has it.
    EXPECT_EQ(f.model->value(0).toMap().value("title").toString(), c.text) << c.name;
}

// CR LF becomes one blank, while two line feeds give two blanks. Each separator becomes a blank,
// and a tab stays in the preview but turns into a blank in the title.
INSTANTIATE_TEST_SUITE_P(
    Breaks, ChatRowOneLine,
    ::testing::Values(OneLineCase{"line feed", "Team\nberlin", "Team berlin"},
                      OneLineCase{"CR LF is one break", "Team\r\nberlin", "Team berlin"},
                      OneLineCase{"lone CR", "a\rb", "a b"}, OneLineCase{"two line feeds", "a\n\nb", "a  b"},
                      OneLineCase{"leading and trailing", "\nmid\n", " mid "},
                      OneLineCase{"line separator",
                                  QString::fromUtf8("a\xE2\x80\xA8"
                                                    "b"),
                                  "a b"},
                      OneLineCase{"paragraph separator",
                                  QString::fromUtf8("a\xE2\x80\xA9"
                                                    "b"),
                                  "a b"},
                      OneLineCase{"a tab stays in the preview, a title has a blank", "a\tb c", "a\tb c", "a b c"}));

// Emoji come from the colour emoji font (fonts-noto-color-emoji, installed by the setup
// script): drawn, the title and the preview have coloured pixels where a missing glyph
// would leave an empty box in the text colour.
int saturated_pixels(QWidget *widget) {
    // Counts opaque pixels (alpha over 128) that are strongly saturated (over 100 of 255) and not
    // dark (value over 80). Grey, white and black text never counts.
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.alpha() > 128 && colour.hsvSaturation() > 100 && colour.value() > 80) ++count;
        }
    return count;
}

// The emoji row must give more than 100 coloured pixels in the title and 50 in the preview. The
// plain row gives none, so any colour comes from the emoji.
TEST(ChatRowEmoji, TitleAndPreviewDrawEmojiInColour) {
    app();
    ASSERT_TRUE(QFontDatabase().families().contains(QStringLiteral("Noto Color Emoji")))
        << "the colour emoji font is missing (scripts/setup.sh installs fonts-noto-color-emoji)";
    ListFixture f(1.0f, 720);
    f.model->append(QVariant(chat(1, QString::fromUtf8("\xF0\x9F\x9A\x80 Launch \xF0\x9F\x90\xA6"), 0,
                                  QString::fromUtf8("See you at \xF0\x9F\x8E\x89 the party"))));
    f.model->append(QVariant(chat(2, QStringLiteral("Launch"), 0, QStringLiteral("See you at the party"))));
    widget_test::settleLayout();
    Label *emojiTitle = f.control<Label>(0, "title");
    Label *plainTitle = f.control<Label>(1, "title");
    ASSERT_TRUE(emojiTitle && plainTitle);
    ASSERT_GT(emojiTitle->width(), 0);
    EXPECT_GT(saturated_pixels(emojiTitle), 100);
    EXPECT_GT(saturated_pixels(f.control<Label>(0, "preview")), 50);
    // The plain row is grey and white: the colour comes from the emoji alone.
    EXPECT_EQ(saturated_pixels(plainTitle), 0);
    EXPECT_EQ(saturated_pixels(f.control<Label>(1, "preview")), 0);
}

// Emoji that the usual text font also has (in black outlines) are drawn in colour with the
// application's fonts, each of them; Japanese has its glyphs. The fonts come from the setup
// script (fonts-noto-cjk, fonts-noto-color-emoji).
TEST(ChatRowEmoji, ApplicationFontsDrawTextFontEmojiInColour) {
    app();
    // The application font is restored at the end, after the fixture's scope has closed.
    const QFont before = QApplication::font();
    ASSERT_TRUE(use_application_fonts()) << "scripts/setup.sh installs fonts-noto-cjk and fonts-noto-color-emoji";
    EXPECT_EQ(QApplication::font().families(), application_font_families());
    {
        ListFixture f(1.0f, 720);
        f.model->append(QVariant(chat(1, QString::fromUtf8("\xF0\x9F\x98\x82\xE2\x9D\xA4\xE2\x98\x95"), 0,
                                      QString::fromUtf8("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF"))));
        widget_test::settleLayout();
        Label *title = f.control<Label>(0, "title");
        ASSERT_TRUE(title);
        ASSERT_GT(title->width(), 0);
        const QImage image = title->grab().toImage();
        // Splits the title's unwrapped width into three equal parts, one per emoji. Each part must
        // hold more than 20 pixels over a lower saturation bar of 60.
        const int third = int(title->naturalWidth(1e6)) / 3;
        for (int k = 0; k < 3; ++k) {
            int coloured = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = k * third; x < (k + 1) * third && x < image.width(); ++x) {
                    const QColor colour = image.pixelColor(x, y);
                    if (colour.alpha() > 128 && colour.hsvSaturation() > 60 && colour.value() > 80) ++coloured;
                }
            EXPECT_GT(coloured, 20) << "emoji " << k;
        }
        // The primary font has the Japanese letters: no fallback box.
        const QFontMetricsF metrics(QApplication::font());
        // inFont on the primary font's metrics fails if these characters would need a fallback
        // font.
        for (const QChar c : QString::fromUtf8("\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF"))
            EXPECT_TRUE(metrics.inFont(c)) << c.unicode();
    }
    QApplication::setFont(before);
}

// With a picture, the image shows and both the letter and the container's background are hidden.
// argb() >> 24 is the alpha byte, and it must be 0.
TEST(ChatRowAvatar, PictureHidesTheLetterAndPlaceholder) {
    QTemporaryDir dir;
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(picture.save(source));
    ListFixture f(1.0f);
    QVariantMap withPicture = chat(1, "Pic", 0, "x");
    withPicture.insert("avatar_path", ensure_rounded_avatar_png_in(dir.filePath("avatar-cache"), 9, source));
    f.model->append(QVariant(withPicture));
    f.model->append(QVariant(chat(2, "NoPic", 0, "y")));
    widget_test::settleLayout();
    EXPECT_TRUE(f.control<ImageView>(0, "avatar_img")->isVisible());
    EXPECT_FALSE(f.control<Label>(0, "avatar_letter")->isVisible());
    EXPECT_EQ(f.control<Container>(0, "avatar")->background().argb() >> 24, 0u);
    EXPECT_FALSE(f.control<ImageView>(1, "avatar_img")->isVisible());
    EXPECT_TRUE(f.control<Label>(1, "avatar_letter")->isVisible());
    // A recycled item shows the next row's state, not the one before.
    f.model->replace(0, QVariant(chat(1, "Pic", 0, "x")));
    widget_test::settleLayout();
    EXPECT_FALSE(f.control<ImageView>(0, "avatar_img")->isVisible());
    EXPECT_TRUE(f.control<Label>(0, "avatar_letter")->isVisible());
}

// How many lines a text takes in a label of that font and width, wrapped as labels wrap.
int wrappedLines(const QString &text, const QFont &font, qreal width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

// The single ellipsis character, which tests compare against in place of three full stops.
const QString kEllipsis = QString(QChar(0x2026));

// A preview that needs more than the label's two lines is cut on the second one after a whole
// character and ends in one "…", at every scale; a text cut before it came ("..." or "…") is
// not marked again; a text that fits is shown as it is.
TEST(ChatRowPreview, ALongPreviewEndsItsLastLineInOneEllipsis) {
    // Four repeats of the sentence are far more than two lines at any tested scale. "short text
    // cut before" already ends in "..." and fits, so it must show as it is.
    const QString words =
        QStringLiteral("The quick brown fox jumps over the lazy dog while the list cannot hold the ").repeated(4);
    const struct {
        const char *what;
        QString text;
        bool cut;
    } cases[] = {
        {"long plain text", words, true},
        {"long text cut before with three full stops", words.left(200) + "...", true},
        {"long text cut before with an ellipsis", words.left(200) + kEllipsis, true},
        {"emoji at the cut", QStringLiteral("\U0001F600\U0001F44D\U0001F3FD").repeated(60), true},
        {"a long word", QString(200, QLatin1Char('x')), true},
        {"short text", QStringLiteral("See you at 8"), false},
        {"short text cut before", QStringLiteral("It was a long day..."), false},
    };
    // A fresh fixture for each scale. Each cut preview must end in one ellipsis, with no full stop
    // or second ellipsis before it. What precedes it must be a prefix of the original that does
    // not end in a high surrogate, and the whole must wrap to exactly two lines.
    for (const float scale : {0.6f, 1.0f, 1.3f}) {
        ListFixture f(scale);
        for (const auto &c : cases) f.model->append(QVariant(chat(1, "Chat", 0, c.text)));
        widget_test::settleLayout();
        for (int i = 0; i < int(std::size(cases)); ++i) {
            const auto &c = cases[i];
            SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.what).arg(scale).toStdString());
            Label *preview = f.control<Label>(i, "preview");
            ASSERT_TRUE(preview);
            const QString shown = preview->text();
            if (!c.cut) {
                EXPECT_EQ(shown, c.text);
                continue;
            }
            ASSERT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
            EXPECT_FALSE(shown.endsWith("." + kEllipsis) || shown.endsWith(kEllipsis + kEllipsis))
                << shown.toStdString();
            const QString kept = shown.chopped(1);
            EXPECT_TRUE(c.text.startsWith(kept)) << shown.toStdString();
            EXPECT_FALSE(kept.back().isHighSurrogate()) << "a whole character before the ellipsis";
            QFont font = static_cast<QWidget *>(preview)->font();
            // Takes the pixel size from the label's text style, rounded and at least 1, so the
            // measured lines use the font the label draws with.
            font.setPixelSize(std::max(1, int(std::lround(preview->textStyle()->pixelSize()))));
            EXPECT_EQ(wrappedLines(shown, font, preview->width()), 2) << shown.toStdString();
        }
    }
}

// Without a badge the preview may reach the list width less 194. A badge takes 56 more, plus 8 for
// the gap, at scale 1.
TEST(ChatRowPreview, BadgeMakesThePreviewNarrower) {
    ListFixture f(1.0f, 720);
    f.model->append(QVariant(chat(1, "A", 0, "text")));
    f.model->append(QVariant(chat(2, "B", 3, "text")));
    widget_test::settleLayout();
    ASSERT_GT(f.provider->listWidth(), 0);
    const float without = f.control<Label>(0, "preview")->maxWidth();
    const float with = f.control<Label>(1, "preview")->maxWidth();
    EXPECT_FLOAT_EQ(without, f.provider->listWidth() - 194);
    EXPECT_FLOAT_EQ(without - with, 56 + 8);
}

// At each scale, the preview's right edge must stay at least 8·s before the badge, and the badge
// must end inside the 768-wide list.
TEST(ChatRowPreview, ALongPreviewKeepsItsGapToTheBadge) {
    const QString longText = QStringLiteral(
        "Long message: we went up the ridge early, had breakfast at the hut, then took the long way down");
    for (const float scale : {0.6f, 1.0f, 1.15f, 1.3f}) {
        ListFixture f(scale, 768);
        f.model->append(QVariant(chat(1, "Corvid Dev", 30, longText)));
        widget_test::settleLayout();
        Label *preview = f.control<Label>(0, "preview");
        Container *badge = f.control<Container>(0, "badge");
        ASSERT_TRUE(preview && badge && badge->isVisible()) << scale;
        const int previewRight = preview->mapTo(preview->window(), QPoint(preview->width(), 0)).x();
        const int badgeLeft = badge->mapTo(badge->window(), QPoint(0, 0)).x();
        const float gap = 8 * chat_row_metrics(scale, 1.0f).s;
        EXPECT_GE(badgeLeft - previewRight, static_cast<int>(gap)) << "scale " << scale;
        EXPECT_LE(badge->mapTo(badge->window(), QPoint(badge->width(), 0)).x(), 768) << "scale " << scale;
    }
}

// expected is the preview width, or 0 when nothing is left.
struct WidthCase {
    float listWidth, uiScale;
    bool badge;
    float expected;
};

class PreviewWidthTable : public ::testing::TestWithParam<WidthCase> {};

// Trace: 720 − 194 = 526, and with a badge 526 − 56 − 8 = 462. The table expects scale 0.3 to act
// as 0.35 with a 40 badge, 1.3 to act as 1.15, and a 100-wide list to give 0 rather than a
// negative width.
TEST_P(PreviewWidthTable, ListWidthLessAvatarSpacersAndBadge) {
    const WidthCase &c = GetParam();
    EXPECT_NEAR(chat_preview_width(c.listWidth, c.uiScale, c.badge), c.expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Widths, PreviewWidthTable,
                         ::testing::Values(WidthCase{720, 1.0f, false, 526}, WidthCase{720, 1.0f, true, 462},
                                           WidthCase{720, 0.3f, false, 720 - 194 * 0.35f},
                                           WidthCase{720, 0.3f, true, 720 - 194 * 0.35f - 40 - 8 * 0.35f},
                                           WidthCase{720, 1.3f, false, 720 - 194 * 1.15f},
                                           WidthCase{100, 1.0f, true, 0}, WidthCase{0, 1.0f, false, 0}));

// k is the second input of chat_row_metrics. f is the scale the fonts use.
struct MetricsCase {
    float uiScale, k;
    float avatar, badge, title, fontScale;
};

class RowMetricsTable : public ::testing::TestWithParam<MetricsCase> {};

// Scales are compared to 1e-3 and f to 1e-5; the title font percent must match exactly.
TEST_P(RowMetricsTable, ClampedScalesAndTitleFont) {
    const MetricsCase &c = GetParam();
    const ChatRowMetrics m = chat_row_metrics(c.uiScale, c.k);
    EXPECT_NEAR(m.avatarSide, c.avatar, 1e-3);
    EXPECT_NEAR(m.badgeSide, c.badge, 1e-3);
    EXPECT_FLOAT_EQ(m.titleFontPercent, c.title);
    EXPECT_NEAR(m.f, c.fontScale, 1e-5);
}

// Traces: 0.3 gives 144·0.35 = 50.4 and 1.3 gives 144·1.15 = 165.6 and 56·1.15 = 64.4. At 0.6,
// 56·0.6 = 33.6 is raised to 40. At scale 1, k = 0.5, 1.3 and 2 give title fonts of 120, 110 and
// 105.
INSTANTIATE_TEST_SUITE_P(
    Scales, RowMetricsTable,
    ::testing::Values(MetricsCase{0.3f, 1.0f, 50.4f, 40, 105, 0.35f}, MetricsCase{1.3f, 1.0f, 165.6f, 64.4f, 120, 1.0f},
                      MetricsCase{1.0f, 1.3f, 144, 56, 110, 1.0f}, MetricsCase{1.0f, 2.0f, 144, 56, 105, 1.0f},
                      MetricsCase{0.6f, 1.0f, 86.4f, 40, 105, 0.6f}, MetricsCase{1.0f, 0.5f, 144, 56, 120, 1.0f}));

// The file name carries the size, so size 56 gives a 56×56 image. Size 0 gives an empty path.
TEST(UnreadBadge, PictureIsWrittenOncePerSize) {
    app();
    const QString path = unread_badge_png(56);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/unread_badge_bg_rr_56_r10_a128.png")));
    EXPECT_EQ(QImage(path).size(), QSize(56, 56));
    EXPECT_TRUE(unread_badge_png(0).isEmpty());
}

// Six rows with mixed scripts, markup and control characters, and one unread count over 99. The
// probe writes the screenshot; the test checks only that the file exists and prints the probe's
// reply if it does not.
TEST(ChatListPicture, SavesAScreenshotOfTheList) {
    ListFixture f(1.0f, 720);
    const char *titles[] = {"Saved Messages",
                            "Жанна",
                            "\xF0\x9F\x9A\x80 Launch team",
                            "<b>not bold</b>",
                            "\xE2\x80\xAE"
                            "evil",
                            "Bob"};
    int unread[] = {0, 3, 120, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        f.model->append(QVariant(chat(100 + i, QString::fromUtf8(titles[i]), unread[i],
                                      QStringLiteral("A preview line that is long enough to wrap onto a second line of "
                                                     "the row and then be cut off there"))));
    widget_test::settleLayout();
    const QString path = widget_test::artifactsDir() + QStringLiteral("/chat_list_rows.png");
    const QJsonObject reply = corvid::probe::call(QStringLiteral("screenshot"), QJsonObject{{"path", path}});
    EXPECT_TRUE(QFileInfo(path).isFile()) << QJsonDocument(reply).toJson().toStdString();
}

}  // namespace
