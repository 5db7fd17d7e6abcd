// The shared-media rows of the chat information page: the grid cells (picture, play mark,
// duration, each missing picture asked for once), the document rows (kind icon, size and
// date line), the link bubbles (text, side, tappable links), their sizes at the scale's ends,
// and the arrival of a file in the shared models.
#include "chat_info/shared_grid_downloads.h"
#include "chat_info/shared_item_texts.h"
#include "chat_info/shared_list_providers.h"
#include "chat_info/shared_media_grid_provider.h"
#include "support/fake_part_context.h"
#include "ui_kit/file_transfers.h"
#include "widget_app_test_support.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace bb::cascades;

namespace {

// Function-local static, so every test in this program shares one temporary directory; it holds
// the data and device directories, the one-byte files and the disc pictures, and QTemporaryDir
// removes it when the program exits.
QTemporaryDir &root() {
    static QTemporaryDir dir;
    return dir;
}

// Each widget test calls this first, so the application's data and device directories both lie
// inside the shared temporary root and never touch a real install's files.
Application *app() {
    return widget_test::ensureCascadesApp("shared_media_test", {{"CORVID_DATA_DIR", root().path() + "/data"},
                                                                {"CORVID_DEVICE_ROOT", root().path() + "/device"}});
}

// Writes a single byte, so the result is an existing, non-empty regular file that the grid can
// show; QFile closes it when it leaves scope.
QString makeFile(const QString &name) {
    const QString path = root().path() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// Looks a control up by object name through the whole subtree (findChild is recursive by default)
// and returns null when there is none, which the tests catch with ASSERT_TRUE before using the
// pointer.
template <typename T>
T *child(VisualNode *item, const char *name) {
    return item->findChild<T *>(QString::fromLatin1(name));
}

// Returns -1 when the control has no stack layout properties, so a spacer missing its properties
// fails the comparisons against 0 and 1 instead of dereferencing null.
float quota(Control *c) {
    auto *props = qobject_cast<StackLayoutProperties *>(c->layoutProperties());
    return props ? props->spaceQuota() : -1.0f;
}

}  // namespace

TEST(SharedItemTexts, FileKindsFollowTheLowerCasedLastSuffix) {
    // Only the text after the last dot of the last path segment counts: "archive.tar.gz" is a gz
    // file (zip), "movie.mkv.exe" is an exe (generic), "notes." has an empty suffix and
    // "dir.pdf/file" has none, so both are generic.
    const struct {
        const char *name, *kind;
    } cases[] = {{"Report.PDF", "pdf"},     {"archive.tar.gz", "zip"},   {"README", "generic"},
                 {"", "generic"},           {"notes.", "generic"},       {"a.docx", "doc"},
                 {"sheet.XLSX", "xls"},     {"deck.pptx", "ppt"},        {"song.flac", "music"},
                 {"photo.jpeg", "picture"}, {"clip.3gp", "video"},       {"page.htm", "web"},
                 {"app.apk", "apk"},        {"run.log", "txt"},          {"dir.pdf/file", "generic"},
                 {"x.7z", "zip"},           {"movie.mkv.exe", "generic"}};
    for (const auto &c : cases)
        EXPECT_EQ(shared_file_kind(QString::fromUtf8(c.name)), QString::fromLatin1(c.kind)) << c.name;
    // A kind maps to the picture assets/filetypes/ca_doctype_<kind>.png inside the package.
    EXPECT_TRUE(
        shared_file_icon_path(QStringLiteral("pdf")).endsWith(QStringLiteral("/assets/filetypes/ca_doctype_pdf.png")));
}

// The package carries a picture for every kind the rows can name, and the kinds look apart.
TEST(SharedItemTexts, EveryFileKindHasItsPictureInThePackage) {
    app();
    const QStringList kinds = shared_file_kinds();
    // Twelve kinds, matching the twelve distinct kinds named in the suffix table of the test
    // above: pdf, zip, doc, xls, ppt, music, picture, video, web, apk, txt and generic.
    EXPECT_EQ(kinds.size(), 12);
    EXPECT_EQ(kinds.last(), QStringLiteral("generic"));
    for (const char *name : {"Report.PDF", "archive.tar.gz", "README", "a.docx", "song.flac", "clip.3gp"})
        EXPECT_TRUE(kinds.contains(shared_file_kind(QString::fromLatin1(name)))) << name;
    const QDir package(QString::fromLocal8Bit(qgetenv("CORVID_PROGRAM_DIR")));
    QSet<QByteArray> pictures;
    for (const QString &kind : kinds) {
        const QString path = package.filePath(QStringLiteral("assets/filetypes/ca_doctype_%1.png").arg(kind));
        // The part of the package path after the package directory, such as
        // "/assets/filetypes/ca_doctype_pdf.png", must end the icon path, wherever the package
        // itself sits.
        EXPECT_TRUE(shared_file_icon_path(kind).endsWith(path.mid(package.path().size()))) << qPrintable(kind);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray bytes = file.readAll();
        const QImage image = QImage::fromData(bytes, "PNG");
        EXPECT_FALSE(image.isNull()) << qPrintable(path);
        // Each picture must be square and at least 64 pixels on a side, so the row's fitted icon
        // is not blurred at the list's largest scale.
        EXPECT_EQ(image.width(), image.height()) << qPrintable(path);
        EXPECT_GE(image.width(), 64) << qPrintable(path);
        // The set holds raw file contents, so two kinds sharing identical bytes shrink it below
        // the number of kinds.
        pictures.insert(bytes);
    }
    EXPECT_EQ(pictures.size(), kinds.size()) << "two kinds share a picture";
}

TEST(SharedItemTexts, DocumentTitleAndSecondLine) {
    // A blank name falls back to "File"; otherwise the title is the last path segment, trimmed.
    EXPECT_EQ(shared_file_title(QStringLiteral("  ")), QStringLiteral("File"));
    EXPECT_EQ(shared_file_title(QStringLiteral("docs/2024/report.pdf")), QStringLiteral("report.pdf"));
    EXPECT_EQ(shared_file_title(QStringLiteral(" a b.txt ")), QStringLiteral("a b.txt"));
    // The right-to-left override is dropped, so the title reads in the order its characters are
    // stored and cannot make "exe" show as a different suffix.
    EXPECT_EQ(shared_file_title(QString::fromUtf8("docs/invoice\u202Efdp.exe")), QStringLiteral("invoicefdp.exe"));
    // A name made only of directional isolate marks counts as blank once they are removed.
    EXPECT_EQ(shared_file_title(QString::fromUtf8("\u2067\u2069")), QStringLiteral("File"));

    // Zero and negative sizes give no text; below 1024 the size is in bytes; KB carries one
    // decimal, so 1048575 bytes is 1023.999 KB and prints as "1024.0 KB" while still below the MB
    // step; GB carries two decimals.
    const struct {
        qint64 size;
        const char *text;
    } sizes[] = {{0, ""},
                 {-5, ""},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {2048, "2.0 KB"},
                 {1024LL * 1024 - 1, "1024.0 KB"},
                 {1024LL * 1024 * 1024, "1.00 GB"}};
    // A date of 0 adds nothing, so these lines hold the size part alone.
    for (const auto &c : sizes) EXPECT_EQ(shared_file_sub_line(c.size, 0), QString::fromUtf8(c.text)) << c.size;

    // The parts are joined with a bullet, and an empty part is dropped along with its separator.
    EXPECT_EQ(shared_file_sub_text(QStringLiteral("2.0 KB"), QStringLiteral("Mon")),
              QStringLiteral("2.0 KB \u2022 Mon"));
    EXPECT_EQ(shared_file_sub_text(QString(), QStringLiteral("Mon")), QStringLiteral("Mon"));
    EXPECT_EQ(shared_file_sub_text(QString(), QString()), QString());
    // A non-zero date alone still gives a line, even when the size gives nothing.
    EXPECT_FALSE(shared_file_sub_line(0, 1700000000).isEmpty());
}

TEST(SharedItemTexts, LinkRowTexts) {
    // The address goes on its own line only when the text does not already show it: "see
    // example.com/a" shows it without its scheme, whereas "Example.com" differs from it and gets
    // it appended. With no text the address is shown alone, with neither text nor address "Link"
    // is shown; text is trimmed and a "\r\n" pair becomes two line breaks.
    const struct {
        const char *text, *url, *shown;
    } cases[] = {
        {"see https://example.com/a", "https://example.com/a", "see https://example.com/a"},
        {"see example.com/a", "HTTPS://example.com/a", "see example.com/a"},
        {"read this", "http://example.com", "read this\nhttp://example.com"},
        {"", "https://example.com", "https://example.com"},
        {"", "", "Link"},
        {"  just text \r", "", "just text"},
        {"line one\r\nline two", "", "line one\n\nline two"},
        {"Example.com", "https://example.com", "Example.com\nhttps://example.com"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shared_link_display_text(QString::fromUtf8(c.text), QString::fromUtf8(c.url)),
                  QString::fromUtf8(c.shown))
            << c.text << " | " << c.url;
}

TEST(SharedItemTexts, SizesAtTheScaleEnds) {
    // The expected numbers fit the scale held between 0.35 and 1.15 with floors: 0.3 acts as 0.35,
    // so spacing is 6 × 0.35 = 2.1 and the duration font is 75 × 0.35 = 26.25, while the play mark
    // (72 × 0.35 = 25.2) and margin (3.5) are raised to 56 and 6.
    const SharedGridMetrics low = shared_grid_metrics(0.3f);
    EXPECT_FLOAT_EQ(low.playSide, 56.0f);
    EXPECT_FLOAT_EQ(low.durMargin, 6.0f);
    EXPECT_FLOAT_EQ(low.durFontPercent, 26.25f);
    EXPECT_FLOAT_EQ(low.spacing, 2.1f);
    // At 1.2 the scale acts as 1.15: play mark 72 × 1.15 = 82.8, margin 10 × 1.15 = 11.5, spacing
    // 6 × 1.15 = 6.9, and the duration font stops at 75 percent.
    const SharedGridMetrics high = shared_grid_metrics(1.2f);
    EXPECT_FLOAT_EQ(high.playSide, 82.8f);
    EXPECT_FLOAT_EQ(high.durMargin, 11.5f);
    EXPECT_FLOAT_EQ(high.durFontPercent, 75.0f);
    EXPECT_FLOAT_EQ(high.spacing, 6.9f);

    // Same clamp for lists: at 1.2 the row is 112 × 1.15 = 128.8 and the radius 18 × 1.15 = 20.7,
    // stored rounded as 21; fonts stop at their 1.0 values. At 0.3 and 0.4 the row height and icon
    // stay at their floors of 88 and 56, while paddings and fonts follow the scale (18 × 0.4 =
    // 7.2, 95 × 0.4 = 38).
    const struct {
        float scale, rowHeight, icon, gap, side, vertical, titleFont, timeFont;
        int radius;
    } lists[] = {{0.3f, 88, 56, 10, 6.3f, 6, 33.25f, 24.5f, 8},
                 {1.0f, 112, 72, 14, 18, 10, 95, 70, 18},
                 {1.2f, 128.8f, 82.8f, 16.1f, 20.7f, 11.5f, 95, 70, 21},
                 {0.4f, 88, 56, 10, 7.2f, 6, 38, 28, 8}};
    for (const auto &c : lists) {
        const SharedListMetrics m = shared_list_metrics(c.scale);
        EXPECT_FLOAT_EQ(m.fileRowHeight, c.rowHeight) << c.scale;
        EXPECT_FLOAT_EQ(m.fileIconSide, c.icon) << c.scale;
        EXPECT_FLOAT_EQ(m.fileGap, c.gap) << c.scale;
        EXPECT_FLOAT_EQ(m.sidePadding, c.side) << c.scale;
        EXPECT_FLOAT_EQ(m.verticalPadding, c.vertical) << c.scale;
        EXPECT_FLOAT_EQ(m.titleFontPercent, c.titleFont) << c.scale;
        EXPECT_FLOAT_EQ(m.timeFontPercent, c.timeFont) << c.scale;
        EXPECT_EQ(m.bubbleRadius, c.radius) << c.scale;
    }
}

TEST(SharedMediaGrid, MissingPicturesAreAskedForOnceAndShownWhenTheyArrive) {
    app();
    // A provider with no list: the cell is built and updated by hand, and the spy counts each
    // request for a file id.
    SharedMediaGridItemProvider provider(1.0f);
    QSignalSpy asked(&provider, &SharedMediaGridItemProvider::downloadRequested);
    std::unique_ptr<VisualNode> cell(provider.createItem(nullptr, QString()));
    auto *thumb = child<ImageView>(cell.get(), "shared_thumb");
    ASSERT_TRUE(thumb);
    QVariantMap row{{"media_type", "photo"}, {"media_file_id", "41"}, {"media_path", ""}, {"duration", 30}};

    provider.updateItem(nullptr, cell.get(), QString(), {}, row);
    // Same row again, as when a recycled cell is rebound; the id was already asked for, so the
    // count stays at one.
    provider.updateItem(nullptr, cell.get(), QString(), {}, row);  // scrolled out and back in
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toLongLong(), 41);
    EXPECT_FALSE(child<Container>(cell.get(), "shared_overlay")->isVisible()) << "a photo has no play mark";

    // A folder or a deleted file is missing too, and not asked for again.
    row["media_path"] = root().path();
    // The root directory exists but is not a file, so no picture is set, and id 41 was already
    // asked for, so it is not asked for again.
    provider.updateItem(nullptr, cell.get(), QString(), {}, row);
    EXPECT_TRUE(thumb->imageSource().isEmpty());
    EXPECT_EQ(asked.count(), 1);

    const QString path = makeFile(QStringLiteral("p41.jpg"));
    row["media_path"] = path;
    // Now the path is an existing file, so the thumbnail shows it directly.
    provider.updateItem(nullptr, cell.get(), QString(), {}, row);
    EXPECT_EQ(thumb->imageSource().toLocalFile(), path);

    // Seen once on the device, a file that vanished later is asked for again.
    QFile::remove(path);
    // The file had been seen on the device, so its disappearance counts as new and the id is
    // requested a second time.
    provider.updateItem(nullptr, cell.get(), QString(), {}, row);
    EXPECT_TRUE(thumb->imageSource().isEmpty());
    EXPECT_EQ(asked.count(), 2);

    // Zero, a negative number and a non-number ("abc" reads as 0) all fall below 1 and are never
    // requested.
    for (const char *id : {"0", "-3", "abc"}) {
        provider.updateItem(nullptr, cell.get(), QString(), {}, QVariantMap{{"media_file_id", id}});
    }
    EXPECT_EQ(asked.count(), 2) << "ids below 1 are never asked for";
}

TEST(SharedMediaGrid, VideoCellsShowThePlayMarkAndTheDuration) {
    app();
    SharedMediaGridItemProvider provider(1.0f);
    QSignalSpy asked(&provider, &SharedMediaGridItemProvider::downloadRequested);
    std::unique_ptr<VisualNode> cell(provider.createItem(nullptr, QString()));
    const struct {
        int duration;
        const char *text;
        bool boxShown;
    } cases[] = {{0, "", false}, {75, "1:15", true}, {3600, "60:00", true}};
    for (const auto &c : cases) {
        // The same thumbnail id 8 comes with all three updates, so it is asked for once; the
        // video's own id 7, here an int, is never asked for.
        provider.updateItem(
            nullptr, cell.get(), QString(), {},
            QVariantMap{
                {"media_type", "video"}, {"media_file_id", 7}, {"media_thumb_file_id", "8"}, {"duration", c.duration}});
        EXPECT_TRUE(child<Container>(cell.get(), "shared_overlay")->isVisible());
        EXPECT_EQ(child<Label>(cell.get(), "shared_dur")->text(), QString::fromLatin1(c.text));
        EXPECT_EQ(child<Container>(cell.get(), "shared_dur_box")->isVisible(), c.boxShown) << c.duration;
    }
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toLongLong(), 8) << "a video cell asks for its thumbnail, not the video";
}

// The pictures of the cells and rows: the grid's picture covers its cell keeping its shape (3),
// the play mark and the file-type icon fit inside keeping theirs (0).
TEST(SharedMediaGrid, PicturesScaleAsTheCellsNeed) {
    app();
    // Both providers at scale 1.0; only the views' scaling methods are checked, so no row data is
    // needed.
    SharedMediaGridItemProvider grid(1.0f);
    SharedFileItemProvider files(1.0f);
    std::unique_ptr<VisualNode> cell(grid.createItem(nullptr, QString()));
    std::unique_ptr<VisualNode> row(files.createItem(nullptr, QString()));
    const struct {
        VisualNode *item;
        const char *name;
        ScalingMethod::Type scaling;
    } cases[] = {
        {cell.get(), "shared_thumb", ScalingMethod::AspectFill},
        {cell.get(), "shared_play", ScalingMethod::AspectFit},
        {row.get(), "shared_file_icon", ScalingMethod::AspectFit},
    };
    for (const auto &c : cases) {
        auto *view = child<ImageView>(c.item, c.name);
        ASSERT_TRUE(view) << c.name;
        EXPECT_EQ(view->scalingMethod(), c.scaling) << c.name;
    }
}

TEST(SharedLists, DocumentRowShowsKindTitleAndLine) {
    app();
    SharedFileItemProvider provider(1.0f);
    std::unique_ptr<VisualNode> row(provider.createItem(nullptr, QString()));
    // The name is trimmed and cut to its last segment, its ".PDF" suffix picks the pdf icon, the
    // size string "2048" reads as 2.0 KB, and date 0 adds no date.
    provider.updateItem(nullptr, row.get(), QString(), {},
                        QVariantMap{{"name", " ../docs/Report.PDF "}, {"size", "2048"}, {"date", 0}});
    EXPECT_TRUE(child<ImageView>(row.get(), "shared_file_icon")
                    ->imageSource()
                    .toLocalFile()
                    .endsWith(QStringLiteral("ca_doctype_pdf.png")));
    EXPECT_EQ(child<Label>(row.get(), "shared_file_title")->text(), QStringLiteral("Report.PDF"));
    EXPECT_EQ(child<Label>(row.get(), "shared_file_sub")->text(), QStringLiteral("2.0 KB"));

    // The title reads on either theme's list: white on the dark one, near black on the light one.
    for (const bool dark : {true, false}) {
        ListView list;
        // The theme is read from the list's "ui_dark_theme" property when the row is created, so
        // each theme needs its own list and row.
        list.setProperty("ui_dark_theme", dark);
        std::unique_ptr<VisualNode> themed(provider.createItem(&list, QString()));
        EXPECT_EQ(child<Label>(themed.get(), "shared_file_title")->textStyle()->color().argb(),
                  dark ? 0xFFFFFFFFu : 0xFF1E1E1Eu)
            << dark;
    }

    // An empty map resets a reused row: the title falls back to "File", the line is cleared and
    // the icon goes back to generic.
    provider.updateItem(nullptr, row.get(), QString(), {}, QVariantMap{});
    EXPECT_EQ(child<Label>(row.get(), "shared_file_title")->text(), QStringLiteral("File"));
    EXPECT_EQ(child<Label>(row.get(), "shared_file_sub")->text(), QString());
    EXPECT_TRUE(child<ImageView>(row.get(), "shared_file_icon")
                    ->imageSource()
                    .toLocalFile()
                    .endsWith(QStringLiteral("ca_doctype_generic.png")));
}

TEST(SharedLists, LinkBubbleSitsOnTheSendersSideEscapesTextAndPassesTaps) {
    app();
    ListView list;
    // A dark list, so the link colour and bubble follow the dark theme.
    list.setProperty("ui_dark_theme", true);
    SharedLinkItemProvider provider(1.0f);
    QSignalSpy opened(&provider, &SharedLinkItemProvider::webLinkActivated);
    std::unique_ptr<VisualNode> row(provider.createItem(&list, QString()));
    auto *left = child<Container>(row.get(), "shared_link_left_spacer");
    auto *right = child<Container>(row.get(), "shared_link_right_spacer");
    auto *text = child<Label>(row.get(), "shared_link_text");
    auto *time = child<Label>(row.get(), "shared_link_time");

    provider.updateItem(&list, row.get(), QString(), {},
                        QVariantMap{{"text", "<b>look</b> & see"},
                                    {"url", "https://example.com/x?a=1&b=2"},
                                    {"outgoing", "true"},
                                    {"date", 0}});
    // For a sent link the left spacer takes the whole spare width, pushing the bubble to the right
    // edge.
    EXPECT_FLOAT_EQ(quota(left), 1.0f);
    EXPECT_FLOAT_EQ(quota(right), 0.0f);
    // Text with a link is rich text: the tag the user typed is escaped to "&lt;b&gt;" and only the
    // added anchor remains as markup.
    EXPECT_EQ(text->textFormat(), TextFormat::Html);
    EXPECT_FALSE(text->text().contains(QStringLiteral("<b>"))) << text->text().toStdString();
    EXPECT_TRUE(text->text().contains(QStringLiteral("&lt;b&gt;look")));
    EXPECT_TRUE(text->text().contains(QStringLiteral("<a ")));
    // A date of 0 hides the time label.
    EXPECT_FALSE(time->isVisible());
    EXPECT_TRUE(child<Container>(row.get(), "shared_link_bubble")->property("msg_outgoing").toBool());

    // "1" is not the text "true", so this link counts as received and the spacers swap sides.
    provider.updateItem(&list, row.get(), QString(), {},
                        QVariantMap{{"text", "plain words"}, {"outgoing", "1"}, {"date", 1700000000}});
    EXPECT_FLOAT_EQ(quota(left), 0.0f) << "only the text \"true\" means sent by the user";
    EXPECT_FLOAT_EQ(quota(right), 1.0f);
    // Without a link the label stays plain text and shows the words as given.
    EXPECT_EQ(text->textFormat(), TextFormat::Plain);
    EXPECT_EQ(text->text(), QStringLiteral("plain words"));
    EXPECT_TRUE(time->isVisible());

    // A tapped address is trimmed before it is passed on, and a blank one is not passed on at all,
    // so the spy records a single address.
    emit text->linkActivated(QStringLiteral("  https://example.com/x  "));
    emit text->linkActivated(QStringLiteral("   "));
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), QStringLiteral("https://example.com/x"));
}

TEST(SharedLists, BubbleBackgroundIsPaintedForEachNewSize) {
    app();
    SharedLinkItemProvider provider(1.0f);
    std::unique_ptr<VisualNode> row(provider.createItem(nullptr, QString()));
    auto *bubble = child<Container>(row.get(), "shared_link_bubble");
    // The bubble repaints its background from the frames its layout update handler reports;
    // emitting the signal by hand stands in for a layout pass.
    auto *handler = bubble->findChild<LayoutUpdateHandler *>();
    ASSERT_TRUE(handler);
    emit handler->layoutFrameChanged(QRectF(0, 0, 0, 40));
    EXPECT_EQ(bubble->property("msg_bg_w").toInt(), 0) << "an empty frame paints nothing";
    // Each side is rounded to the nearest pixel: 200.5 gives 201 and 40.4 gives 40.
    emit handler->layoutFrameChanged(QRectF(0, 0, 200.5, 40.4));
    EXPECT_EQ(bubble->property("msg_bg_w").toInt(), 201);
    EXPECT_EQ(bubble->property("msg_bg_h").toInt(), 40);
    bubble->setProperty("msg_outgoing", true);
    // The frame size is unchanged, but the side flag changed, and that alone is enough for a
    // repaint at this layout.
    emit handler->layoutFrameChanged(QRectF(0, 0, 201, 40));
    EXPECT_TRUE(bubble->property("msg_bg_out").toBool()) << "a side change repaints at the next layout";
}

TEST(SharedLists, ArrivedFileFillsTheRowsThatShowIt) {
    app();
    ArrayDataModel model;
    // Row 0 matches by file id, row 1 by thumbnail id, and row 2's "x5" matches nothing, so two
    // rows change.
    model.append(QVariantMap{{"media_file_id", "5"}, {"media_path", ""}});
    model.append(QVariantMap{{"media_file_id", "6"}, {"media_thumb_file_id", 5}});
    model.append(QVariantMap{{"media_file_id", "x5"}});
    EXPECT_EQ(set_shared_media_path(&model, 5, QStringLiteral("/f/5")), 2);
    EXPECT_EQ(model.value(0).toMap().value("media_path").toString(), QStringLiteral("/f/5"));
    EXPECT_EQ(model.value(1).toMap().value("media_thumb_path").toString(), QStringLiteral("/f/5"));
    // A thumbnail match fills media_thumb_path only; the row's own file path is left unset.
    EXPECT_FALSE(model.value(1).toMap().contains("media_path"));
    EXPECT_FALSE(model.value(2).toMap().contains("media_path"));
    EXPECT_EQ(set_shared_media_path(&model, 5, QStringLiteral("/f/5")), 0) << "rows holding the path stay unchanged";
    // An id below 1, an empty path or a null model change nothing and return 0.
    EXPECT_EQ(set_shared_media_path(&model, 0, QStringLiteral("/f/0")), 0);
    EXPECT_EQ(set_shared_media_path(&model, 6, QString()), 0);
    EXPECT_EQ(set_shared_media_path(nullptr, 6, QStringLiteral("/f/6")), 0);
}

// The colours an anchor of a label's rich text is drawn in, as the text engine reads them.
QSet<QRgb> anchorColours(const QString &html) {
    // QTextDocument parses the label's HTML as the label draws it, and only fragments flagged as
    // anchors add their foreground colour.
    QTextDocument doc;
    doc.setHtml(html);
    QSet<QRgb> colours;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                colours.insert(it.fragment().charFormat().foreground().color().rgb());
    // A set, so every anchor drawn in one colour yields exactly one element.
    return colours;
}

TEST(SharedLists, LinkColourReadsOnEachThemesBubble) {
    app();
    SharedLinkItemProvider provider(1.0f);
    const struct {
        bool dark;
        QRgb link;
    } cases[] = {{false, qRgb(0x00, 0x00, 0xFF)}, {true, qRgb(0x8C, 0xC4, 0xFF)}};
    for (const auto &c : cases) {
        ListView list;
        list.setProperty("ui_dark_theme", c.dark);
        std::unique_ptr<VisualNode> row(provider.createItem(&list, QString()));
        provider.updateItem(&list, row.get(), QString(), {},
                            QVariantMap{{"text", "see https://example.org/a and www.example.com"}, {"date", 1}});
        const QSet<QRgb> colours = anchorColours(child<Label>(row.get(), "shared_link_text")->text());
        EXPECT_EQ(colours, QSet<QRgb>{c.link}) << "dark " << c.dark;
    }
}

// Bubble paddings at most scales are fractions of a pixel, so a bubble's frame is rarely a
// whole number of pixels; a text that just fits on one line must still leave the time row
// inside the bubble (which clips it away otherwise).
TEST(SharedLists, OneLineBubbleKeepsItsTimeRowInside) {
    app();
    ListView list;
    const char *texts[] = {"Thanks a lot! https://example.org/article/42",
                           "Hi! How are you? https://www.example.com/recipes/pancakes", "plain words only"};
    // Fractional scales give fractional paddings, so bubble frames land between whole pixels.
    for (const float scale : {0.6f, 0.68f, 0.75f, 0.83f, 0.9f, 1.0f, 1.1f}) {
        SharedLinkItemProvider provider(scale);
        for (const char *text : texts) {
            std::unique_ptr<VisualNode> row(provider.createItem(&list, QString()));
            provider.updateItem(&list, row.get(), QString(), {},
                                QVariantMap{{"text", text}, {"outgoing", "true"}, {"date", 1717000000}});
            auto *item = static_cast<Control *>(row.get());
            // Lays the row out as the list would, 720 wide and as tall as the row asks to be at
            // that width.
            item->applyFrame(QRectF(0, 0, 720, item->heightAt(720)));
            auto *bubble = child<Container>(row.get(), "shared_link_bubble");
            auto *label = child<Label>(row.get(), "shared_link_text");
            auto *timeRow = child<Control>(row.get(), "shared_link_time_row");
            // A bubble sized to its text's natural width shows that text on one line.
            if (label->naturalWidth(1e6) <= label->layoutFrame().width() + 1) {
                EXPECT_EQ(label->layoutFrame().height(), label->heightAt(1e6)) << scale << " " << text;
            }
            // Half a pixel of allowance for fractional layout; any lower edge below the padding
            // would be clipped by the bubble.
            EXPECT_LE(timeRow->layoutFrame().bottom(), bubble->height() - bubble->bottomPadding() + 0.5)
                << scale << " " << text;
        }
    }
}

namespace {

// A grid of photos whose files are not on the device yet, shown in the window, with its
// downloads going to a fake context's media queue.
class GridDownloadsTest : public ::testing::Test {
protected:
    // File ids run from 5001, so row r shows file 5001 + r and the last of the 500 rows shows
    // 5500.
    static constexpr qint64 kFirstFile = 5001;
    static constexpr int kPhotos = 500;

    // Three square columns, so the rows on screen form a grid of cells and each row's id is known
    // from its index.
    void SetUp() override {
        app();
        list = new ListView;
        auto *layout = new GridListLayout;
        layout->setColumnCount(3);
        layout->setCellAspectRatio(1.0f);
        list->setLayout(layout);
        // The model is a child of the list and goes away with it.
        model = new ArrayDataModel(list);
        QVariantList rows;
        for (int i = 0; i < kPhotos; ++i)
            rows.append(QVariantMap{{"media_type", "photo"}, {"media_file_id", QString::number(kFirstFile + i)}});
        model->append(rows);
        list->setDataModel(model);
        grid = new SharedMediaGridItemProvider(1.0f, list);
        list->setListItemProvider(grid);
        // Joins the media queue, the list and the grid provider, so the queue's waiting ids can be
        // checked against the rows on screen.
        downloads = std::make_unique<SharedGridDownloads>(context.files(), list, grid);
        // The queue moves only when the test ticks it, however slowly the layout runs.
        context.files().mediaQueue().timer().blockSignals(true);
        auto *page = new Page;
        page->setContent(list);
        app()->setScene(page);
        // Settling the layout creates the first screen's cells, so their ids are queued before any
        // test body runs.
        widget_test::settleLayout();
    }

    // The picture ids of the rows with a cell, in row order.
    QList<qint64> shownFiles() const {
        QList<qint64> ids;
        // Valid only because row i holds id kFirstFile + i.
        for (int row : list->shownRows()) ids.append(kFirstFile + row);
        return ids;
    }
    // The ids still waiting in the queue, in the order they will be sent.
    QList<qint64> waiting() { return context.files().mediaQueue().waiting(); }
    void scrollToEnd() {
        while (!list->isAtEnd()) list->scroll(300);
        widget_test::settleLayout();
    }
    void scrollToBeginning() {
        while (!list->isAtBeginning()) list->scroll(-300);
        widget_test::settleLayout();
    }

    // Records each download the queue starts; takeLines returns them and clears them.
    FakePartContext context;
    ListView *list = nullptr;
    ArrayDataModel *model = nullptr;
    SharedMediaGridItemProvider *grid = nullptr;
    // Declared after the context, so it is destroyed before the context is.
    std::unique_ptr<SharedGridDownloads> downloads;
};

}  // namespace

// A fast scroll to the end leaves in the queue exactly the cells now on screen, first in
// line in row order; every cell passed on the way left the queue before it was asked for.
TEST_F(GridDownloadsTest, AfterAScrollTheCellsOnScreenAreAskedForFirstAndThoseScrolledAwayAreDropped) {
    const QList<qint64> first = shownFiles();
    ASSERT_GE(first.size(), 9);
    // Right after setup the queue holds only the first screen's cells, in row order.
    EXPECT_EQ(waiting(), first);
    // The first cell's turn came: it is on its way.
    context.files().mediaQueue().onTick();
    EXPECT_EQ(context.takeLines(), QStringList{QStringLiteral("download %1").arg(kFirstFile)});

    scrollToEnd();
    const QList<qint64> last = shownFiles();
    ASSERT_EQ(last.last(), kFirstFile + kPhotos - 1);
    EXPECT_EQ(waiting(), last) << "only the cells on screen wait, in row order";
    // The second cell was never sent, so leaving the screen removes it; the first was already sent
    // and stays queued until it arrives.
    EXPECT_FALSE(context.files().isMediaQueued(first.at(1))) << "a cell scrolled away left the queue";
    EXPECT_TRUE(context.files().isMediaQueued(kFirstFile)) << "a file already asked for is left to arrive";
    EXPECT_EQ(downloads->queued(), QSet<qint64>(last.begin(), last.end()));

    // Back at the start, the cells there ask again and go first; the first one is on its way.
    scrollToBeginning();
    // The first file is still on its way, so only the other first-screen cells queue again, ahead
    // of anything left waiting.
    EXPECT_EQ(waiting(), first.mid(1));
    // One tick per waiting cell; each starts the next download in row order.
    for (int i = 0; i < first.size() - 1; ++i) context.files().mediaQueue().onTick();
    QStringList expected;
    for (qint64 id : first.mid(1)) expected.append(QStringLiteral("download %1").arg(id));
    EXPECT_EQ(context.takeLines(), expected);
}

// What another screen queued stays queued, however the grid scrolls past it; a file it queued
// that the grid shows goes first with the grid's cells.
TEST_F(GridDownloadsTest, FilesQueuedByAnotherScreenStayInTheQueue) {
    // 77 lies outside the grid, 5251 is midway and scrolled past, and 5500 is the last row, so it
    // is on screen at the end.
    const qint64 elsewhere = 77, passed = kFirstFile + kPhotos / 2, sharedWithGrid = kFirstFile + kPhotos - 1;
    // Queued through the files object directly, as another screen would do, not through the grid.
    for (qint64 id : {elsewhere, passed, sharedWithGrid}) context.files().wantMedia(id);
    scrollToEnd();
    const QList<qint64> last = shownFiles();
    ASSERT_TRUE(last.contains(sharedWithGrid));
    // Behind the cells on screen (the one passed went ahead while it was shown).
    EXPECT_EQ(waiting().mid(0, last.size()), last);
    // The rest of the queue, in whatever order, must hold the two files the grid does not show.
    const QList<qint64> others = waiting().mid(last.size());
    EXPECT_EQ(QSet<qint64>(others.begin(), others.end()), (QSet<qint64>{elsewhere, passed}));
    // The grid's set of its own requests leaves out 5500, since another screen queued it first.
    EXPECT_FALSE(downloads->queued().contains(sharedWithGrid));
    scrollToBeginning();
    for (qint64 id : {elsewhere, passed, sharedWithGrid}) EXPECT_TRUE(context.files().isMediaQueued(id)) << id;
}

namespace {

// A picture of the given size with a red disc as tall as its shorter side, centred, on blue.
QString discPicture(const QString &name, int width, int height) {
    // On blue, a red disc as tall as the shorter side, centred: 300 pixels across in a 400 × 300
    // picture.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    const int d = std::min(width, height);
    painter.drawEllipse(QRectF((width - d) / 2.0, (height - d) / 2.0, d, d));
    painter.end();
    const QString path = root().path() + QLatin1Char('/') + name;
    // An empty path tells the caller the save failed.
    return image.save(path) ? path : QString();
}

// Loose limits, so antialiased pixels near the disc's rim do not count as red.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

// The red run through the middle row and the middle column of a cell: its first and last pixel.
struct Extent {
    // -1 means no red pixel was found on that line.
    int left = -1, right = -1, top = -1, bottom = -1;
};
// Only the middle row and column are scanned; on a centred disc these give its width and its
// height.
Extent redExtent(const QImage &cell) {
    Extent e;
    const int midY = cell.height() / 2, midX = cell.width() / 2;
    for (int x = 0; x < cell.width(); ++x)
        if (isRed(cell.pixel(x, midY))) {
            if (e.left < 0) e.left = x;
            e.right = x;
        }
    for (int y = 0; y < cell.height(); ++y)
        if (isRed(cell.pixel(midX, y))) {
            if (e.top < 0) e.top = y;
            e.bottom = y;
        }
    return e;
}

}  // namespace

// A landscape and a portrait photo in the square cells: the disc stays round and centred, as
// wide as it is tall, filling the cell's side (the picture's centre, cropped, not stretched).
TEST(SharedMediaGrid, PhotosFillTheirCellsWithTheirCentreKeepingTheirShape) {
    app();
    const struct {
        const char *name;
        int width, height;
    } cases[] = {{"landscape_4x3.png", 400, 300}, {"portrait_3x4.png", 300, 400}};
    // Same grid as the downloads fixture: three square columns.
    auto *list = new ListView;
    auto *layout = new GridListLayout;
    layout->setColumnCount(3);
    layout->setCellAspectRatio(1.0f);
    list->setLayout(layout);
    auto *model = new ArrayDataModel(list);
    for (const auto &c : cases) {
        const QString path = discPicture(QString::fromLatin1(c.name), c.width, c.height);
        ASSERT_FALSE(path.isEmpty());
        // Both rows point at existing files, so the cells show them without requesting any
        // download.
        model->append(QVariantMap{{"media_type", "photo"}, {"media_file_id", "9"}, {"media_path", path}});
    }
    list->setDataModel(model);
    list->setListItemProvider(new SharedMediaGridItemProvider(1.0f, list));
    auto *page = new Page;
    page->setContent(list);
    app()->setScene(page);
    widget_test::settleLayout();

    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(cases[row].name);
        // The item for each row must exist after settling, since both rows fit on the first
        // screen.
        auto *item = qobject_cast<VisualNode *>(list->itemForRow(row));
        ASSERT_TRUE(item);
        auto *thumb = child<ImageView>(item, "shared_thumb");
        ASSERT_TRUE(thumb);
        // The grab captures the thumbnail as drawn, after scaling and cropping.
        const QImage cell = thumb->grab().toImage();
        ASSERT_GT(cell.width(), 50);
        // Square to within one pixel, as set by the 1.0 cell aspect ratio.
        ASSERT_NEAR(cell.width(), cell.height(), 1) << "the cell is square";
        const Extent e = redExtent(cell);
        ASSERT_GE(e.left, 0);
        ASSERT_GE(e.top, 0);
        // AspectFill scales the shorter side to the cell's side and crops the longer one: the 400
        // × 300 picture loses 50 pixels at each end of its width, so the 300-pixel disc spans the
        // whole cell.
        const int wide = e.right - e.left + 1, tall = e.bottom - e.top + 1;
        EXPECT_NEAR(wide, tall, 3) << "round, not an ellipse";
        EXPECT_NEAR(wide, cell.width(), 4) << "the picture's shorter side fills the cell";
        // Equal gaps on both sides, within two pixels, mean the crop took the picture's centre.
        EXPECT_NEAR(e.left, cell.width() - 1 - e.right, 2) << "centred across";
        EXPECT_NEAR(e.top, cell.height() - 1 - e.bottom, 2) << "centred down";
    }
}
