// The media player's pictures: a clip made here by GStreamer from a solid colour is decoded and
// its frames reach the surface, so a screenshot of the surface shows the colour; a movie with
// nothing to decode keeps the placeholder frame, said once in the trace.

#include <bb/cascades/Container>
#include <bb/cascades/ForeignWindowControl>
#include <bb/multimedia/MediaPlayer.h>

#include <gtest/gtest.h>

#include <QPixmap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "media_test_support.h"

using namespace bb::multimedia;
using namespace media_test;

namespace {

constexpr QRgb kClipColour = 0xE02020;  // what the test clip is painted with

class VideoFramesTest : public ::testing::Test {
protected:
    // Before the fixture's widgets are made.
    static void SetUpTestSuite() { ensureApp(); }
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tracePath = dir.filePath("trace.jsonl");
        qputenv("CORVID_PLATFORM_TRACE", tracePath.toUtf8());
        root.resize(480, 360);
        surface = new bb::cascades::ForeignWindowControl(&root);
        surface->setWindowId("corvidVideoSurface");
        surface->setGeometry(0, 0, 480, 360);
        root.show();
        player.setStatusInterval(10000);  // placeholder redraws would only get in the way
        player.setVideoOutput(VideoOutput::PrimaryDisplay);
        player.setWindowId("corvidVideoSurface");
    }
    void TearDown() override {
        player.reset();
        qunsetenv("CORVID_PLATFORM_TRACE");
    }

    // Two seconds of a solid colour at 160 x 120 from GStreamer's test source, as Motion JPEG in a
    // QuickTime movie (the same box layout as MP4), which the base and good plugins both write
    // and read.
    QString makeClip() {
        const QString gst = QStandardPaths::findExecutable("gst-launch-1.0");
        if (gst.isEmpty()) return QString();
        const QString path = dir.filePath("solid.mov");
        QProcess p;
        p.start(gst, {"-q", "videotestsrc", "pattern=solid-color",
                      QStringLiteral("foreground-color=0xff%1").arg(kClipColour, 6, 16, QLatin1Char('0')),
                      "num-buffers=20", "!", "video/x-raw,width=160,height=120,framerate=10/1", "!", "jpegenc", "!",
                      "qtmux", "!", "filesink", "location=" + path});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            ADD_FAILURE() << "gst-launch-1.0 failed: " << p.readAllStandardError().toStdString();
            return QString();
        }
        return path;
    }

    QList<QJsonObject> frameTraces() { return readTrace(tracePath, "video_frames"); }

    QTemporaryDir dir;
    QString tracePath;
    bb::cascades::Container root;
    bb::cascades::ForeignWindowControl* surface = nullptr;
    MediaPlayer player;
};

int distance(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

TEST_F(VideoFramesTest, DecodedFramesOfAClipShowItsColourInAScreenshot) {
    const QString clip = makeClip();
    if (clip.isEmpty() && !HasFailure()) GTEST_SKIP() << "gst-launch-1.0 is not installed (scripts/setup.sh adds it)";
    ASSERT_FALSE(clip.isEmpty());
    player.setSourceUrl(QUrl::fromLocalFile(clip));
    ASSERT_EQ(player.play(), MediaError::None);
    EXPECT_EQ(player.videoDimensions(), QSize(160, 120));
    ASSERT_TRUE(pump_until([&] { return !frameTraces().isEmpty(); }, 30000)) << "no decoded frame nor a fallback";
    const QJsonObject first = frameTraces().first();
    ASSERT_EQ(first.value("call").toString(), "decoding") << QJsonDocument(first).toJson().toStdString();
    EXPECT_EQ(first.value("width").toInt(), 160);
    EXPECT_EQ(first.value("height").toInt(), 120);

    const QImage shot = surface->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QRgb middle = shot.pixel(shot.width() / 2, shot.height() / 2);
    EXPECT_LT(distance(middle, kClipColour), 60)
        << "middle pixel " << QColor(middle).name().toStdString() << ", clip colour #e02020";

    // Stopping takes the picture away again.
    player.stop();
    EXPECT_TRUE(surface->frame().isNull());
}

TEST_F(VideoFramesTest, AMovieWithoutPicturesKeepsThePlaceholderAndSaysSoOnce) {
    // Headers only, the samples filler: nothing a decoder can show.
    const QString movie = dir.filePath("filler.mp4");
    ASSERT_TRUE(writeFile(movie, makeMp4(1000, 30000, 320, 240)));
    player.setSourceUrl(QUrl::fromLocalFile(movie));
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_TRUE(pump_until([&] { return !frameTraces().isEmpty(); }, 30000));
    // The fallback draws the placeholder again; it stays while the clip plays.
    drainEvents();
    EXPECT_EQ(player.mediaState(), MediaState::Started);
    const QImage placeholder = surface->frame();
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(QColor(placeholder.pixel(2, 2)), QColor(0x55, 0x55, 0x55));
    EXPECT_NEAR(double(placeholder.width()) / placeholder.height(), 320.0 / 240.0, 0.01);
    player.pause();
    player.play();
    drainEvents();
    const QList<QJsonObject> traces = frameTraces();
    ASSERT_EQ(traces.size(), 1);
    EXPECT_EQ(traces.first().value("call").toString(), "placeholder");
    EXPECT_FALSE(traces.first().value("reason").toString().isEmpty());
}

}  // namespace

// Pixels of the placeholder's white text inside a part of the frame.
int textPixelsIn(const QImage& frame, const QRect& part) {
    int n = 0;
    for (int y = part.top(); y <= part.bottom(); ++y)
        for (int x = part.left(); x <= part.right(); ++x) n += qGray(frame.pixel(x, y)) > 160;
    return n;
}

TEST_F(VideoFramesTest, ThePlaceholderTextLeavesTheMiddleClearForThePlayIcon) {
    // A round video note's shape: the row draws its play/pause icon over the middle of the picture.
    const QString movie = dir.filePath("round.mp4");
    ASSERT_TRUE(writeFile(movie, makeMp4(7000, 30000, 240, 240)));
    player.setSourceUrl(QUrl::fromLocalFile(movie));
    ASSERT_EQ(player.play(), MediaError::None);
    ASSERT_TRUE(pump_until([&] { return !frameTraces().isEmpty(); }, 30000));
    drainEvents();
    const QImage frame = surface->frame();
    ASSERT_FALSE(frame.isNull());
    const int w = frame.width(), h = frame.height();
    EXPECT_EQ(textPixelsIn(frame, QRect(w * 3 / 10, h * 3 / 10, w * 4 / 10, h * 4 / 10)), 0)
        << "the name or the times cover the middle";
    // Still there, inside the circle a round note is cut to.
    EXPECT_GT(textPixelsIn(frame, QRect(w / 5, h / 2, w * 3 / 5, h * 2 / 5)), 0) << "no placeholder text";
}
