// The interface page's settings: the scale's display names, the two settings files it writes
// (whole or not at all) and the display information lines the automatic choice is based on.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <bb/device/DisplayInfo>

#include "interface_page/scale_setting.h"
#include "support/cut_short_write.h"
#include "ui_kit/theme.h"
#include "ui_kit/ui_scale.h"

#include <functional>

namespace {

// Mode words are trimmed and case-folded (" LARGE \n" becomes "Large"). Numbers show as Custom
// with two decimals. Unknown words and empty text fall back to Auto.
TEST(ScaleDisplayName, ModesNumbersAndAnythingElse) {
    const std::pair<const char *, const char *> cases[] = {
        {"auto", "Auto"},          {"small", "Small"},       {" LARGE \n", "Large"},
        {"normal", "Normal"},      {"0.9", "Custom (0.90)"}, {"3", "Custom (3.00)"},
        {"0.05", "Custom (0.05)"}, {"huge", "Auto"},         {"", "Auto"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ui_scale_display_name(QString::fromLatin1(c.first)), QString::fromLatin1(c.second)) << c.first;
}

// The old content is longer than "small\n", so a write that did not truncate would leave the old
// tail behind.
TEST(ScaleSettingFile, WritesTheWordAndOneLineFeedOverWhatWasThere) {
    QTemporaryDir dir;
    QFile old(dir.path() + "/ui_scale.txt");
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("a much longer earlier content\n");
    old.close();
    // The argument " Small " is stored trimmed and in lower case.
    ASSERT_TRUE(write_ui_scale_mode(dir.path(), QStringLiteral(" Small ")));
    QFile file(dir.path() + "/ui_scale.txt");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("small\n"));
    EXPECT_EQ(read_ui_scale_mode(dir.path()), QStringLiteral("small"));
    // A folder in the file's place: nothing written, reported as such.
    QTemporaryDir blocked;
    // A folder with the file's name makes the write fail. The read then falls back to "auto".
    ASSERT_TRUE(QDir(blocked.path()).mkdir("ui_scale.txt"));
    EXPECT_FALSE(write_ui_scale_mode(blocked.path(), QStringLiteral("large")));
    EXPECT_EQ(read_ui_scale_mode(blocked.path()), QStringLiteral("auto"));
}

// Returns "<missing>" when the file cannot be opened, so a deleted file never compares equal to
// real content.
QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A write of a settings file cut short (the program killed, the disk full) leaves the earlier
// setting as it was, never an empty or half file; the next write replaces it whole.
TEST(SettingsFiles, AWriteCutShortLeavesTheEarlierSetting) {
    using corvid_test::CutShort;
    // Each row holds a settings file, its content before, a write that changes it, the exact bytes
    // expected after, a read, and what that read gives before the write.
    const struct {
        const char *name;
        const char *file;
        QByteArray before;
        std::function<bool(const QString &)> write;
        QByteArray after;
        std::function<QString(const QString &)> read;
        QString readBefore;
    } writers[] = {
        {"theme", "ui_theme.txt", "dark\n", [](const QString &d) { return save_theme_setting(d, false); }, "bright\n",
         [](const QString &d) { return load_theme_setting(d) ? QString("dark") : QString("bright"); }, "dark"},
        {"scale", "ui_scale.txt", "large\n", [](const QString &d) { return write_ui_scale_mode(d, "Small"); },
         "small\n", [](const QString &d) { return read_ui_scale_mode(d); }, "large"},
    };
    for (const auto &w : writers) {
        // Every writer is cut short in both ways, each time in a fresh temporary folder.
        for (CutShort how : {CutShort::Killed, CutShort::DiskFull}) {
            const std::string name = std::string(w.name) + (how == CutShort::Killed ? " killed" : " disk full");
            QTemporaryDir dir;
            const QString path = dir.path() + "/" + w.file;
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write(w.before);
            old.close();
            // The result records whether the write was killed, or whether it ended and reported a
            // result.
            const corvid_test::CutShortEnd end =
                corvid_test::run_cut_short(2, how, [&] { return w.write(dir.path()); });
            if (how == CutShort::Killed)
                EXPECT_TRUE(end.killed) << name;
            else
                EXPECT_TRUE(end.reported && !end.result) << name << ": the failure is reported";
            // After either interruption the file keeps its earlier bytes and the read still gives
            // the earlier setting.
            EXPECT_EQ(contentOf(path), w.before) << name;
            EXPECT_EQ(w.read(dir.path()), w.readBefore) << name;
            // An uninterrupted write then replaces the file whole.
            ASSERT_TRUE(w.write(dir.path())) << name;
            EXPECT_EQ(contentOf(path), w.after) << name;
        }
    }
}

QStringList infoLines(QSize px, QSizeF mm, QSizeF ppm, double pt, double fontScale, const char *mode) {
    DisplayFacts facts;
    facts.pixels = px;
    facts.millimetres = mm;
    facts.pixelsPerMetre = ppm;
    facts.systemPt = pt;
    facts.fontScale = fontScale;
    return format_display_info_text(facts, QString::fromLatin1(mode)).split('\n');
}

struct AutoCase {
    int w, h;
    const char *autoLine;
};

// Every case keeps 62x110 mm, gives no pixels-per-metre and a system point size of -1. In auto
// mode the selected line repeats the auto value. 720x720 and 0x0 both give 0.60, and 1440x1440
// gives 1.00.
TEST(DisplayInfoText, AutomaticScaleBySize) {
    const AutoCase cases[] = {{720, 1280, "Auto scale: 0.68"},  {720, 720, "Auto scale: 0.60"},
                              {768, 1280, "Auto scale: 0.83"},  {1080, 1920, "Auto scale: 0.90"},
                              {1440, 1440, "Auto scale: 1.00"}, {0, 0, "Auto scale: 0.60"}};
    for (const AutoCase &c : cases) {
        const QStringList lines = infoLines({c.w, c.h}, {62, 110}, {}, -1, 1.0, "auto");
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0], QStringLiteral("Display: %1x%2 px").arg(c.w).arg(c.h));
        EXPECT_EQ(lines[4], QString::fromLatin1(c.autoLine)) << c.w << "x" << c.h;
        EXPECT_EQ(lines[5], QString::fromLatin1(c.autoLine).replace("Auto scale", "Selected scale"));
    }
}

TEST(DisplayInfoText, PhysicalSizePpiAndFont) {
    // With 0x0 mm the PPI comes from 14000 pixels per metre: 14000 * 0.0254 = 355.6. A point size
    // of -1 leaves only the scale factor on the font line.
    QStringList lines = infoLines({720, 1280}, {0, 0}, {14000, 14000}, -1, 1.0, "auto");
    EXPECT_EQ(lines[1], "Physical: n/a");
    EXPECT_EQ(lines[2], "PPI: 355.6 (ppm)");
    EXPECT_EQ(lines[3], "Font: x1.00");
    // 720 px over 62 mm is about 295.0 ppi, and 1280 px over 110 mm about 295.6. The line shows
    // 295.3, marked as taken from millimetres. In small mode with font x1.25 the selected scale is
    // 0.60 / 1.25 = 0.48.
    lines = infoLines({720, 1280}, {62, 110}, {11613, 11636}, 10, 1.25, "small");
    EXPECT_EQ(lines[1], "Physical: 62.0x110.0 mm");
    EXPECT_EQ(lines[2], "PPI: 295.3 (mm)");
    EXPECT_EQ(lines[3], "Font: 10.0pt (x1.25)");
    EXPECT_EQ(lines[5], "Selected scale: 0.48");
    // Neither estimate plausible.
    lines = infoLines({720, 1280}, {1000, 1000}, {100, 100}, 200, 1.0, "auto");
    EXPECT_EQ(lines[2], "PPI: n/a");
    EXPECT_EQ(lines[3], "Font: x1.00");
}

TEST(DisplayInfoText, SelectedScaleOfEachMode) {
    // Small divides 0.60 by the font factor but stays between 0.35 and 0.60: 1.25 gives 0.48, 2.5
    // would give 0.24 and shows 0.35, and 0.8 would give 0.75 and shows 0.60. Custom 3 is capped
    // at 2.00. Custom 0.05 shows the auto value 0.68 of 720x1280.
    const std::tuple<const char *, double, const char *> cases[] = {
        {"small", 1.0, "0.60"},  {"small", 1.25, "0.48"}, {"small", 2.5, "0.35"}, {"small", 0.8, "0.60"},
        {"normal", 1.0, "1.00"}, {"large", 1.0, "1.15"},  {"0.9", 1.0, "0.90"},   {"3", 1.0, "2.00"},
        {"0.05", 1.0, "0.68"},   {"auto", 1.0, "0.68"},
    };
    for (const auto &[mode, fontScale, selected] : cases) {
        const QStringList lines = infoLines({720, 1280}, {62, 110}, {}, -1, fontScale, mode);
        EXPECT_EQ(lines[5], QStringLiteral("Selected scale: %1").arg(selected)) << mode << " " << fontScale;
    }
}

TEST(DisplaySpec, ResolutionApartFromThePhysicalSize) {
    QSize px;
    QSizeF mm, ppm;
    // The text has the form <w>x<h>@<mm w>x<mm h>, optionally followed by /<ppm w>x<ppm h>.
    // Without the slash part, ppm is left empty.
    ASSERT_TRUE(corvid::platform::parseDisplaySpecWithResolution("720x1280@0x0/14000x14000", &px, &mm, &ppm));
    EXPECT_EQ(px, QSize(720, 1280));
    EXPECT_EQ(mm, QSizeF(0, 0));
    EXPECT_EQ(ppm, QSizeF(14000, 14000));
    ASSERT_TRUE(corvid::platform::parseDisplaySpecWithResolution("720x1280@62x110", &px, &mm, &ppm));
    EXPECT_TRUE(ppm.isEmpty());
    // Refused: 0x0 mm with no resolution part, an empty resolution part, and zero pixel width.
    EXPECT_FALSE(corvid::platform::parseDisplaySpecWithResolution("720x1280@0x0", &px, &mm, &ppm));
    EXPECT_FALSE(corvid::platform::parseDisplaySpecWithResolution("720x1280@0x0/x", &px, &mm, &ppm));
    EXPECT_FALSE(corvid::platform::parseDisplaySpecWithResolution("0x1280@0x0/1x1", &px, &mm, &ppm));

    // DisplayInfo reads the same text from CORVID_DISPLAY, reporting the ppm part as resolution
    // and the mm part as physical size. The variable is unset afterwards so later tests see the
    // normal display.
    qputenv("CORVID_DISPLAY", "720x1280@0x0/14000x14000");
    bb::device::DisplayInfo display;
    EXPECT_EQ(display.resolution(), QSizeF(14000, 14000));
    EXPECT_EQ(display.physicalSize(), QSizeF(0, 0));
    qunsetenv("CORVID_DISPLAY");
}

}  // namespace
