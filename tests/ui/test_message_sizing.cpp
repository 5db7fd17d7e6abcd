// Sizes of message rows: the scale clamps, the bubble and text widths, pictures and round
// video messages, the ring geometry, and the pictures made for them (masks, round
// thumbnails) including the refusal of pictures too large to decode.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "messages/message_images.h"
#include "messages/message_metrics.h"
#include "messages/message_wrap.h"
#include "support/peer_pictures.h"

namespace {

struct ScaleCase {
    float uiScale;
    float avatar, statusIcon, fontScale;
    int radius;
};

class ScaleClamps : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleClamps, SizesStopAtTheClampedScale) {
    const ScaleCase &c = GetParam();
    const MessageMetrics m = message_metrics(c.uiScale);
    EXPECT_NEAR(m.avatar, c.avatar, 1e-3);
    EXPECT_NEAR(m.statusIcon, c.statusIcon, 1e-3);
    EXPECT_NEAR(m.f, c.fontScale, 1e-5);
    EXPECT_EQ(m.bubbleRadius, c.radius);
}

INSTANTIATE_TEST_SUITE_P(Scales, ScaleClamps,
                         ::testing::Values(ScaleCase{0.2f, 50.4f, 24, 0.35f, 8}, ScaleCase{0.35f, 50.4f, 24, 0.35f, 8},
                                           ScaleCase{1.0f, 144, 40, 1.0f, 18}, ScaleCase{1.15f, 165.6f, 46, 1.0f, 21},
                                           ScaleCase{1.5f, 165.6f, 46, 1.0f, 21}));

TEST(RoundedSquares, OneCornerRule) {
    EXPECT_EQ(rounded_square_radius(100), 17);
    EXPECT_EQ(rounded_square_radius(144), 24);
    EXPECT_EQ(rounded_square_radius(1), 2);
}

MessageWrapInput text_row(float width, float uiScale) {
    MessageWrapInput in;
    in.width = width;
    in.uiScale = uiScale;
    return in;
}

TEST(MessageWrap, NoWidthLeavesTheRowAlone) { EXPECT_FALSE(compute_message_wrap(text_row(0, 1)).valid); }

struct FractionCase {
    const char *name;
    float scale;
    bool voice, media, outgoing;
    float senderColumn;
    float bubble;
};

class BubbleFractions : public ::testing::TestWithParam<FractionCase> {};

TEST_P(BubbleFractions, ShareOfTheWidthLeft) {
    const FractionCase &c = GetParam();
    MessageWrapInput in = text_row(1000, c.scale);
    in.voice = c.voice;
    in.mediaRow = c.media;
    in.outgoing = c.outgoing;
    in.senderColumn = c.senderColumn;
    const MessageWrap r = compute_message_wrap(in);
    const float s = message_layout_scale(c.scale);
    const float A = 1000 - 36 * s - c.senderColumn;
    EXPECT_NEAR(r.available, A, 1e-3) << c.name;
    EXPECT_NEAR(r.bubble, c.bubble * A, 1e-2) << c.name;
    if (!c.media) {
        EXPECT_NEAR(r.text, r.bubble - 36 * s, 1e-2) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, BubbleFractions,
                         ::testing::Values(FractionCase{"text", 1.0f, false, false, false, 0, 0.85f},
                                           FractionCase{"outgoing text", 1.0f, false, false, true, 0, 0.85f},
                                           FractionCase{"voice", 1.0f, true, false, false, 0, 0.65f},
                                           FractionCase{"incoming photo with sender column", 1.0f, false, true, false,
                                                        168, 1.0f},
                                           FractionCase{"incoming photo without", 1.0f, false, true, false, 0, 0.85f},
                                           FractionCase{"outgoing photo", 1.0f, false, true, true, 168, 0.85f},
                                           FractionCase{"text at 0.2", 0.2f, false, false, false, 0, 0.85f},
                                           FractionCase{"text at 1.5", 1.5f, false, false, false, 0, 0.85f}));

struct MediaCase {
    const char *name;
    float width, listHeight, scale;
    bool videoNote;
    int mw, mh;
    float padX;
    float w, h;
};

class MediaSizes : public ::testing::TestWithParam<MediaCase> {};

TEST_P(MediaSizes, PicturesFitWidthAndHeight) {
    const MediaCase &c = GetParam();
    MessageWrapInput in = text_row(c.width, c.scale);
    in.listHeight = c.listHeight;
    in.mediaRow = true;
    in.videoNote = c.videoNote;
    in.mediaW = c.mw;
    in.mediaH = c.mh;
    in.padX = c.padX;
    const MessageWrap r = compute_message_wrap(in);
    EXPECT_NEAR(r.mediaW, c.w, 0.01) << c.name;
    EXPECT_NEAR(r.mediaH, c.h, 0.01) << c.name;
    EXPECT_LE(r.outer, r.bubble + 1e-3) << c.name;
    EXPECT_FLOAT_EQ(r.text, r.mediaW) << c.name;
}

// A list 1036 wide at scale 1 leaves A = 1000, B = 850; a photo padding of 8 gives I = 834.
INSTANTIATE_TEST_SUITE_P(
    Pictures, MediaSizes,
    ::testing::Values(MediaCase{"tall photo limited by 0.7 of the list", 1036, 1000, 1, false, 1000, 4000, 8, 175, 700},
                      MediaCase{"wide photo fills the width", 1036, 1000, 1, false, 4000, 1000, 8, 834, 208.5f},
                      MediaCase{"unknown size: three quarters", 1036, 2000, 1, false, 0, 0, 8, 834, 625.5f},
                      MediaCase{"unknown size within the maximum height", 1036, 400, 1, false, 0, 0, 8, 834, 280},
                      MediaCase{"unknown size in a narrow list", 236, 1000, 1, false, 0, 0, 8, 154, 120},
                      MediaCase{"no list height: 520 s", 1036, 0, 1, false, 100, 1000, 8, 52, 520},
                      MediaCase{"video message in 400", 400, 800, 1, true, 0, 0, 0, 280, 280},
                      MediaCase{"video message in 1440", 1440, 800, 1, true, 0, 0, 0, 520, 520},
                      MediaCase{"video message in 1440 at 0.2", 1440, 800, 0.2f, true, 0, 0, 0, 520, 520},
                      MediaCase{"video message narrower than 280", 300, 800, 1, true, 0, 0, 0, 224.4f, 224.4f}));

TEST(RingGeometry, ThicknessAndSteps) {
    EXPECT_EQ(ring_thickness(300), 9);
    EXPECT_EQ(ring_thickness(100), 6);
    EXPECT_EQ(ring_thickness(700), 18);
    EXPECT_EQ(ring_steps(300, 9), 914);
    EXPECT_EQ(ring_step(914, 0.5), 457);
    EXPECT_EQ(ring_steps(8, 7), 3);
    EXPECT_EQ(ring_step(914, 2.0), 914);
    EXPECT_EQ(ring_step(914, -1.0), 0);
}

TEST(RingImages, TrackIsCachedArcFollowsTheFraction) {
    const QColor colour = QColor::fromRgba(0x99FFFFFFu);
    const bb::cascades::Image a = ensure_circle_ring_track_image(100, 6, colour);
    ASSERT_FALSE(a.isNull());
    EXPECT_EQ(a.toQImage().size(), QSize(100, 100));
    EXPECT_TRUE(ensure_circle_ring_track_image(0, 6, colour).isNull());
    EXPECT_TRUE(draw_ring(100, 6, colour, 0).isNull());
    // A quarter arc from the top runs clockwise: the right side is drawn, the left is not.
    const QImage quarter = draw_ring(100, 6, colour, 0.25);
    ASSERT_FALSE(quarter.isNull());
    EXPECT_GT(qAlpha(quarter.pixel(70, 6)), 0);
    EXPECT_EQ(qAlpha(quarter.pixel(3, 50)), 0);
    EXPECT_EQ(qAlpha(quarter.pixel(50, 96)), 0);
}

TEST(CircleMask, TransparentDiscInAColouredSquare) {
    QTemporaryDir dir;
    const QString path = ensure_circle_mask_png_in(dir.path(), 64, 0xFF000000u);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(QStringLiteral("/circle_cutout_mask_v2_64_cff000000.png")));
    const QImage image(path);
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(image.pixel(32, 32)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 255);
    EXPECT_TRUE(ensure_circle_mask_png_in(dir.path(), 0, 0xFF000000u).isEmpty());
    EXPECT_TRUE(ensure_circle_mask_png_in(dir.path(), 2049, 0xFF000000u).isEmpty());
}

struct ThumbCase {
    int w, h;
    int side;
};

class CircleThumb : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(CircleThumb, CentreSquareAtMost320) {
    const ThumbCase &c = GetParam();
    QTemporaryDir dir;
    QImage source(c.w, c.h, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The centre square is green; the parts outside it are red.
    const int m = std::min(c.w, c.h);
    for (int y = (c.h - m) / 2; y < (c.h - m) / 2 + m; ++y)
        for (int x = (c.w - m) / 2; x < (c.w - m) / 2 + m; ++x) source.setPixel(x, y, qRgb(0, 200, 0));
    const QString thumb = dir.filePath(QStringLiteral("thumb.png"));
    ASSERT_TRUE(source.save(thumb));
    const QString cache = dir.filePath(QStringLiteral("ui-cache"));
    const QString path = ensure_circle_thumb_png_in(cache, thumb);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("circle_thumb_")));
    const QImage round(path);
    ASSERT_EQ(round.size(), QSize(c.side, c.side));
    EXPECT_EQ(qAlpha(round.pixel(0, 0)), 0);
    const QColor centre = round.pixelColor(c.side / 2, c.side / 2);
    EXPECT_GT(centre.green(), 150);
    EXPECT_LT(centre.red(), 40);
    // The same thumbnail gives the same file without drawing it again.
    EXPECT_EQ(ensure_circle_thumb_png_in(cache, thumb), path);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CircleThumb,
                         ::testing::Values(ThumbCase{640, 480, 320}, ThumbCase{200, 300, 200},
                                           ThumbCase{321, 321, 320}));

struct PictureLimitCase {
    const char *name;
    quint32 w, h;
    bool allowed;
};

class PictureLimit : public ::testing::TestWithParam<PictureLimitCase> {};

TEST_P(PictureLimit, HeaderDecidesBeforeDecoding) {
    const PictureLimitCase &c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(peer_pictures::writePngDeclaring(path, c.w, c.h));
    const QSize size = picture_header_size(path);
    if (c.allowed) {
        EXPECT_EQ(size, QSize(int(c.w), int(c.h))) << c.name;
    }
    EXPECT_EQ(picture_size_allowed(size), c.allowed) << c.name;
    if (!c.allowed) {
        EXPECT_TRUE(load_picture_checked(path, 2048).isNull()) << c.name;
        // A refused thumbnail makes no round copy.
        EXPECT_TRUE(ensure_circle_thumb_png_in(dir.filePath(QStringLiteral("cache")), path).isEmpty()) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PictureLimit,
                         ::testing::Values(PictureLimitCase{"4096 square", 4096, 4096, true},
                                           PictureLimitCase{"4097 by 4096", 4097, 4096, false},
                                           PictureLimitCase{"tall strip", 1000, 16000, true},
                                           PictureLimitCase{"huge", 60000, 60000, false},
                                           PictureLimitCase{"beyond int", 0x7FFFFFFF, 0x7FFFFFFF, false}));

TEST(PictureLimit, LargeAllowedPicturesDecodeScaled) {
    QTemporaryDir dir;
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const QString path = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(path));
    const QImage loaded = load_picture_checked(path, 1024);
    EXPECT_EQ(loaded.size(), QSize(1024, 512));
    EXPECT_TRUE(load_picture_checked(dir.filePath(QStringLiteral("missing.png")), 1024).isNull());
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_TRUE(load_picture_checked(junk.fileName(), 1024).isNull());
}

}  // namespace
