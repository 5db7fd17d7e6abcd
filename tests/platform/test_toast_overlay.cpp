// A toast drawn over a screenshot: its body wraps to the lines it needs inside the picture and
// is never cut, whatever its length and the picture's width.

#include <QFontMetrics>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "probe/open_ui_overlay.h"
#include "toolkit_test_support.h"

namespace {

::testing::Environment* const appEnvironment = ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

// Strips every whitespace character, so the comparison ignores the line breaks and spaces the
// wrapper adds or drops.
QString withoutBlanks(QString text) { return text.remove(QRegularExpression(QStringLiteral("\\s"))); }

TEST(ToastOverlay, TheWholeBodyWrapsInsideThePicture) {
    // A 64-character word with no break point, which has to be broken inside the word to fit 480
    // pixels.
    const QString hash(64, QLatin1Char('f'));
    const struct {
        const char* what;
        int width, height;
        QString body, button;
        int minLines;
    } cases[] = {
        {"a short toast", 768, 1280, "Pinned", "", 1},
        {"the scale notice at Small", 480, 800, "UI scale set to Small. Restart app to apply changes.", "", 2},
        {"the scale notice at Large", 768, 1280, "UI scale set to Large. Restart app to apply changes.", "", 2},
        {"a long word", 480, 800, "Hash " + hash, "", 2},
        {"a button beside the text", 480, 800, "Forward failed: Unauthorized. Try again after signing in.", "Retry", 2},
        {"a line break kept", 768, 1280, "First line\nSecond line", "", 2},
        {"a body longer than the picture", 480, 800, QString("many words ").repeated(400), "", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect area(0, 0, c.width, c.height);
        QFont base;
        // The font grows with the picture: a width of 480 gives 17 px and 768 gives 27 px, never
        // below 14.
        base.setPixelSize(std::max(14, c.width / 28));
        const corvid::probe::ToastLayout t = corvid::probe::layoutToast(area, base, c.body, c.button);
        EXPECT_TRUE(area.contains(t.box)) << t.box.top() << " " << t.box.bottom();
        EXPECT_GE(t.lines.size(), c.minLines);
        EXPECT_EQ(withoutBlanks(t.lines.join(QString())), withoutBlanks(c.body)) << "every character is shown";
        const QFontMetrics fm(t.font);
        // The box must be at least lineSpacing times the number of lines, so no line is cut off.
        EXPECT_GE(t.box.height(), fm.lineSpacing() * t.lines.size()) << "the box holds every line";
        // Width kept free for the button: the advance of "[label]" plus one padding, or nothing
        // without a button. Each line must fit in what remains after padding on both sides.
        const int button = c.button.isEmpty() ? 0 : fm.horizontalAdvance("[" + c.button + "]") + t.padding;
        for (const QString& line : t.lines)
            EXPECT_LE(fm.horizontalAdvance(line), t.box.width() - 2 * t.padding - button) << line.toStdString();
    }
}

}  // namespace
