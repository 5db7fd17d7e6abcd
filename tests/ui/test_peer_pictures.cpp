// A peer's pictures in every place of the interface that reads one: the message rows (photos,
// thumbnails, round copies), avatars, the shared grid, the generated pictures' cache and the
// photo page. Ordinary photos (WebP too) are drawn; the rest is drawn by none of them, none of
// them opens another file for it, and the rows and the photo page say that the picture cannot
// be shown instead of leaving an empty box.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include "chat_info/shared_media_grid_provider.h"
#include "messages/message_images.h"
#include "messages/message_item_controls.h"
#include "messages/message_item_provider.h"
#include "support/fake_part_context.h"
#include "support/peer_pictures.h"
#include "ui_kit/avatar_images.h"
#include "ui_kit/image_utils.h"
#include "viewers/photo_viewer.h"
#include "widget_app_test_support.h"

using namespace bb::cascades;

namespace {

Application *app() { return widget_test::ensureCascadesAppWithDataDir("peer_pictures_test"); }

bool is_photo_green(const QColor &c) { return c.red() < 80 && c.green() > 120 && c.blue() < 110; }

QVariantMap photo_row(qint64 id, const QString &path) {
    return {{"id", QString::number(id)},
            {"text", ""},
            {"outgoing", "false"},
            {"date", QString::number(QDateTime::currentSecsSinceEpoch() - 60)},
            {"content_type", "messagePhoto"},
            {"media_type", "photo"},
            {"media_file_id", "40"},
            {"media_w", "40"},
            {"media_h", "30"},
            {"media_path", path}};
}

// A row item of the message list's provider in a 720 x 1280 list, bound to a row's values.
struct ProvidedRow {
    explicit ProvidedRow(const QVariantMap &values) {
        provider.onMessageListLayoutFrameChanged(QRectF(0, 0, 720, 1280));
        item.reset(provider.createItem(&list, QString()));
        bind(values);
    }
    // Binds the item again, as the list does when it recycles it for another row.
    void bind(const QVariantMap &values) { provider.updateItem(&list, item.get(), QString(), {}, values); }
    MessageItemControls controls() const { return MessageItemControls::findIn(item.get()); }

    ListView list;
    MessageItemProvider provider{&list, 1.0f, true};
    std::unique_ptr<VisualNode> item;
};

struct Place {
    const char *name;
    // Whether the place drew the picture at `path` (in `scratch`, a folder of its own).
    std::function<bool(const QString &path, const QString &scratch)> draws;
};

const std::vector<Place> &places() {
    static const std::vector<Place> all = {
        {"picture_header_size", [](const QString &p, const QString &) { return picture_header_size(p).isValid(); }},
        {"load_picture_checked",
         [](const QString &p, const QString &) {
             const QImage image = load_picture_checked(p, 2048);
             return !image.isNull() && is_photo_green(image.pixelColor(20, 15));
         }},
        {"round thumbnail",
         [](const QString &p, const QString &scratch) { return !ensure_circle_thumb_png_in(scratch, p).isEmpty(); }},
        {"rounded avatar",
         [](const QString &p, const QString &scratch) { return ensure_rounded_avatar_png_in(scratch, 5, p) != p; }},
        {"generated pictures' cache",
         [](const QString &p, const QString &scratch) {
             // A file in the cache's place that is no readable picture is painted again.
             const QColor colour(1, 2, 3);
             const QString cached = QDir(scratch).filePath(bubble_bg_file_name(40, 30, 6, colour));
             QDir().mkpath(scratch);
             if (!is_regular_file(p)) return false;  // copying a FIFO would wait for good
             QFile::copy(p, cached);
             const QString made = ensure_bubble_bg_png_in(scratch, 40, 30, 6, colour);
             return made == cached && corvid::platform::readPicture(made).pixelColor(20, 15) != QColor(1, 2, 3);
         }},
        {"message row",
         [](const QString &p, const QString &) {
             ProvidedRow row(photo_row(7, p));
             const MessageItemControls c = row.controls();
             const QImage image = c.mediaImg->currentImage();
             QCoreApplication::processEvents();  // a picture found broken while drawn says so
             const bool drawn =
                 !image.isNull() && is_photo_green(image.pixelColor(image.width() / 2, image.height() / 2));
             // Exactly one of the picture and its "cannot be shown" sign; a path that is no
             // regular file is a photo still to come.
             if (is_regular_file(p)) {
                 EXPECT_NE(drawn, c.mediaUnreadable->isVisible());
             }
             return drawn;
         }},
        {"shared grid",
         [](const QString &p, const QString &) {
             SharedMediaGridItemProvider provider(1.0f);
             std::unique_ptr<VisualNode> cell(provider.createItem(nullptr, QString()));
             provider.updateItem(nullptr, cell.get(), QString(), {},
                                 QVariantMap{{"media_type", "photo"}, {"media_file_id", "41"}, {"media_path", p}});
             auto *thumb = cell->findChild<ImageView *>(QStringLiteral("shared_thumb"));
             const QImage image = thumb ? thumb->currentImage() : QImage();
             return !image.isNull() && is_photo_green(image.pixelColor(image.width() / 2, image.height() / 2));
         }},
    };
    return all;
}

TEST(PeerPictures, EveryPlaceDrawsOrdinaryPhotosOnlyAndOpensNoOtherFile) {
    app();
    QTemporaryDir dir;
    peer_pictures::Table table(dir.path());
    peer_pictures::InFolder here(dir.path());
    int scratch = 0;
    for (const Place &place : places()) {
        for (const peer_pictures::Document &doc : table.documents) {
            SCOPED_TRACE(std::string(place.name) + " " + doc.name.toStdString());
            const QString own = QDir(dir.path()).filePath(QStringLiteral("scratch%1").arg(++scratch));
            peer_pictures::FifoWatch watch(table.fifo);
            EXPECT_EQ(place.draws(doc.path, own), doc.drawable);
            EXPECT_EQ(watch.opened(), 0) << "the picture made the program open the FIFO";
        }
    }
}

// The photo page shows an ordinary photo, and for every other document the sign and
// "Picture can't be shown" in place of a black page; so does a photo whose pixels turn out
// broken only when drawn, and so does its row.
TEST(PeerPictures, ThePhotoPageAndTheRowSayWhenAPictureCannotBeShown) {
    app();
    QTemporaryDir dir;
    peer_pictures::Table table(dir.path());
    peer_pictures::InFolder here(dir.path());
    const QByteArray whole = peer_pictures::encoded(peer_pictures::noise(64, 64), "png");
    const QString cut = QDir(dir.path()).filePath(QStringLiteral("cut-after-header.jpg"));
    {
        QFile file(cut);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
    }
    std::vector<peer_pictures::Document> documents = table.documents;
    documents.push_back({QStringLiteral("cut-after-header.jpg"), cut, false, {}, {}});

    FakePartContext context;
    PhotoViewer viewer(context);
    context.screens = {viewer.screen()};
    auto *root = new Container();
    root->add(viewer.screen());
    auto *page = new Page();
    page->setContent(root);
    app()->setScene(page);
    widget_test::settleLayout();
    qint64 fileId = 100;
    for (const peer_pictures::Document &doc : documents) {
        SCOPED_TRACE(doc.name.toStdString());
        if (doc.name == QLatin1String("fifo-photo.jpg")) continue;  // no regular file: not a photo here
        peer_pictures::FifoWatch watch(table.fifo);
        viewer.onMediaViewerRequested(doc.path, ++fileId, 40, 30);
        widget_test::settleLayout();
        const QImage shown = viewer.photoImageView->currentImage();
        QCoreApplication::processEvents();
        EXPECT_EQ(!shown.isNull(), doc.drawable);
        EXPECT_EQ(viewer.photoStatusLabel->isVisible(), !doc.drawable);
        EXPECT_EQ(viewer.photoUnreadableIcon->isVisible(), !doc.drawable);
        if (!doc.drawable) {
            EXPECT_EQ(viewer.photoStatusLabel->text(), "Picture can't be shown");
        }
        EXPECT_EQ(watch.opened(), 0);
        // The same file arriving again (a download for the open page) says the same.
        viewer.onFileArrived(fileId, doc.path);
        viewer.photoImageView->currentImage();
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer.photoUnreadableIcon->isVisible(), !doc.drawable);
        viewer.onCloseMediaViewer();
        EXPECT_FALSE(viewer.photoStatusLabel->isVisible());
        EXPECT_FALSE(viewer.photoUnreadableIcon->isVisible());
    }

    // The row of the cut photo: its header passes, its pixels do not; the sign comes once it
    // was drawn, and a recycled row for an ordinary photo shows the photo without the sign.
    ProvidedRow row(photo_row(8, cut));
    const MessageItemControls c = row.controls();
    EXPECT_FALSE(c.mediaUnreadable->isVisible());
    EXPECT_TRUE(c.mediaImg->currentImage().isNull());
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.mediaUnreadable->isVisible());
    EXPECT_EQ(c.mediaUnreadableText->text(), "Picture can't be shown");
    row.bind(photo_row(9, QDir(dir.path()).filePath(QStringLiteral("photo-webp.jpg"))));
    EXPECT_FALSE(c.mediaUnreadable->isVisible());
    EXPECT_FALSE(c.mediaImg->currentImage().isNull());
}

}  // namespace
