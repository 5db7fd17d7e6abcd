// Plain text painted from kept lines: the pixels are QPainter::drawText's, and the lines are laid
// out again only when what they depend on changes.

#include <gtest/gtest.h>

#include <QImage>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "bb/cascades/label.h"
#include "bb/cascades/text_measurements.h"
#include "cascades/plain_text_painter.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

// Registered once at static initialisation; gtest takes ownership of the environment and sets it
// up before any test in the binary runs.
static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

// kLeft is one vertically centred line; kWrapped wraps words and starts at the top of the
// rectangle.
constexpr int kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr int kWrapped = Qt::AlignLeft | Qt::TextWordWrap | Qt::AlignTop;

struct PaintCase {
    const char* name;
    QString text;
    int flags;
    QSize size;
    bool bold = false;
    int pixelSize = 28;
    // A zero value means drawText is given the same flags as the painter.
    int drawTextFlags = 0;  // the flags drawText paints the same pixels with, when not `flags`
};

// gtest prints a failing parameter by its name through this instead of dumping the struct's bytes.
void PrintTo(const PaintCase& c, std::ostream* os) { *os << c.name; }

// Fonts as the interface has them: a CJK text font with the colour emoji font right after it.
QFont fontOf(const PaintCase& c) {
    QFont font;
    // The CJK family comes first, so it draws any glyph it has and the emoji family is only used
    // for the rest.
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")});
    font.setPixelSize(c.pixelSize);
    font.setBold(c.bold);
    return font;
}

QImage background(const PaintCase& c) {
    // The image is 20 pixels larger than the text rectangle, giving a 10 pixel margin on each side
    // that matches the translate in painted().
    QImage image(c.size + QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0x20, 0x30, 0x40));
    return image;
}

// Painted as a label paints: left to right (a widget's direction), clipped to its lines, in a
// colour, on a background.
QImage painted(const PaintCase& c, const std::function<void(QPainter&, const QRectF&)>& draw) {
    // The reference and the painter both go through this function, so any difference in the images
    // comes from the draw callback alone.
    QImage image = background(c);
    QPainter p(&image);
    p.setLayoutDirection(Qt::LeftToRight);
    // The offset moves the text rectangle into the margin, so a glyph drawn slightly outside it
    // would still change the image if the clip failed.
    p.translate(10, 10);
    // With opacity below one, blending with the background becomes part of the comparison.
    p.setOpacity(0.9);
    const QRectF rect(QPointF(0, 0), QSizeF(c.size));
    // Text wider or taller than the rectangle is cut at the same edge in both images.
    p.setClipRect(rect);
    p.setFont(fontOf(c));
    p.setPen(QColor(0xf0, 0xe0, 0xd0));
    draw(p, rect);
    return image;
}

const QString kEmoji = QString::fromUtf8("\xF0\x9F\x94\xA5\xF0\x9F\x98\x80\xE2\x9D\xA4\xEF\xB8\x8F");

class PlainTextPixelsTest : public ::testing::TestWithParam<PaintCase> {};

TEST_P(PlainTextPixelsTest, AreThoseOfDrawText) {
    const PaintCase& c = GetParam();
    // For example, the unbreakable word row paints with kWrapped while drawText is given kWrapped
    // | Qt::TextWrapAnywhere.
    const int reference = c.drawTextFlags ? c.drawTextFlags : c.flags;
    const QImage expected = painted(c, [&](QPainter& p, const QRectF& r) { p.drawText(r, reference, c.text); });
    // If drawText drew nothing, a painter that also drew nothing would match it, so this case
    // fails here first.
    ASSERT_FALSE(expected == background(c)) << c.name << ": drawText painted nothing";
    PlainTextPainter painter;
    // layoutCount is a counter shared by all painters, so only the difference across the two
    // paints is compared.
    const long long before = PlainTextPainter::layoutCount();
    const QImage first = painted(c, [&](QPainter& p, const QRectF& r) { painter.paint(p, r, c.flags, c.text); });
    const QImage again = painted(c, [&](QPainter& p, const QRectF& r) { painter.paint(p, r, c.flags, c.text); });
    EXPECT_TRUE(first == expected) << c.name << ": the first paint differs from drawText's";
    EXPECT_TRUE(again == expected) << c.name << ": a paint from kept lines differs from drawText's";
    // One layout over two paints means the second paint used the lines kept from the first.
    EXPECT_EQ(PlainTextPainter::layoutCount() - before, 1) << c.name << ": not painted from kept lines";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PlainTextPixelsTest,
    ::testing::Values(
        PaintCase{"latin", QStringLiteral("Maya Patel"), kLeft, {300, 40}},
        PaintCase{"bold", QStringLiteral("Corvid Dev"), kLeft, {300, 40}, true},
        PaintCase{"emoji", kEmoji + QStringLiteral(" fire and a smile ") + kEmoji, kLeft, {420, 40}},
        PaintCase{
            "cjk", QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87"), kLeft, {300, 40}},
        PaintCase{"mixed scripts",
                  QString::fromUtf8("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD"
                                    "\xD8\xA8\xD8\xA7 def"),
                  kLeft,
                  {400, 40}},
        PaintCase{"centred", QStringLiteral("12:45"), Qt::AlignHCenter | Qt::AlignVCenter, {200, 40}},
        PaintCase{"right with trailing spaces",
                  QStringLiteral("edited 12:45   "),
                  Qt::AlignRight | Qt::AlignVCenter,
                  {300, 40}},
        PaintCase{"centred with trailing spaces",
                  QStringLiteral("  Today  "),
                  Qt::AlignHCenter | Qt::AlignVCenter,
                  {300, 40}},
        PaintCase{"overflowing one line",
                  QStringLiteral("A title far too long for the narrow space it is given"),
                  kLeft,
                  {150, 40}},
        PaintCase{
            "line feeds, tabs and returns in one line", QStringLiteral("one\ttwo\r\nthree\nfour"), kLeft, {300, 40}},
        PaintCase{"wrapped",
                  QStringLiteral("A message long enough to wrap over several lines in a bubble ") + kEmoji,
                  kWrapped,
                  {260, 400}},
        PaintCase{"wrapped and cut by the line limit",
                  QStringLiteral("A message long enough to wrap over several lines, cut to two of them"),
                  kWrapped,
                  {220, 70}},
        PaintCase{"wrapped with paragraphs",
                  QStringLiteral("first paragraph\n\nthird after an empty line\n"),
                  kWrapped,
                  {300, 200}},
        PaintCase{"wrapped, right",
                  QStringLiteral("short lines that wrap to the right edge"),
                  Qt::AlignRight | Qt::TextWordWrap | Qt::AlignTop,
                  {180, 200}},
        PaintCase{"wrapped, centred",
                  QStringLiteral("short lines that wrap in the middle"),
                  Qt::AlignHCenter | Qt::TextWordWrap | Qt::AlignTop,
                  {180, 200}},
        PaintCase{"wrapped, justified",
                  QStringLiteral("justified lines spread their words over the whole width"),
                  Qt::AlignJustify | Qt::TextWordWrap | Qt::AlignTop,
                  {200, 200}},
        // A word longer than the line is broken where the line ends (drawText does so only when
        // told to wrap anywhere).
        PaintCase{"one unbreakable word",
                  QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
                  kWrapped,
                  {160, 400},
                  false,
                  28,
                  kWrapped | Qt::TextWrapAnywhere},
        PaintCase{"small", QStringLiteral("small print"), kLeft, {120, 20}, false, 13},
        PaintCase{"odd height", QStringLiteral("odd"), kLeft, {60, 33}}),
    [](const ::testing::TestParamInfo<PaintCase>& info) {
        // gtest parameter names may hold only letters, digits and underscores; for example
        // "wrapped, right" becomes "wrapped__right".
        QString name = QString::fromLatin1(info.param.name);
        for (QChar& ch : name)
            if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
        return name.toStdString();
    });

TEST(PlainTextPainterTest, LaysOutAgainOnlyWhenTextFontSizeOrFlagsChange) {
    PaintCase c{"", QStringLiteral("the same text"), kWrapped, {200, 100}};
    PlainTextPainter painter;
    QFont font = fontOf(c);
    QRectF rect(0, 0, 200, 100);
    QString text = c.text;
    int flags = c.flags;
    // Each call paints with the same painter on a fresh image and returns how many layouts that
    // one paint caused.
    const auto layoutsOfOnePaint = [&] {
        QImage image(220, 120, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        p.setLayoutDirection(Qt::LeftToRight);
        p.setFont(font);
        const long long before = PlainTextPainter::layoutCount();
        painter.paint(p, rect, flags, text);
        return PlainTextPainter::layoutCount() - before;
    };
    // The first paint lays out the text; painting again with nothing changed must reuse the lines.
    EXPECT_EQ(layoutsOfOnePaint(), 1);
    EXPECT_EQ(layoutsOfOnePaint(), 0) << "unchanged";
    text = QStringLiteral("another text");
    EXPECT_EQ(layoutsOfOnePaint(), 1) << "text";
    // A width change alone forces a new layout, because wrapping depends on the width.
    rect.setWidth(150);
    EXPECT_EQ(layoutsOfOnePaint(), 1) << "width";
    rect.setHeight(60);
    EXPECT_EQ(layoutsOfOnePaint(), 1) << "height";
    flags = Qt::AlignHCenter | Qt::TextWordWrap | Qt::AlignTop;
    EXPECT_EQ(layoutsOfOnePaint(), 1) << "flags";
    font.setBold(true);
    // The lambda sets the font on each painter, so the bold font reaches the painter as a changed
    // font.
    EXPECT_EQ(layoutsOfOnePaint(), 1) << "font";
    EXPECT_EQ(layoutsOfOnePaint(), 0) << "unchanged again";
    rect.moveTo(5, 5);
    // Only the rectangle's size matters: moving it to 5, 5 keeps the lines.
    EXPECT_EQ(layoutsOfOnePaint(), 0) << "moved";
}

// What the kept lines cannot reproduce is drawn by drawText, with the same pixels.
TEST(PlainTextPainterTest, HandsOtherFlagsAndLayoutsToDrawText) {
    // Each row uses a flag, direction, font or text that the kept lines do not handle, so drawText
    // must paint it.
    struct Other {
        const char* name;
        int flags;
        Qt::LayoutDirection direction;
        bool underline;
        QString text;
    };
    const Other cases[] = {
        {"expanded tabs", kLeft | Qt::TextExpandTabs, Qt::LeftToRight, false, QStringLiteral("a\tb")},
        {"right to left", kLeft, Qt::RightToLeft, false, QStringLiteral("trailing  ")},
        {"direction of the text", Qt::AlignRight | Qt::AlignVCenter, Qt::LayoutDirectionAuto, false,
         QString::fromUtf8("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D  ")},
        {"underlined", kLeft, Qt::LeftToRight, true, QStringLiteral("link")},
        {"length variants", kLeft, Qt::LeftToRight, false,
         QStringLiteral("a long variant") + QChar(ushort(0x9c)) + "a"},
    };
    for (const Other& o : cases) {
        // The small 60 by 40 rectangle clips most of these texts, so the clip is part of each
        // comparison.
        PaintCase c{o.name, o.text, o.flags, {60, 40}};
        // painted() sets left to right first; setUp runs inside the callback and overrides that
        // direction for both images.
        const auto setUp = [&](QPainter& p) {
            p.setLayoutDirection(o.direction);
            QFont font = p.font();
            font.setUnderline(o.underline);
            p.setFont(font);
        };
        const QImage expected = painted(c, [&](QPainter& p, const QRectF& r) {
            setUp(p);
            p.drawText(r, c.flags, c.text);
        });
        PlainTextPainter painter;
        const long long before = PlainTextPainter::layoutCount();
        const QImage image = painted(c, [&](QPainter& p, const QRectF& r) {
            setUp(p);
            painter.paint(p, r, c.flags, c.text);
        });
        EXPECT_TRUE(image == expected) << o.name;
        // An unchanged count shows the painter built no kept lines for these cases.
        EXPECT_EQ(PlainTextPainter::layoutCount(), before) << o.name;
    }
}

// A label repainted as a list scrolls (its text, style and size unchanged) keeps its lines; a
// label given another text lays it out once more.
TEST(LabelPaintTest, ARepaintedLabelKeepsItsLines) {
    auto* label = new Label;
    label->setText(QStringLiteral("a label painted many times ") + kEmoji);
    toolkit_test::show(label);
    // Counts the layouts of a change, the window's own repaint and five more paints.
    const auto layoutsOf = [&](const std::function<void()>& change) {
        const long long before = PlainTextPainter::layoutCount();
        change();
        toolkit_test::settle();
        for (int i = 0; i < 5; ++i) label->grab();
        return PlainTextPainter::layoutCount() - before;
    };
    // No change gives zero layouts, even across the window's repaint and five grabs.
    EXPECT_EQ(layoutsOf([] {}), 0);
    // Setting the same text again must not throw away the kept lines.
    EXPECT_EQ(layoutsOf([&] { label->setText(label->text()); }), 0) << "the same text set again";
    EXPECT_EQ(layoutsOf([&] { label->setText(QStringLiteral("another text")); }), 1) << "another text";
    // A change of font weight through the text style forces exactly one new layout.
    EXPECT_EQ(layoutsOf([&] { label->textStyle()->setFontWeight(FontWeight::Bold); }), 1) << "another font";
}

}  // namespace

// After the release every label lays its text out again at its next paint, with the same
// pixels; later paints keep the new lines.
TEST(LabelPaintTest, ReleasedLabelsLayTheirTextOutAgainAlike) {
    auto* label = new Label;
    label->setText(QStringLiteral("released and painted again ") + kEmoji);
    toolkit_test::show(label);
    toolkit_test::settle();
    const QImage before = label->grab().toImage();
    // After the release, the next grab must lay the text out once and paint the same pixels as
    // before.
    releaseShapedTexts();
    long long layouts = PlainTextPainter::layoutCount();
    const QImage after = label->grab().toImage();
    EXPECT_EQ(PlainTextPainter::layoutCount() - layouts, 1);
    EXPECT_TRUE(after == before);
    // The count is read again so that only the following grab is measured; it must reuse the new
    // lines.
    layouts = PlainTextPainter::layoutCount();
    label->grab();
    EXPECT_EQ(PlainTextPainter::layoutCount(), layouts);
}

namespace {

struct LongWordCase {
    const char* name;
    QString text;
};

class LongWordsTest : public ::testing::TestWithParam<LongWordCase> {};

// The rows of the image with any pixel other than the background's; the rightmost column too.
struct Ink {
    // A value of -1 means no pixel differed from the background.
    int bottom = -1;
    int right = -1;
};

// Scans every pixel; bottom is the lowest row and right the rightmost column that differ from the
// background.
Ink inkOf(const QImage& image, QRgb background) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) {
                ink.bottom = std::max(ink.bottom, y);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

}  // namespace

// A word longer than the line is broken inside, so every character lies within the width;
// the label measures the height the painted lines take.
TEST_P(LongWordsTest, WrapInsideTheWidthAndAreMeasuredAsPainted) {
    const LongWordCase& c = GetParam();
    // The widths are tried with a fresh label each time, so each measurement starts from nothing
    // kept.
    for (int width : {90, 160, 233, 410}) {
        auto* label = new Label;
        label->setMultiline(true);
        label->setText(c.text);
        const qreal measured = label->heightAt(width);
        // The pixel size is set to 28 here, so the comparison with wrappedHeight does not rely on
        // the label's font size.
        QFont font = label->QWidget::font();
        font.setPixelSize(28);
        // The label's height is wrappedHeight rounded up; for example 95.2 becomes 96.
        EXPECT_EQ(measured, std::ceil(PlainTextPainter::wrappedHeight(font, width, c.text))) << c.name << " " << width;

        // Painted unclipped, well inside a larger picture.
        QImage image(width + 200, int(measured) + 200, QImage::Format_ARGB32_Premultiplied);
        const QRgb bg = qRgb(0x20, 0x30, 0x40);
        // The 200 pixels added to each side of the width and height leave room for ink past the
        // line's end or below the measured height to land in the image and be found.
        image.fill(bg);
        {
            QPainter p(&image);
            p.setLayoutDirection(Qt::LeftToRight);
            p.setFont(font);
            p.setPen(QColor(0xf0, 0xe0, 0xd0));
            PlainTextPainter painter;
            // A rectangle 1e5 tall lets the rectangle's height cut no line, so every line the
            // painter lays out is drawn.
            painter.paint(p, QRectF(0, 0, width, 1e5), kWrapped, c.text);
        }
        const Ink ink = inkOf(image, bg);
        // ASSERT stops this case when nothing was painted, since the checks below would then pass
        // on -1.
        ASSERT_GE(ink.bottom, 0) << c.name;
        EXPECT_LT(ink.right, width) << c.name << " at " << width << ": drawn past the line's end";
        EXPECT_LT(ink.bottom, measured) << c.name << " at " << width << ": drawn below the measured height";
        // The lowest ink must fall within the last line's spacing; with measured 120 and a spacing
        // of 40 it must lie below row 80.
        EXPECT_GT(ink.bottom, measured - QFontMetricsF(font).lineSpacing())
            << c.name << " at " << width << ": measured a line never drawn";
        // The label is deleted at the end of each width because it is never shown.
        delete label;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Words, LongWordsTest,
    ::testing::Values(
        LongWordCase{"hash", QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b822cd1")},
        LongWordCase{"hash after words",
                     QStringLiteral("sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 ok")},
        LongWordCase{"path", QStringLiteral("/home/alex/projects/corvid/build/artifacts/screens/dark_large.png")},
        LongWordCase{"word with marks and emoji",
                     QString::fromUtf8("Supercalifragilistic\xC3\xA9xpialid\xC3\xB4\x63ious\xF0\x9F\x94\xA5"
                                       "WWWWWWWWWWWWWWWWWWWWWW")},
        LongWordCase{"lines of long words", QStringLiteral("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"
                                                           "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb")}),
    [](const ::testing::TestParamInfo<LongWordCase>& info) {
        QString name = QString::fromLatin1(info.param.name);
        for (QChar& ch : name)
            if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
        return name.toStdString();
    });
