// The device's screen is the application's window: the display information reports the
// window's size and density, not the screen the host's platform plugin offers (800x600
// offscreen, 1280x1024 under a virtual X server), so the interface scale computed from it is
// the same wherever the program runs.
#include <bb/cascades/application.h>
#include <bb/device/DisplayInfo.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include "ui_kit/ui_scale.h"

namespace {

struct WindowCase {
    const char *windowSize;  // CORVID_UI_WINDOW_SIZE; nullptr: unset
    const char *display;     // CORVID_DISPLAY; nullptr: unset
    QSize pixels;
    QSizeF millimetres;
    float autoScale;  // the interface's automatic scale for that size
};

QSizeF atDefaultDensity(const QSize &pixels) {
    // Millimetres = pixels * 25.4 / pixels per inch, at the default density.
    return QSizeF(pixels) * (25.4 / corvid::platform::kDefaultPixelsPerInch);
}

void setOrUnset(const char *name, const char *value) {
    // A null value removes the variable, so a case can check the unset default.
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

TEST(DisplayWindow, TheDisplayIsTheApplicationWindow) {
    const QScreen *host = QGuiApplication::primaryScreen();
    SCOPED_TRACE(QStringLiteral("platform %1, host screen %2x%3")
                     .arg(QGuiApplication::platformName())
                     .arg(host ? host->size().width() : 0)
                     .arg(host ? host->size().height() : 0)
                     .toStdString());
    // This variable is set only by the xvfb run below, so that child process confirms it really
    // ran on the platform it was given.
    const QByteArray expectedPlatform = qgetenv("DISPLAY_WINDOW_TEST_PLATFORM");
    if (!expectedPlatform.isEmpty()) {
        EXPECT_EQ(QGuiApplication::platformName().toUtf8(), expectedPlatform);
    }

    // Both the unset case and the invalid "0x1280" fall back to 768x1280. CORVID_DISPLAY, given as
    // pixels@millimetres, overrides CORVID_UI_WINDOW_SIZE and brings its own physical size.
    const WindowCase cases[] = {
        {nullptr, nullptr, {768, 1280}, atDefaultDensity({768, 1280}), 0.83f},
        {"720x1280", nullptr, {720, 1280}, atDefaultDensity({720, 1280}), 0.68f},
        {"1440x1440", nullptr, {1440, 1440}, atDefaultDensity({1440, 1440}), 1.0f},
        {"0x1280", nullptr, {768, 1280}, atDefaultDensity({768, 1280}), 0.83f},
        {nullptr, "720x1280@62x110", {720, 1280}, {62, 110}, 0.68f},
        {"768x1280", "1440x1440@83x83", {1440, 1440}, {83, 83}, 1.0f},
    };
    for (const WindowCase &c : cases) {
        SCOPED_TRACE(std::string(c.windowSize ? c.windowSize : "-") + " " + (c.display ? c.display : "-"));
        setOrUnset("CORVID_UI_WINDOW_SIZE", c.windowSize);
        setOrUnset("CORVID_DISPLAY", c.display);
        // Built after the variables change, so each case reads them afresh.
        const bb::device::DisplayInfo display;
        EXPECT_TRUE(display.isValid());
        EXPECT_EQ(display.pixelSize(), c.pixels);
        EXPECT_NEAR(display.physicalSize().width(), c.millimetres.width(), 1e-6);
        EXPECT_NEAR(display.physicalSize().height(), c.millimetres.height(), 1e-6);
        EXPECT_FLOAT_EQ(auto_ui_scale(display.pixelSize()), c.autoScale);
        // The window is compared only in cases without CORVID_DISPLAY.
        if (!c.display) {
            const bb::cascades::Window window;
            EXPECT_EQ(window.size(), display.pixelSize()) << "the window is the screen";
            // The density of a screen without CORVID_DISPLAY, in pixels per metre.
            EXPECT_NEAR(display.resolution().width(), corvid::platform::kDefaultPixelsPerInch / 0.0254, 1e-6);
        }
    }
    // Cleared so later tests in this process start from the unset defaults.
    qunsetenv("CORVID_UI_WINDOW_SIZE");
    qunsetenv("CORVID_DISPLAY");
}

TEST(DisplayWindow, TheSameUnderAVirtualXServer) {
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    // Runs this binary again under a 1280x1024 virtual X server on xcb, with both size variables
    // removed, filtered to the first test. The child must exit 0 and report one passed test, which
    // shows the host screen's size does not reach the display information.
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DISPLAY_WINDOW_TEST_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("CORVID_UI_WINDOW_SIZE"));
    env.remove(QStringLiteral("CORVID_DISPLAY"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(xvfbRun, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"),
                        QCoreApplication::applicationFilePath(),
                        QStringLiteral("--gtest_filter=DisplayWindow.TheDisplayIsTheApplicationWindow")});
    // The child gets up to 120 s to finish.
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace

int main(int argc, char **argv) {
    // Offscreen unless the caller chose a platform (the run under the X server).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application must exist before any test queries screens or windows.
    bb::cascades::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
