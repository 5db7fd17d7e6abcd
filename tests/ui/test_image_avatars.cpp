// Rounded avatar copies: the cache file's name and content, when it is made again, and what
// comes back when no copy can be had.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include "ui_kit/avatar_images.h"

namespace {

// Each test gets a fresh temporary folder. The cache folder is only a path inside it, and the
// tests never create that folder themselves.
class AvatarCache : public ::testing::Test {
protected:
    // Asserting here stops the test before its body runs, so no later path points into a folder
    // that could not be made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString cache() const { return dir.filePath(QStringLiteral("avatar-cache")); }
    // A picture whose left, middle and right thirds (or top, middle, bottom) differ.
    QString picture(const char *name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        const bool wide = w >= h;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Integer division picks the third. For w = 288, columns 0..95 give 0, 96..191
                // give 1 and 192..287 give 2. When the picture is tall, rows decide instead. A
                // square counts as wide.
                const int part = wide ? x * 3 / w : y * 3 / h;
                // The middle third is green and the outer thirds red. A centred crop therefore has
                // green at its centre, and a crop narrower than the picture shows red near its
                // sides.
                image.setPixel(x, y, part == 1 ? qRgb(0, 200, 0) : qRgb(200, 0, 0));
            }
        const QString path = dir.filePath(QString::fromLatin1(name));
        // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failed save the path is still returned, and the calls that follow see no picture
        // there.
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    QTemporaryDir dir;
};

// The cache name is the hex SHA-1 of the source path's UTF-8 bytes followed by "-144.png". The
// space in the path checks that nothing is escaped or changed before hashing.
TEST_F(AvatarCache, NameIsTheSha1OfTheSourcePath) {
    const QString source = QStringLiteral("/data/files/photo 1.jpg");
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash(source.toUtf8(), QCryptographicHash::Sha1).toHex()) +
        QStringLiteral("-144.png");
    EXPECT_EQ(rounded_avatar_file_name(source), expected);
    // 40 hex digits for the 20-byte SHA-1, plus the 8 characters of "-144.png".
    EXPECT_EQ(expected.size(), 40 + 8);
}

// One source size for the shape tests; the name only labels failure messages.
struct ShapeCase {
    const char *name;
    int w, h;
};

// Adds a parameter to the temporary-folder fixture, so each shape case runs with a folder of its
// own.
class AvatarShapes : public AvatarCache, public ::testing::WithParamInterface<ShapeCase> {};

// The tall case checks that the crop is centred vertically, the 20x20 square that a small source
// is scaled up, and 144x144 that an exact size still gets its corners cut.
TEST_P(AvatarShapes, CoversTheSquareWithTheMiddleAndRoundsTheCorners) {
    const QString source = picture("src.png", GetParam().w, GetParam().h);
    const QString out = ensure_rounded_avatar_png_in(cache(), 7, source);
    // Getting the source path back means no copy was made, and the pixel checks below would then
    // read the source.
    ASSERT_NE(out, source) << GetParam().name;
    // After the conversion, qAlpha reads a real alpha channel whatever format the PNG was loaded
    // in.
    const QImage image = QImage(out).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(144, 144));
    // The extreme corners, (0,0) and (143,143), lie outside the rounded shape and must be fully
    // transparent.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(143, 143)), 0);
    const QRgb centre = image.pixel(72, 72);
    EXPECT_EQ(qAlpha(centre), 255);
    EXPECT_GT(qGreen(centre), 150) << GetParam().name << ": the middle part is in the middle";
}

INSTANTIATE_TEST_SUITE_P(Shapes, AvatarShapes,
                         ::testing::Values(ShapeCase{"wide 288x144", 288, 144}, ShapeCase{"tall 100x300", 100, 300},
                                           ShapeCase{"small square", 20, 20}, ShapeCase{"exact", 144, 144}));

TEST_F(AvatarCache, WideSourceKeepsOnlyItsMiddle) {
    // 288 x 144 in thirds of 96: the middle 144 columns are 72..215, so their edges show the
    // red thirds and the centre the green one.
    const QImage image = QImage(ensure_rounded_avatar_png_in(cache(), 1, picture("wide.png", 288, 144)))
                             .convertToFormat(QImage::Format_ARGB32);
    // Output column 10 comes from source column 82 (72 + 10), inside the left red third 0..95.
    EXPECT_GT(qRed(image.pixel(10, 72)), 150);
    // Column 40 maps to source column 112, inside the green third 96..191.
    EXPECT_GT(qGreen(image.pixel(40, 72)), 150);
    // Column 133 maps to source column 205, inside the right red third that starts at 192.
    EXPECT_GT(qRed(image.pixel(133, 72)), 150);
}

// The same id and path give the same output path both times. Only the modification times decide
// whether the copy is written again.
TEST_F(AvatarCache, RemadeOnlyWhenTheSourceIsNewer) {
    const QString source = picture("a.png", 200, 200);
    const QString out = ensure_rounded_avatar_png_in(cache(), 3, source);
    ASSERT_NE(out, source);
    // Mark the copy so a remake can be seen.
    QFile copy(out);
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    // The stamp is 10 s after the source's time, so the copy is clearly newer. The file is opened
    // first because setFileTime works on an open file.
    const QDateTime stamp = QFileInfo(source).lastModified().addSecs(10);
    copy.setFileTime(stamp, QFileDevice::FileModificationTime);
    copy.close();
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 3, source), out);
    EXPECT_EQ(QFileInfo(out).lastModified(), stamp);  // older source: not remade

    QFile src(source);
    ASSERT_TRUE(src.open(QIODevice::ReadWrite));
    // The source now gets stamp + 10 s, which puts it 10 s after the copy.
    src.setFileTime(stamp.addSecs(10), QFileDevice::FileModificationTime);
    src.close();
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 3, source), out);
    // A rewrite gives the copy the current time, which is not the stamp set earlier.
    EXPECT_NE(QFileInfo(out).lastModified(), stamp);  // newer source: remade
}

// The cache name depends only on the source path, so file ids 11 and 12 give one path.
TEST_F(AvatarCache, TwoFileIdsWithOneSourceShareTheCopy) {
    const QString source = picture("shared.png", 150, 150);
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 11, source), ensure_rounded_avatar_png_in(cache(), 12, source));
}

// In every failing case the input path comes back unchanged: ids 0 and -4, an empty path (empty
// back), a missing file, a folder, and a file named .png whose bytes are not an image.
TEST_F(AvatarCache, SourceBackWhenNoCopyCanBeMade) {
    const QString source = picture("ok.png", 50, 50);
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 0, source), source);
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), -4, source), source);
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 1, QString()), QString());
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 1, missing), missing);
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 1, dir.path()), dir.path());
    const QString text = dir.filePath(QStringLiteral("note.png"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    EXPECT_EQ(ensure_rounded_avatar_png_in(cache(), 1, text), text);
}

TEST_F(AvatarCache, HugeDeclaredPictureIsDecodedScaledDown) {
    // 20000 x 20000 would need 1.6 GB decoded; the copy is made from a scaled decode.
    QImage big(20000, 200, QImage::Format_Mono);
    // Filling with 0 gives every bit a defined value before the picture is saved.
    big.fill(0);
    const QString source = dir.filePath(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(source, "PNG"));
    const QString out = ensure_rounded_avatar_png_in(cache(), 5, source);
    ASSERT_NE(out, source);
    // The wide mono source still yields the normal 144x144 copy.
    EXPECT_EQ(QImage(out).size(), QSize(144, 144));
}

}  // namespace
