// A one-line label whose text is wider than the label ends in "…" after the last whole character
// that fits (an emoji sequence, a flag, a letter with its mark, a Japanese character), at every
// interface scale, and shows those pixels; a text that fits is shown whole.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QStringList>
#include <cmath>

#include "bb/cascades/container.h"
#include "bb/cascades/label.h"
#include "bb/cascades/layouts.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

const QString kEllipsis(QChar(0x2026));

struct ElisionCase {
    const char* name;
    // The text as the characters a reader sees, so a cut can be checked against them.
    QStringList characters;
    float width;  // at scale 1.0
    bool bold = false;
};

QStringList letters(const QString& text) {
    QStringList out;
    for (const QChar c : text) out << QString(c);
    return out;
}

const QString kFamily = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
const QString kThumbsUpDark = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF");
const QString kFlagJapan = QString::fromUtf8("\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
const QString kHeart = QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F");
const QString kFire = QString::fromUtf8("\xF0\x9F\x94\xA5");
const QString kRainbowFlag = QString::fromUtf8("\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88");

QStringList repeated(const QStringList& characters, int times) {
    QStringList out;
    for (int i = 0; i < times; ++i) out << characters;
    return out;
}

const ElisionCase kCases[] = {
    {"latin title", letters(QStringLiteral("Corvid Developers Lounge (official group) for everyone")), 300, true},
    {"file name", letters(QStringLiteral("Quarterly_financial_report_2026_final_v3.pdf")), 280},
    {"japanese title",
     letters(QString::fromUtf8("\xE9\x80\xB1\xE6\x9C\xAB\xE3\x83\x8F\xE3\x82\xA4\xE3\x82\xAD"
                               "\xE3\x83\xB3\xE3\x82\xB0\xE9\x83\xA8\xE3\x81\xAE\xE4\xBB\xB2"
                               "\xE9\x96\x93\xE3\x81\x9F\xE3\x81\xA1\xE3\x81\xA8\xE4\xB8\x80"
                               "\xE7\xB7\x92\xE3\x81\xAB")),
     260, true},
    {"emoji sequences",
     repeated({kFamily, QStringLiteral(" "), kThumbsUpDark, kFlagJapan, kHeart, kRainbowFlag, kFire}, 4), 250},
    {"emoji after words", letters(QStringLiteral("Party tonight ")) + repeated({kFamily, kFlagJapan, kThumbsUpDark}, 5),
     330},
    {"letters with combining marks",
     repeated({QString::fromUtf8("e\xCC\x81"), QString::fromUtf8("a\xCC\x8A"), QStringLiteral("n"),
               QString::fromUtf8("o\xCC\x88\xCC\xB1")},
              12),
     220},
    {"mixed",
     letters(QStringLiteral("Chlo")) + QStringList{QString::fromUtf8("\xC3\xA9"), QStringLiteral(" ")} +
         letters(QString::fromUtf8("\xE3\x81\x95\xE3\x82\x93")) + repeated({kFire, kFamily}, 6),
     240},
};

constexpr float kScales[] = {0.6f, 0.83f, 1.0f, 1.3f};

struct Scaled {
    ElisionCase c;
    float scale;
};

void PrintTo(const Scaled& s, std::ostream* os) { *os << s.c.name << " at " << s.scale; }

std::vector<Scaled> allCases() {
    std::vector<Scaled> out;
    for (const ElisionCase& c : kCases)
        for (float scale : kScales) out.push_back({c, scale});
    return out;
}

// The interface's fonts: a CJK text font with the colour emoji font after it.
QFont interfaceFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Color Emoji")});
    return font;
}

constexpr float kFontPercent = 110;

// The font such a label paints with.
QFont labelFont(float scale, bool bold) {
    QFont font = interfaceFont();
    font.setPixelSize(int(std::lround(TextStyle::DefaultPixelSize * kFontPercent * scale / 100)));
    font.setBold(bold);
    return font;
}

// A one-line label as the lists make them: a font percentage and a width, both scaled.
Label* labelFor(Container* parent, const QString& text, float scale, float width, bool bold) {
    auto* label = new Label(parent);
    label->setFont(interfaceFont());
    label->setTextFormat(TextFormat::Plain);
    label->textStyle()->setFontSize(FontSize::PercentageValue);
    label->textStyle()->setFontSizeValue(kFontPercent * scale);
    if (bold) label->textStyle()->setFontWeight(FontWeight::Bold);
    label->setMinWidth(0);
    label->setPreferredWidth(width);
    label->setMaxWidth(width);
    label->setPreferredHeight(60 * scale);
    label->setText(text);
    return label;
}

class LabelElisionTest : public ::testing::TestWithParam<Scaled> {};

TEST_P(LabelElisionTest, EndsInAnEllipsisAtAWholeCharacter) {
    const ElisionCase& c = GetParam().c;
    const float scale = GetParam().scale;
    const float width = std::round(c.width * scale);
    const QString text = c.characters.join(QString());

    auto* root = new Container;
    root->setLayout(new StackLayout);
    Label* cut = labelFor(root, text, scale, width, c.bold);
    toolkit_test::show(root);
    ASSERT_EQ(cut->width(), int(width));
    const QImage cutPixels = cut->grab().toImage();

    const QString shown = cut->shownText();
    ASSERT_TRUE(shown.endsWith(kEllipsis)) << c.name << " at " << scale << ": " << shown.toStdString();
    const QString kept = shown.chopped(1);
    // The kept part is a run of whole characters from the start, at least one of them.
    int whole = 0;
    QString prefix;
    while (whole < c.characters.size() && prefix.size() < kept.size()) prefix += c.characters.at(whole++);
    EXPECT_EQ(kept, prefix) << c.name << " at " << scale << ": cut inside a character";
    EXPECT_GE(whole, 1);
    ASSERT_LT(whole, c.characters.size());

    // It fits, and one more character would not have.
    const QFontMetricsF metrics(labelFont(scale, c.bold));
    EXPECT_LE(metrics.horizontalAdvance(shown), width) << c.name << " at " << scale;
    EXPECT_GT(metrics.horizontalAdvance(kept + c.characters.at(whole) + kEllipsis), width - 2)
        << c.name << " at " << scale << ": cut shorter than the room";

    // The pixels are those of the shortened text, which fits the label whole.
    Label* whole_ = labelFor(root, shown, scale, width, c.bold);
    toolkit_test::settle();
    EXPECT_EQ(whole_->shownText(), shown);
    EXPECT_TRUE(whole_->grab().toImage() == cutPixels) << c.name << " at " << scale;
}

TEST_P(LabelElisionTest, ShowsAFittingTextWhole) {
    const ElisionCase& c = GetParam().c;
    const float scale = GetParam().scale;
    const QString text = c.characters.mid(0, 2).join(QString());
    auto* root = new Container;
    root->setLayout(new StackLayout);
    Label* label = labelFor(root, text, scale, std::round(c.width * scale), c.bold);
    toolkit_test::show(root);
    EXPECT_EQ(label->shownText(), text) << c.name << " at " << scale;
}

INSTANTIATE_TEST_SUITE_P(Texts, LabelElisionTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Scaled>& info) {
                             QString name = QString::fromLatin1(info.param.c.name) + QStringLiteral("_") +
                                            QString::number(int(info.param.scale * 100));
                             for (QChar& ch : name)
                                 if (!ch.isLetterOrNumber()) ch = QLatin1Char('_');
                             return name.toStdString();
                         });

// A label too narrow for even the first character shows that character cut at the edge: an
// ellipsis alone would tell nothing of the text.
TEST(LabelElision, KeepsTheTextWhenNotOneCharacterFits) {
    auto* root = new Container;
    root->setLayout(new StackLayout);
    Label* label = labelFor(root, QStringLiteral("Wide"), 1.0f, 8, false);
    toolkit_test::show(root);
    EXPECT_EQ(label->shownText(), QStringLiteral("Wide"));
}

// Several lines are wrapped, not cut with an ellipsis.
TEST(LabelElision, LeavesMultilineTextsWrapped) {
    auto* root = new Container;
    root->setLayout(new StackLayout);
    const QString text = QStringLiteral("A message long enough to wrap over several lines");
    Label* label = labelFor(root, text, 1.0f, 120, false);
    label->setMultiline(true);
    toolkit_test::show(root);
    EXPECT_EQ(label->shownText(), text);
}

}  // namespace
