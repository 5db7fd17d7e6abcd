// The one reader of picture files and the toolkit's places that read through it: a peer's
// picture is looked at by its content, checked against its bounds on the header alone, never
// drawn when it is a vector picture, and never makes the program open another file; the
// program's own assets may still be drawings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include "bb/cascades/container.h"
#include "bb/cascades/image.h"
#include "bb/cascades/imageview.h"
#include "corvid/platform/paths.h"
#include "corvid/platform/picture_reader.h"
#include "support/peer_pictures.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;
using corvid::platform::PictureOrigin;
using corvid::platform::PictureVerdict;

namespace {

struct Place {
    const char* name;
    // What the place drew of the picture at path: its size, null when it drew nothing.
    std::function<QSize(const QString&)> read;
};

const std::vector<Place>& places() {
    static const std::vector<Place> all = {
        {"inspectPicture",
         [](const QString& p) {
             const corvid::platform::PictureInfo info = corvid::platform::inspectPicture(p);
             return info.drawable() ? info.size : QSize();
         }},
        {"readPicture", [](const QString& p) { return corvid::platform::readPicture(p).size(); }},
        {"decodablePictureSize", [](const QString& p) { return decodablePictureSize(p); }},
        {"loadCachedImage", [](const QString& p) { return loadCachedImage(p).size(); }},
        {"Image", [](const QString& p) { return Image(QUrl::fromLocalFile(p)).toQImage().size(); }},
        {"ImageView",
         [](const QString& p) {
             ImageView view;
             view.setImageSource(QUrl::fromLocalFile(p));
             const QImage image = view.currentImage();
             EXPECT_EQ(view.imageSourceUnreadable(), image.isNull());
             return image.size();
         }},
        {"Container background",
         [](const QString& p) {
             auto* box = new Container;
             box->setPreferredSize(40, 30);
             box->setBackground(ImagePaint(QUrl::fromLocalFile(p)));
             toolkit_test::show(box);
             const QImage shot = box->grab().toImage();
             // Drawn means the photo's green shows in the middle.
             const QColor middle = shot.pixelColor(20, 15);
             const bool green = middle.red() < 80 && middle.green() > 120 && middle.blue() < 110;
             return green ? QSize(40, 30) : QSize();
         }},
    };
    return all;
}

TEST(PictureReader, EveryPlaceDrawsOrdinaryPhotosAndNothingElseOfAPeer) {
    toolkit_test::app();
    QTemporaryDir dir;
    peer_pictures::Table table(dir.path());
    peer_pictures::InFolder here(dir.path());
    for (const Place& place : places()) {
        for (const peer_pictures::Document& doc : table.documents) {
            SCOPED_TRACE(std::string(place.name) + " " + doc.name.toStdString());
            peer_pictures::FifoWatch watch(table.fifo);
            const QSize drawn = place.read(doc.path);
            EXPECT_EQ(watch.opened(), 0) << "the picture made the program open the FIFO";
            if (doc.drawable) {
                EXPECT_EQ(drawn, doc.size);
            } else {
                EXPECT_TRUE(!drawn.isValid() || drawn.isEmpty()) << drawn.width() << "x" << drawn.height();
            }
        }
    }
}

// Why a picture is refused, on the header alone; an ordinary photo decodes in its colours.
TEST(PictureReader, VerdictsTellWhyAPictureIsNotDrawn) {
    toolkit_test::app();
    QTemporaryDir dir;
    peer_pictures::Table table(dir.path());
    const struct {
        const char* name;
        PictureVerdict verdict;
    } cases[] = {
        {"svg-fifo.jpg", PictureVerdict::UnknownFormat},
        {"svg-data-bomb.jpg", PictureVerdict::UnknownFormat},
        {"svg-entity-bomb.jpg", PictureVerdict::UnknownFormat},
        {"svg-drawing.jpg", PictureVerdict::UnknownFormat},
        {"not-a-picture.jpg", PictureVerdict::UnknownFormat},
        {"png-declaring-30000.jpg", PictureVerdict::TooLarge},
        {"fifo-photo.jpg", PictureVerdict::Missing},
        {"trap", PictureVerdict::Missing},
        {"photo.jpg", PictureVerdict::Drawable},
        {"photo-webp.jpg", PictureVerdict::Drawable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.name));
        EXPECT_EQ(corvid::platform::pictureOriginOf(path), PictureOrigin::Peer);
        const corvid::platform::PictureInfo info = corvid::platform::inspectPicture(path);
        EXPECT_EQ(info.verdict, c.verdict);
    }
    EXPECT_EQ(corvid::platform::inspectPicture(QDir(dir.path()).filePath("photo-webp.jpg")).format, "webp");
    EXPECT_EQ(corvid::platform::inspectPicture(QDir(dir.path()).filePath("photo.jpg")).format, "jpeg");
    EXPECT_EQ(corvid::platform::inspectPicture(QString()).verdict, PictureVerdict::Missing);
    EXPECT_EQ(corvid::platform::inspectPicture(dir.path()).verdict, PictureVerdict::Missing);
    EXPECT_EQ(corvid::platform::inspectPicture("/dev/zero").verdict, PictureVerdict::Missing);

    // A PNG cut after its header passes the header and fails to decode.
    const QByteArray whole = peer_pictures::encoded(peer_pictures::noise(64, 64), "png");
    const QString cut = QDir(dir.path()).filePath("cut.png");
    QFile file(cut);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(whole.left(whole.size() / 2));
    file.close();
    EXPECT_EQ(corvid::platform::inspectPicture(cut).verdict, PictureVerdict::Drawable);
    corvid::platform::PictureInfo why;
    EXPECT_TRUE(corvid::platform::readPicture(cut, {}, &why).isNull());
    EXPECT_EQ(why.verdict, PictureVerdict::Unreadable);

    // What is decoded: the whole, a fit, a clip scaled.
    const QString webp = QDir(dir.path()).filePath("photo-webp.jpg");
    const QImage full = corvid::platform::readPicture(webp);
    ASSERT_EQ(full.size(), QSize(40, 30));
    EXPECT_NEAR(full.pixelColor(20, 15).green(), 160, 6);
    corvid::platform::PictureRequest fit;
    fit.fitInto = QSize(20, 20);
    EXPECT_EQ(corvid::platform::readPicture(webp, fit).size(), QSize(20, 15));
    corvid::platform::PictureRequest clip;
    clip.clip = QRect(5, 0, 30, 30);
    clip.scaledTo = QSize(10, 10);
    EXPECT_EQ(corvid::platform::readPicture(webp, clip).size(), QSize(10, 10));
    clip.clip = QRect(20, 0, 30, 30);  // beyond the picture
    EXPECT_TRUE(corvid::platform::readPicture(webp, clip).isNull());
}

// The program's own assets may be drawings; the same drawing from anywhere else is not drawn.
TEST(PictureReader, OwnAssetsMayBeDrawingsAPeersNever) {
    toolkit_test::app();
    const QString assets = corvid::platform::programDir() + QStringLiteral("/assets");
    const bool made = QDir().mkpath(assets);
    ASSERT_TRUE(made);
    const QString own = assets + QStringLiteral("/picture_reader_test_drawing.svg");
    const QByteArray drawing =
        peer_pictures::svgOf("<rect x=\"10\" y=\"10\" width=\"780\" height=\"580\" fill=\"#ff0000\"/>");
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawing);
    }
    QTemporaryDir dir;
    const QString peer = QDir(dir.path()).filePath("drawing.svg");
    {
        QFile file(peer);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(drawing);
    }
    // A link into the assets from elsewhere is the asset; a link from the assets out is not.
    const QString linkToOwn = QDir(dir.path()).filePath("link.svg");
    ASSERT_TRUE(QFile::link(own, linkToOwn));

    EXPECT_EQ(corvid::platform::pictureOriginOf(own), PictureOrigin::Own);
    EXPECT_EQ(corvid::platform::pictureOriginOf(peer), PictureOrigin::Peer);
    EXPECT_EQ(corvid::platform::pictureOriginOf(linkToOwn), PictureOrigin::Own);
    EXPECT_EQ(corvid::platform::pictureOriginOf(assets + "/../assets-not/x.svg"), PictureOrigin::Peer);
    EXPECT_EQ(decodablePictureSize(own), QSize(800, 600));
    const QImage drawn = loadCachedImage(own, QSize(400, 400));
    ASSERT_EQ(drawn.size(), QSize(400, 300));
    EXPECT_EQ(drawn.pixelColor(200, 150), QColor(255, 0, 0));
    EXPECT_EQ(Image(QUrl(QStringLiteral("asset:///picture_reader_test_drawing.svg"))).toQImage().size(),
              QSize(800, 600));
    EXPECT_FALSE(decodablePictureSize(peer).isValid());
    EXPECT_EQ(corvid::platform::inspectPicture(peer).verdict, PictureVerdict::UnknownFormat);
    // Asked as the program's own, a drawing that names another file is still refused.
    QFile::remove(own);
    {
        QFile file(own);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(peer_pictures::svgOf(peer_pictures::svgImage(QFile::encodeName(peer))));
    }
    EXPECT_EQ(corvid::platform::inspectPicture(own, PictureOrigin::Own).verdict, PictureVerdict::TooLarge);
    QFile::remove(own);
}

}  // namespace
