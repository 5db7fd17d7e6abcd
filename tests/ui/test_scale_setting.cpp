// How the interface scale is chosen: the override, "ui_scale.txt", the display size and
// the system font size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ui_kit/look.h"
#include "ui_kit/ui_scale.h"

namespace {

// The text given, whether ui_scale_override takes it, and the scale it yields.
struct OverrideCase {
    const char *text;
    bool used;
    float scale;
};

class OverrideTable : public ::testing::TestWithParam<OverrideCase> {};

TEST_P(OverrideTable, ClampsOrIgnores) {
    // The scale is checked only when the text is accepted; refused cases make no claim about it.
    float scale = -1.0f;
    EXPECT_EQ(ui_scale_override(QString::fromLatin1(GetParam().text), &scale), GetParam().used) << GetParam().text;
    if (GetParam().used) {
        EXPECT_FLOAT_EQ(scale, GetParam().scale) << GetParam().text;
    }
}

INSTANTIATE_TEST_SUITE_P(Overrides, OverrideTable,
                         ::testing::Values(OverrideCase{"3", true, 2.0f}, OverrideCase{"0.2", true, 0.35f},
                                           OverrideCase{" 0.8 ", true, 0.8f}, OverrideCase{"0.1", false, 0},
                                           OverrideCase{"-1", false, 0}, OverrideCase{"big", false, 0},
                                           OverrideCase{"", false, 0}, OverrideCase{"1.15", true, 1.15f}));

// The log names the override as it was set, also when the scale used is clamped.
struct OverrideLogCase {
    const char *text;
    float scale;
    const char *logLine;
};

class OverrideLog : public ::testing::TestWithParam<OverrideLogCase> {
protected:
    // Unsets the variable so it cannot leak into later tests in the same process.
    void TearDown() override { qunsetenv("CORVID_UI_SCALE"); }
};

// Look works over an empty temporary directory, so no saved scale file is found and the
// environment variable decides. The logged value is the one set, with two decimals, while the
// returned scale is clamped: "0.2" logs 0.20 but gives 0.35. Joining with '|' also proves exactly
// one log line.
TEST_P(OverrideLog, LogsTheValueAsSet) {
    const OverrideLogCase &c = GetParam();
    QTemporaryDir dir;
    qputenv("CORVID_UI_SCALE", c.text);
    Look look(dir.path(), dir.path());
    QStringList lines;
    EXPECT_FLOAT_EQ(look.detectUiScale(false, [&lines](const QString &line) { lines << line; }), c.scale);
    EXPECT_EQ(lines.join(QLatin1Char('|')).toStdString(), c.logLine) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Overrides, OverrideLog,
                         ::testing::Values(OverrideLogCase{"3", 2.0f, "ui: CORVID_UI_SCALE=3.00"},
                                           OverrideLogCase{"0.2", 0.35f, "ui: CORVID_UI_SCALE=0.20"},
                                           OverrideLogCase{" 1.3 ", 1.3f, "ui: CORVID_UI_SCALE=1.30"},
                                           OverrideLogCase{"2", 2.0f, "ui: CORVID_UI_SCALE=2.00"}));

// The text of the saved file and the mode read from it.
struct ModeCase {
    const char *fileText;
    const char *mode;
};

// Text is trimmed and lowercased. Known names and plain numbers are kept as written, even "5" or
// "0.05"; anything else, including empty text and "1.3x", becomes "auto".
class ModeTable : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTable, ReadsTheSavedMode) {
    EXPECT_EQ(ui_scale_mode_from_text(QString::fromLatin1(GetParam().fileText)).toStdString(), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(Modes, ModeTable,
                         ::testing::Values(ModeCase{"large", "large"}, ModeCase{"  LARGE\n", "large"},
                                           ModeCase{"Small", "small"}, ModeCase{"normal\r\n", "normal"},
                                           ModeCase{"1.3", "1.3"}, ModeCase{"5", "5"}, ModeCase{"0.05", "0.05"},
                                           ModeCase{"", "auto"}, ModeCase{"huge", "auto"}, ModeCase{"auto", "auto"},
                                           ModeCase{"1.3x", "auto"}));

// The mode, the system font scale, whether the mode fixes a scale, and that scale.
struct FixedCase {
    const char *mode;
    float fontScale;
    bool fixed;
    float scale;
};

// large gives 1.15 and normal 1.0. Numbers are capped at 2.0, so "5" gives 2.0, while "0.05" and
// "auto" fix nothing. small gives 0.6 divided by the font scale, with a font scale below 1 treated
// as 1 and a floor of 0.35: 1.5 gives 0.4, and 2.5 gives 0.24, raised to 0.35.
class FixedTable : public ::testing::TestWithParam<FixedCase> {};

TEST_P(FixedTable, ModeGivesItsScale) {
    float scale = -1.0f;
    EXPECT_EQ(fixed_ui_scale_for_mode(QString::fromLatin1(GetParam().mode), GetParam().fontScale, &scale),
              GetParam().fixed)
        << GetParam().mode;
    if (GetParam().fixed) {
        EXPECT_NEAR(scale, GetParam().scale, 1e-5) << GetParam().mode;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FixedTable,
                         ::testing::Values(FixedCase{"large", 1.0f, true, 1.15f}, FixedCase{"normal", 1.0f, true, 1.0f},
                                           FixedCase{"1.3", 1.0f, true, 1.3f}, FixedCase{"5", 1.0f, true, 2.0f},
                                           FixedCase{"0.05", 1.0f, false, 0}, FixedCase{"auto", 1.0f, false, 0},
                                           FixedCase{"small", 1.0f, true, 0.6f},    // 8 pt
                                           FixedCase{"small", 1.5f, true, 0.4f},    // 12 pt
                                           FixedCase{"small", 2.5f, true, 0.35f},   // 20 pt, clamped
                                           FixedCase{"small", 0.5f, true, 0.6f}));  // below 1 counts as 1

// The display size in pixels and the expected automatic scale.
struct DisplayCase {
    int w, h;
    float scale;
};

class AutoScaleTable : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(AutoScaleTable, ByShortSideAndShape) {
    EXPECT_NEAR(auto_ui_scale(QSize(GetParam().w, GetParam().h)), GetParam().scale, 1e-5)
        << GetParam().w << "x" << GetParam().h;
}

INSTANTIATE_TEST_SUITE_P(Displays, AutoScaleTable,
                         ::testing::Values(DisplayCase{768, 1280, 0.83f}, DisplayCase{1280, 768, 0.83f},
                                           DisplayCase{720, 720, 0.6f}, DisplayCase{720, 1280, 0.68f},
                                           DisplayCase{1440, 1440, 1.0f}, DisplayCase{1080, 1920, 0.9f},
                                           DisplayCase{900, 1000, 0.85f}, DisplayCase{900, 1260, 0.93f},
                                           DisplayCase{899, 899, 0.75f}, DisplayCase{767, 767, 0.6f},
                                           DisplayCase{0, 0, 0.6f}, DisplayCase{1439, 3000, 0.9f},
                                           DisplayCase{720, 1007, 0.6f}, DisplayCase{720, 1008, 0.68f}));

// The settings text, the scale, and the points reported (-1 when none are read).
struct FontCase {
    const char *text;
    float scale;
    double points;
};

// font_size:n:<value> is found on any line, and a leading number is read, so "10pt" counts as 10.
// The scale is points / 8, clamped to 0.5–3.0: 3 pt gives 0.375, raised to 0.5, and 40 pt gives 5,
// cut to 3.0. 96 pt gives scale 1 but still reports 96. Zero, empty, non-numeric or missing values
// give scale 1 and -1 points.
class FontSettingsTable : public ::testing::TestWithParam<FontCase> {};

TEST_P(FontSettingsTable, ScaleRelativeToEightPoints) {
    double points = 0;
    EXPECT_NEAR(font_scale_from_settings_text(QByteArray(GetParam().text), &points), GetParam().scale, 1e-5)
        << GetParam().text;
    EXPECT_DOUBLE_EQ(points, GetParam().points) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, FontSettingsTable,
                         ::testing::Values(FontCase{"@settings\nfont_size:n:8\n", 1.0f, 8},
                                           FontCase{"font_size:n:12", 1.5f, 12}, FontCase{"font_size:n:20", 2.5f, 20},
                                           FontCase{"font_size:n:3", 0.5f, 3}, FontCase{"font_size:n:40", 3.0f, 40},
                                           FontCase{"font_size:n:96", 1.0f, 96}, FontCase{"font_size:n:0", 1.0f, -1},
                                           FontCase{"font_size:n:", 1.0f, -1}, FontCase{"font_size:n:x9", 1.0f, -1},
                                           FontCase{"font_family::Slate", 1.0f, -1},
                                           FontCase{"font_size:n:10pt", 1.25f, 10}, FontCase{"", 1.0f, -1}));

class FontSettingsFile : public ::testing::Test {
protected:
    // CORVID_DEVICE_ROOT points the settings lookup at the temporary directory. Resetting the
    // cache after setting it makes each test read afresh.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        qputenv("CORVID_DEVICE_ROOT", root.path().toUtf8());
        QDir().mkpath(root.filePath(QStringLiteral("pps/services/font")));
        resetSystemFontScaleCache();
    }
    void TearDown() override { qunsetenv("CORVID_DEVICE_ROOT"); }
    // Truncates, so each call replaces the whole settings file.
    void write(const char *text) {
        QFile file(root.filePath(QStringLiteral("pps/services/font/settings")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    QTemporaryDir root;
};

TEST_F(FontSettingsFile, TwoQueriesWithinASecondReadTheSettingsOnce) {
    write("font_size:n:12\n");
    double pt = 0;
    int fontH = 0, base8H = 0;
    // fontH and base8H come back as -1 here, so only the points from the settings text are
    // reported.
    EXPECT_FLOAT_EQ(systemFontScaleToPt8(&pt, &fontH, &base8H), 1.5f);
    EXPECT_DOUBLE_EQ(pt, 12.0);
    EXPECT_EQ(fontH, -1);
    EXPECT_EQ(base8H, -1);
    // The file is rewritten to 16 pt, but the call right after still returns the cached 1.5 and 12
    // pt, and the read counter stays at 1.
    write("font_size:n:16\n");
    EXPECT_FLOAT_EQ(systemFontScaleToPt8(&pt, nullptr, nullptr), 1.5f);  // cached
    EXPECT_DOUBLE_EQ(pt, 12.0);
    EXPECT_EQ(systemFontSettingsReads(), 1);
}

TEST_F(FontSettingsFile, MissingSettingsGiveScaleOne) {
    double pt = 0;
    // A missing file is treated like unreadable text: scale 1 and -1 points.
    EXPECT_FLOAT_EQ(systemFontScaleToPt8(&pt, nullptr, nullptr), 1.0f);
    EXPECT_DOUBLE_EQ(pt, -1.0);
}

}  // namespace

namespace {

// S is the scale asked for, s the scale used, H and W sizes, and padding the chat list bar's left
// padding.
struct MetricsCase {
    float S, s, H, W, padding;
};

// s is clamped to 0.35–1.15, so 2.0 uses 1.15 and 0.3 uses 0.35. H is 112·s with a floor of 72:
// 1.15 gives 128.8, and 0.5 gives 56, raised to 72. W has a floor of 420.
class ScreenMetricsTable : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(ScreenMetricsTable, SizesFromTheScale) {
    const MetricsCase &c = GetParam();
    const ScreenMetrics m = screen_metrics(c.S);
    EXPECT_NEAR(m.s, c.s, 1e-4) << c.S;
    EXPECT_NEAR(m.H, c.H, 1e-4) << c.S;
    EXPECT_NEAR(m.W, c.W, 1e-4) << c.S;
    EXPECT_NEAR(m.chatListBarLeftPadding, c.padding, 1e-3) << c.S;
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreenMetricsTable,
                         ::testing::Values(MetricsCase{1.0f, 1.0f, 112, 720, 34}, MetricsCase{0.5f, 0.5f, 72, 420, 9},
                                           MetricsCase{2.0f, 1.15f, 128.8f, 840, 39.1f},
                                           MetricsCase{0.3f, 0.35f, 72, 420, 0}));

}  // namespace
