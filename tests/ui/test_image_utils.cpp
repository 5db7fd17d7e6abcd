// Generated pictures: rounded background files and their names, the toolkit image's byte
// order and the placeholder colours.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "ui_kit/image_utils.h"

namespace {

// Same pattern as the avatar fixture. "ui-cache" is created beforehand only by tests that need the
// folder to exist.
class BubbleCache : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString cache() const { return dir.filePath(QStringLiteral("ui-cache")); }
    QTemporaryDir dir;
};

// The name has the form bubble_bg_<w>x<h>_r<radius>_c<colour>.png, with the colour as eight
// lower-case hex digits, alpha first. Opaque (43,124,255) gives ff 2b 7c ff. Alpha 0x80 with
// (10,0,1) gives 800a0001, so leading zeros are kept.
TEST_F(BubbleCache, FileNameEncodesSizeRadiusAndColour) {
    EXPECT_EQ(bubble_bg_file_name(100, 40, 12, QColor(43, 124, 255)),
              QStringLiteral("bubble_bg_100x40_r12_cff2b7cff.png"));
    EXPECT_EQ(bubble_bg_file_name(1, 1, 1, QColor(0x0A, 0x00, 0x01, 0x80)),
              QStringLiteral("bubble_bg_1x1_r1_c800a0001.png"));
}

// made says whether a picture file is expected for this width, height and radius.
struct SizeCase {
    int w, h, r;
    bool made;
};

class BubbleSizes : public BubbleCache, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BubbleSizes, OnlySizesWithinLimits) {
    const SizeCase &c = GetParam();
    const QString path = ensure_bubble_bg_png_in(cache(), c.w, c.h, c.r, QColor(43, 124, 255));
    // The failure message names the size and radius of the case.
    EXPECT_EQ(!path.isEmpty(), c.made) << c.w << "x" << c.h << " r" << c.r;
    if (c.made) {
        const QImage image(path);
        EXPECT_EQ(image.size(), QSize(c.w, c.h));
    } else {
        // Passes whether the folder was never made or was made and left empty.
        EXPECT_FALSE(QFileInfo::exists(cache()) && !QDir(cache()).isEmpty());
    }
}

// Widths and heights from 1 to 2048 succeed. 2049, 0 or a negative value in either dimension
// fails, and so does radius 0.
INSTANTIATE_TEST_SUITE_P(Limits, BubbleSizes,
                         ::testing::Values(SizeCase{2048, 2048, 1, true}, SizeCase{1, 1, 1, true},
                                           SizeCase{2049, 10, 4, false}, SizeCase{10, 2049, 4, false},
                                           SizeCase{0, 10, 4, false}, SizeCase{10, 0, 4, false},
                                           SizeCase{10, 10, 0, false}, SizeCase{-5, 10, 4, false}));

// The corners of a 100x40 picture with radius 12 are transparent. The centre keeps the colour's
// alpha of 128. The tolerance of 2 absorbs rounding when a half-transparent colour is stored and
// read back.
TEST_F(BubbleCache, PaintsARoundedRectangleOnTransparency) {
    const QString path = ensure_bubble_bg_png_in(cache(), 100, 40, 12, QColor(43, 124, 255, 128));
    const QImage image = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);  // outside the corner
    EXPECT_EQ(qAlpha(image.pixel(99, 39)), 0);
    const QRgb centre = image.pixel(50, 20);
    EXPECT_EQ(qAlpha(centre), 128);
    EXPECT_NEAR(qBlue(centre), 255, 2);
    EXPECT_NEAR(qRed(centre), 43, 2);
}

// A readable picture at the cached path is returned as it is: the 5x5 green one written over it
// stays, although its size and colour are wrong.
TEST_F(BubbleCache, AnExistingPictureIsNeverPaintedAgain) {
    const QString path = ensure_bubble_bg_png_in(cache(), 20, 20, 4, Qt::red);
    QImage other(5, 5, QImage::Format_ARGB32);
    other.fill(Qt::green);
    ASSERT_TRUE(other.save(path, "PNG"));
    EXPECT_EQ(ensure_bubble_bg_png_in(cache(), 20, 20, 4, Qt::red), path);
    EXPECT_EQ(QImage(path).size(), QSize(5, 5));
}

TEST_F(BubbleCache, ACutShortFileIsPaintedAgain) {
    QDir().mkpath(cache());
    // Built the same way as the cache path, so the broken file sits exactly where the function
    // looks.
    const QString path = cache() + QLatin1Char('/') + bubble_bg_file_name(30, 30, 6, Qt::blue);
    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Six bytes from the start of a PNG signature and nothing after them. The file cannot be read
    // as a picture, so it is painted again at 30x30.
    broken.write("\x89PNG\r\n");
    broken.close();
    EXPECT_EQ(ensure_bubble_bg_png_in(cache(), 30, 30, 6, Qt::blue), path);
    EXPECT_EQ(QImage(path).size(), QSize(30, 30));
}

TEST_F(BubbleCache, UnwritableFolderGivesNoPath) {
    // A plain file in the folder's place means the folder cannot be created, and an empty path is
    // expected.
    QFile blocker(cache());  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_TRUE(ensure_bubble_bg_png_in(cache(), 10, 10, 2, Qt::red).isEmpty());
}

// The picture is written beside its target and renamed: the folder never keeps the
// temporary file, whether the rename replaced an older picture or could not be made.
TEST_F(BubbleCache, SavingLeavesOnlyThePictureBehind) {
    QDir().mkpath(cache());
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::green);
    const QString path = cache() + QStringLiteral("/picture.png");
    ASSERT_TRUE(save_png_atomically(image, path));
    image.fill(Qt::red);
    // The second save replaces the first; the red centre pixel below proves it.
    ASSERT_TRUE(save_png_atomically(image, path));
    EXPECT_EQ(QImage(path).pixel(4, 4), QColor(Qt::red).rgb());

    const QString taken = cache() + QStringLiteral("/taken.png");
    // With a folder at the target, the final step cannot replace it and the call reports false.
    ASSERT_TRUE(QDir().mkpath(taken));  // a folder where the picture should go
    EXPECT_FALSE(save_png_atomically(image, taken));
    // Hidden is included, so a dot-named temporary file left behind would also show up.
    EXPECT_EQ(QDir(cache()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("picture.png")});
}

// The expected layout is four bytes per pixel in R, G, B, A order, row by row.
TEST(CascadesImage, PixelsArriveAsPremultipliedRgbaBytes) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0xFF));
    // Red 0xFF at alpha 0x80 premultiplies to about 0xFF * 0x80 / 0xFF = 0x80; the check below
    // allows 1 for rounding.
    image.setPixel(2, 1, qRgba(0xFF, 0x00, 0x00, 0x80));  // premultiplied: red 0x80
    const bb::cascades::Image out = make_cascades_image_from_qimage(image);
    ASSERT_FALSE(out.isNull());
    const QImage pixels = out.toQImage();
    ASSERT_EQ(pixels.size(), QSize(3, 2));
    const uchar *first = pixels.constScanLine(0);
    EXPECT_EQ(first[0], 0x11);
    EXPECT_EQ(first[1], 0x22);
    EXPECT_EQ(first[2], 0x33);
    EXPECT_EQ(first[3], 0xFF);
    // Pixel 2 of row 1 starts 2 * 4 = 8 bytes into its scan line.
    const uchar *last = pixels.constScanLine(1) + 2 * 4;
    EXPECT_NEAR(last[0], 0x80, 1);
    EXPECT_EQ(last[1], 0x00);
    EXPECT_EQ(last[2], 0x00);
    EXPECT_EQ(last[3], 0x80);
}

TEST(CascadesImage, RefusesNullAndOversizedImages) {
    EXPECT_TRUE(make_cascades_image_from_qimage(QImage()).isNull());
    // Width 3000 is refused and 2048 accepted; the exact limit between them is not pinned here.
    // The 2048-wide image has no alpha channel and is still accepted.
    EXPECT_TRUE(make_cascades_image_from_qimage(QImage(3000, 10, QImage::Format_ARGB32)).isNull());
    EXPECT_FALSE(make_cascades_image_from_qimage(QImage(2048, 1, QImage::Format_RGB32)).isNull());
}

struct ColourCase {
    qint64 id;
    QColor colour;
};

class PlaceholderColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PlaceholderColours, PaletteIndexFromTheIdHash) {
    // A non-zero id alone picks the colour; the name passed is meant to make no difference.
    EXPECT_EQ(placeholder_avatar_color(GetParam().id, QStringLiteral("ignored")), GetParam().colour) << GetParam().id;
}

// Ids 2^32 and -1 are expected to land on the same palette colour as id 1.
INSTANTIATE_TEST_SUITE_P(Ids, PlaceholderColours,
                         ::testing::Values(ColourCase{1, QColor(43, 124, 255)}, ColourCase{2, QColor(0, 191, 165)},
                                           ColourCase{3, QColor(216, 27, 96)}, ColourCase{100, QColor(84, 110, 122)},
                                           ColourCase{4294967296LL, QColor(43, 124, 255)},
                                           ColourCase{-1, QColor(43, 124, 255)}));

// With id 0 the name decides. The same name gives the same opaque colour, and at least one of six
// other names must give another colour, without requiring each of them to differ.
TEST(PlaceholderColour, IdZeroUsesTheName) {
    const QColor a = placeholder_avatar_color(0, QStringLiteral("Alice"));
    EXPECT_EQ(a, placeholder_avatar_color(0, QStringLiteral("Alice")));
    EXPECT_EQ(a.alpha(), 255);
    bool anotherColour = false;
    for (const char *name : {"Bob", "Carol", "Dave", "Eve", "Mallory", "Trent"})
        anotherColour |= placeholder_avatar_color(0, QString::fromLatin1(name)) != a;
    EXPECT_TRUE(anotherColour);
}

}  // namespace
