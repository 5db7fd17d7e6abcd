// Panes, the side menu, scroll view zoom, image scaling, theme and data model notices.

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QFile>
#include <QUrl>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <vector>

#include <cmath>

#include "bb/cascades/container.h"
#include "bb/cascades/datamodel.h"
#include "bb/cascades/foreignwindowcontrol.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/imageview.h"
#include "bb/cascades/label.h"
#include "bb/cascades/scrollview.h"
#include "bb/cascades/tabbedpane.h"
#include "bb/cascades/text_measurements.h"
#include "bb/cascades/textcontrols.h"
#include "bb/cascades/themesupport.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

TEST(TabbedPane, SideMenuListsTabsAndTriggersThem) {
    auto* pane = new TabbedPane;
    auto* page = new Page;
    auto* content = new Label;
    content->setObjectName("page_label");
    content->setText("main page");
    page->setContent(content);
    pane->setActivePane(page);
    auto* chats = new Tab;
    chats->setTitle("Chats");
    auto* settings = new Tab;
    settings->setTitle("Settings");
    bb::ImageData pixels(bb::PixelFormat::RGBA_Premultiplied, 144, 144);
    settings->setImage(Image(pixels));
    pane->add(chats);
    pane->add(settings);
    QSignalSpy triggered(settings, &Tab::triggered);
    QSignalSpy stateSpy(pane, &TabbedPane::sidebarStateChanged);
    toolkit_test::app()->setScene(pane);
    toolkit_test::settle();

    QJsonObject tree = toolkit_test::tree();
    EXPECT_TRUE(toolkit_test::findNode(tree, "page_label").value("visible").toBool());
    EXPECT_FALSE(toolkit_test::findNode(tree, "sidebar").value("visible").toBool());
    EXPECT_FALSE(corvid::probe::call("tap", {{"name", "sidebar_tab_1"}}).value("ok").toBool())
        << "a hidden menu cannot be tapped";

    pane->setSidebarState(SidebarState::VisibleFull);
    EXPECT_TRUE(pane->isSidebarVisible());
    EXPECT_EQ(stateSpy.count(), 1);
    tree = toolkit_test::tree();
    const QJsonObject sidebar = toolkit_test::findNode(tree, "sidebar");
    EXPECT_TRUE(sidebar.value("visible").toBool());
    EXPECT_EQ(sidebar.value("w").toInt(),
              std::lround(toolkit_test::app()->mainWindow()->width() * TabbedPane::SidebarWidthShare));
    const QJsonObject row = toolkit_test::findNode(sidebar, "sidebar_tab_1");
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value("children").toArray().at(1).toObject().value("text").toString(), "Settings");

    ASSERT_TRUE(corvid::probe::call("tap", {{"name", "sidebar_tab_1"}}).value("ok").toBool());
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(pane->activeTab(), settings);
    pane->setSidebarState(SidebarState::Hidden);
    EXPECT_FALSE(toolkit_test::findNode(toolkit_test::tree(), "sidebar").value("visible").toBool());
}

// The open menu leaves the bar above its inset to the page (the button that opened it closes it
// there) and closes on a tap outside its entries or a swipe back; a tap on an entry does not.
TEST(TabbedPane, SideMenuClosesOutsideItsEntriesAndLeavesTheBarAbove) {
    constexpr int kInset = 90;
    auto* pane = new TabbedPane;
    auto* page = new Page;
    auto* root = new Container;
    auto* bar = new Container(root);
    bar->setObjectName("bar_button");
    bar->setPreferredSize(kInset, kInset);
    auto* barTap = new TapHandler(bar);
    bar->addGestureHandler(barTap);
    QObject::connect(barTap, &TapHandler::tapped, pane, [pane] {
        pane->setSidebarState(pane->isSidebarVisible() ? SidebarState::Hidden : SidebarState::VisibleFull);
    });
    page->setContent(root);
    pane->setActivePane(page);
    pane->setSidebarTopInset(kInset);
    auto* entry = new Tab;
    entry->setTitle("Account");
    pane->add(entry);
    QSignalSpy triggered(entry, &Tab::triggered);
    toolkit_test::app()->setScene(pane);
    toolkit_test::settle();
    const int width = toolkit_test::app()->mainWindow()->width();
    const int height = toolkit_test::app()->mainWindow()->height();

    const auto open = [pane] {
        pane->setSidebarState(SidebarState::VisibleFull);
        toolkit_test::settle();
        return pane->isSidebarVisible();
    };
    const auto call = [](const char* cmd, QJsonObject args) { return corvid::probe::call(cmd, args).value("ok"); };

    ASSERT_TRUE(open());
    const QJsonObject tree = toolkit_test::tree();
    const QJsonObject sidebar = toolkit_test::findNode(tree, "sidebar");
    const QJsonObject shade = toolkit_test::findNode(tree, "sidebar_shade");
    EXPECT_EQ(sidebar.value("y").toInt(), kInset);
    EXPECT_EQ(shade.value("y").toInt(), kInset);
    EXPECT_LT(sidebar.value("w").toInt(), width);
    EXPECT_EQ(shade.value("w").toInt(), width);

    // An entry answers its tap; closing after it is the owner's choice.
    EXPECT_TRUE(call("tap", {{"name", "sidebar_tab_0"}}).toBool());
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(pane->isSidebarVisible());

    struct Way {
        const char* what;
        const char* cmd;
        QJsonObject args;
    };
    const Way ways[] = {
        {"the button in the bar above", "tap", {{"name", "bar_button"}}},
        {"a tap on the shade", "tap", {{"x", width - 20}, {"y", height / 2}}},
        {"a tap on the menu below its entries", "tap", {{"x", 30}, {"y", height - 30}}},
        {"a swipe back over an entry", "drag", {{"name", "sidebar_tab_0"}, {"dx", -200}, {"dy", 20}}},
        {"a swipe back from the shade", "drag", {{"x", width - 20}, {"y", height / 2}, {"dx", -300}, {"dy", -40}}},
    };
    for (const Way& way : ways) {
        ASSERT_TRUE(open()) << way.what;
        EXPECT_TRUE(call(way.cmd, way.args).toBool()) << way.what;
        EXPECT_FALSE(pane->isSidebarVisible()) << way.what;
    }
    EXPECT_EQ(triggered.count(), 1) << "closing taps trigger no entry";

    // Slides that are no swipe back leave it open.
    const Way stays[] = {
        {"a slide to the right", "drag", {{"x", 30}, {"y", height - 30}, {"dx", 200}, {"dy", 0}}},
        {"a slide mostly down", "drag", {{"x", width - 20}, {"y", height / 2}, {"dx", -80}, {"dy", 200}}},
        {"a short slide left", "drag", {{"x", width - 20}, {"y", height / 2}, {"dx", -30}, {"dy", 0}}},
    };
    for (const Way& way : stays) {
        ASSERT_TRUE(open()) << way.what;
        call(way.cmd, way.args);
        EXPECT_TRUE(pane->isSidebarVisible()) << way.what;
    }
    pane->setSidebarState(SidebarState::Hidden);
}

TEST(ScrollView, ZoomStaysWithinLimitsAndReportsTheViewableArea) {
    auto* root = new Container;
    auto* view = new ScrollView;
    view->setPreferredSize(400, 300);
    view->scrollViewProperties()->setScrollMode(ScrollMode::Both);
    view->scrollViewProperties()->setPinchToZoomEnabled(true);
    view->scrollViewProperties()->setMaxContentScale(6.0f);
    auto* content = new Container;
    content->setPreferredSize(800, 600);
    view->setContent(content);
    root->add(view);
    QSignalSpy areas(view, &ScrollView::viewableAreaChanged);
    toolkit_test::show(root);

    struct Case {
        float x, y, scale;
        float expectScale;
        QRectF expectArea;  // content coordinates
    };
    const Case cases[] = {
        {400, 300, 2.0f, 2.0f, QRectF(300, 225, 200, 150)},                          // centred on the point
        {0, 0, 3.0f, 3.0f, QRectF(0, 0, 400.0 / 3, 100)},                            // clamped at the top left
        {400, 300, 10.0f, 6.0f, QRectF(400 - 400.0 / 12, 300 - 25, 400.0 / 6, 50)},  // capped at 6
        {800, 600, 1.0f, 1.0f, QRectF(400, 300, 400, 300)},                          // clamped at the bottom right
    };
    for (const Case& c : cases) {
        areas.clear();
        view->zoomToPoint(c.x, c.y, c.scale, ScrollAnimation::Default);
        toolkit_test::settle();
        EXPECT_FLOAT_EQ(view->contentScale(), c.expectScale);
        ASSERT_GE(areas.count(), 1) << c.scale;
        const QRectF area = areas.last().at(0).toRectF();
        EXPECT_NEAR(area.x(), c.expectArea.x(), 0.01) << c.x << "," << c.scale;
        EXPECT_NEAR(area.y(), c.expectArea.y(), 0.01) << c.y << "," << c.scale;
        EXPECT_NEAR(area.width(), c.expectArea.width(), 0.01);
        EXPECT_NEAR(area.height(), c.expectArea.height(), 0.01);
        EXPECT_FLOAT_EQ(areas.last().at(1).toFloat(), c.expectScale);
        EXPECT_EQ(content->width(), qRound(800 * c.expectScale)) << "content is laid out at its scaled size";
    }
    view->resetViewableArea(ScrollAnimation::Default);
    toolkit_test::settle();
    EXPECT_EQ(view->viewableArea(), QRectF(0, 0, 400, 300));
}

// Initial scaling AspectFit (0): content larger than the view starts scaled down to show whole,
// in the middle of the view; a reset goes back there; the fitted scale is the least a zoom
// reaches. Content that fits already stays at scale 1, centred.
TEST(ScrollView, InitialAspectFitShowsTheContentWholeAndCentred) {
    struct Case {
        const char* name;
        qreal contentW, contentH;
        float fitScale;
        QRectF frame;  // where the content is laid out in the view
    };
    const Case cases[] = {
        {"wide photo", 1280, 720, 0.3125f, QRectF(0, 37.5, 400, 225)},
        {"tall photo", 600, 1200, 0.25f, QRectF(125, 0, 150, 300)},
        {"photo that fits", 200, 100, 1.0f, QRectF(100, 100, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = new Container;
        auto* view = new ScrollView;
        view->setPreferredSize(400, 300);
        view->scrollViewProperties()->setScrollMode(ScrollMode::Both);
        view->scrollViewProperties()->setPinchToZoomEnabled(true);
        view->scrollViewProperties()->setInitialScalingMethod(ScalingMethod::Type(0));
        view->scrollViewProperties()->setMaxContentScale(6.0f);
        auto* content = new Container;
        content->setPreferredSize(c.contentW, c.contentH);
        view->setContent(content);
        root->add(view);
        QSignalSpy areas(view, &ScrollView::viewableAreaChanged);
        toolkit_test::show(root);
        EXPECT_FLOAT_EQ(view->contentScale(), c.fitScale);
        EXPECT_NEAR(content->x(), c.frame.x(), 1);
        EXPECT_NEAR(content->y(), c.frame.y(), 1);
        EXPECT_NEAR(content->width(), c.frame.width(), 1);
        EXPECT_NEAR(content->height(), c.frame.height(), 1);
        ASSERT_GE(areas.count(), 1);
        EXPECT_FLOAT_EQ(areas.last().at(1).toFloat(), c.fitScale);
        // The viewer's centring zoom at the reported scale keeps it so.
        view->zoomToPoint(float(c.contentW / 2), float(c.contentH / 2), c.fitScale, ScrollAnimation::Smooth);
        toolkit_test::settle();
        EXPECT_FLOAT_EQ(view->contentScale(), c.fitScale);
        EXPECT_NEAR(content->x(), c.frame.x(), 1);
        EXPECT_NEAR(content->y(), c.frame.y(), 1);
        // A zoom in, a zoom out beyond the fit, and a reset.
        view->zoomToPoint(float(c.contentW / 2), float(c.contentH / 2), 2.0f, ScrollAnimation::Smooth);
        toolkit_test::settle();
        EXPECT_FLOAT_EQ(view->contentScale(), 2.0f);
        view->zoomToPoint(0, 0, 0.01f, ScrollAnimation::Smooth);
        toolkit_test::settle();
        EXPECT_FLOAT_EQ(view->contentScale(), c.fitScale);
        view->zoomToPoint(0, 0, 3.0f, ScrollAnimation::Smooth);
        toolkit_test::settle();
        areas.clear();
        view->resetViewableArea(ScrollAnimation::None);
        toolkit_test::settle();
        EXPECT_FLOAT_EQ(view->contentScale(), c.fitScale);
        EXPECT_NEAR(content->x(), c.frame.x(), 1);
        EXPECT_NEAR(content->y(), c.frame.y(), 1);
        ASSERT_GE(areas.count(), 1) << "a reset is reported";
        EXPECT_FLOAT_EQ(areas.last().at(1).toFloat(), c.fitScale);
    }
}

TEST(ImageView, ScalingMethodsDrawWhereTheyShould) {
    QTemporaryDir tmp;
    QImage picture(100, 50, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString path = tmp.path() + "/wide.png";
    ASSERT_TRUE(picture.save(path));

    struct Case {
        ScalingMethod::Type method;
        QPoint redAt, clearAt;  // inside a 200 x 200 view
    };
    const Case cases[] = {
        {ScalingMethod::AspectFit, {100, 100}, {100, 20}},  // 200 x 100 band in the middle
        {ScalingMethod::Fill, {100, 5}, {-1, -1}},          // the whole view
        {ScalingMethod::None, {100, 100}, {20, 100}},       // 100 x 50 in the middle
        {ScalingMethod::AspectFill, {5, 5}, {-1, -1}},      // covers, cropped
    };
    for (const Case& c : cases) {
        auto* root = new Container;
        root->setBackground(Color::fromARGB(0xFF000000));
        auto* view = new ImageView;
        view->setPreferredSize(200, 200);
        view->setImageSource(QUrl::fromLocalFile(path));
        view->setScalingMethod(c.method);
        root->add(view);
        toolkit_test::show(root);
        const QImage shot = view->grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.redAt), QColor(255, 0, 0)) << int(c.method);
        if (c.clearAt.x() >= 0) {
            EXPECT_NE(shot.pixelColor(c.clearAt), QColor(255, 0, 0)) << int(c.method);
        }
    }
}

// A PNG whose header declares w x h pixels: a small real picture with its header's size and
// checksum rewritten, so only decoding it would take the memory it asks for.
bool writePngDeclaring(const QString& path, quint32 w, quint32 h) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    if (!small.save(path, "PNG")) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    auto put32 = [&bytes](int at, quint32 v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, w);
    put32(20, h);
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(29, crc ^ 0xFFFFFFFFu);
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

TEST(ImageView, PicturesTooLargeToDecodeAreRefusedLongOnesScaled) {
    toolkit_test::app();
    QTemporaryDir tmp;
    const QString huge = tmp.path() + "/huge.png";
    ASSERT_TRUE(writePngDeclaring(huge, 30000, 30000));
    auto* view = new ImageView;
    view->setImageSource(QUrl::fromLocalFile(huge));
    EXPECT_TRUE(view->currentImage().isNull());
    delete view;
    QImage strip(100, 5000, QImage::Format_RGB32);
    strip.fill(Qt::blue);
    const QString tall = tmp.path() + "/tall.png";
    ASSERT_TRUE(strip.save(tall));
    EXPECT_EQ(loadCachedImage(tall).size(), QSize(81, 4096));
    QImage normal(300, 200, QImage::Format_RGB32);
    normal.fill(Qt::green);
    const QString plain = tmp.path() + "/plain.png";
    ASSERT_TRUE(normal.save(plain));
    EXPECT_EQ(loadCachedImage(plain).size(), QSize(300, 200));
}

// A JPEG whose frame header declares w x h pixels, made the same way.
bool writeJpegDeclaring(const QString& path, quint16 w, quint16 h) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::blue);
    if (!small.save(path, "JPEG")) return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    QByteArray bytes = f.readAll();
    const int sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (sof < 0) return false;
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xFF);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xFF);
    f.seek(0);
    return f.write(bytes) == bytes.size();
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An 800 x 600 SVG whose body is `inner`.
QByteArray svgOf(const QByteArray& inner) {
    return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"800\" height=\"600\">" +
           inner + "</svg>";
}

QByteArray svgImage(const QByteArray& href, bool xlink = true) {
    return QByteArray("<image ") + (xlink ? "xlink:href" : "href") + "=\"" + href +
           "\" x=\"0\" y=\"0\" width=\"800\" height=\"600\"/>";
}

QByteArray pngDataUrl(const QString& pngPath) { return "data:image/png;base64," + fileBytes(pngPath).toBase64(); }

// Pictures from peers: raster pictures whose header asks for too much are refused before any
// pixel is decoded, vector pictures are not drawn at all (the program's own are: the picture
// reader's tests), and ordinary photos are shown.
TEST(ImageView, PeerPicturesAreDecodedWithinTheBound) {
    toolkit_test::app();
    QTemporaryDir tmp;
    const auto at = [&tmp](const char* name) { return tmp.path() + "/" + name; };
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(writePngDeclaring(at("png-16000.png"), 16000, 16000));
    ASSERT_TRUE(writePngDeclaring(at("png-3000.png"), 3000, 3000));
    QImage dot(40, 30, QImage::Format_RGB32);
    dot.fill(Qt::green);
    ASSERT_TRUE(dot.save(at("dot.png")));
    const QByteArray rect = "<rect x=\"10\" y=\"10\" width=\"780\" height=\"580\" fill=\"#ff0000\"/>";

    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        QSize decoded;  // invalid: refused
    } cases[] = {
        {"png-30000.png", [](const QString& p) { return writePngDeclaring(p, 30000, 30000); }, {}},
        {"jpeg-20000.jpg", [](const QString& p) { return writeJpegDeclaring(p, 20000, 20000); }, {}},
        {"svg-png-16000.svg",
         [&](const QString& p) { return write(p, svgOf(svgImage(pngDataUrl(at("png-16000.png"))))); },
         {}},
        // The same picture sent as a "photo": the file name says JPEG, the content is SVG.
        {"svg-bomb-as-photo.jpg",
         [&](const QString& p) { return write(p, svgOf(svgImage(pngDataUrl(at("png-16000.png"))))); },
         {}},
        {"svg-plain-href.svg",
         [&](const QString& p) { return write(p, svgOf(svgImage(pngDataUrl(at("png-16000.png")), false))); },
         {}},
        // Two embedded pictures that pass one by one but not together.
        {"svg-two-3000.svg",
         [&](const QString& p) {
             return write(p,
                          svgOf(svgImage(pngDataUrl(at("png-3000.png"))) + svgImage(pngDataUrl(at("png-3000.png")))));
         },
         {}},
        {"svg-file-href.svg",
         [&](const QString& p) { return write(p, svgOf(svgImage(QUrl::fromLocalFile(at("dot.png")).toEncoded()))); },
         {}},
        {"svg-in-svg.svg",
         [&](const QString& p) {
             return write(p, svgOf(svgImage("data:image/svg+xml;base64," + svgOf(rect).toBase64())));
         },
         {}},
        {"svg-gzip.svgz",
         [&](const QString& p) {
             // The gzip header, then anything: compressed documents are not looked into.
             return write(p, QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + qCompress(svgOf(rect)));
         },
         {}},
        {"svg-declaring-20000.svg",
         [&](const QString& p) {
             return write(p, QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20000\" "
                                        "height=\"20000\">") +
                                 rect + "</svg>");
         },
         {}},
        {"svg-broken.svg", [&](const QString& p) { return write(p, svgOf(rect).left(150)); }, {}},
        // A peer's vector pictures are not drawn at all, however harmless they look.
        {"svg-shapes.svg", [&](const QString& p) { return write(p, svgOf(rect)); }, {}},
        {"svg-small-png.svg",
         [&](const QString& p) { return write(p, svgOf(svgImage(pngDataUrl(at("dot.png"))))); },
         {}},
        {"photo.png", [&](const QString& p) { return dot.save(p); }, QSize(40, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = at(c.name);
        ASSERT_TRUE(c.make(path));
        EXPECT_EQ(decodablePictureSize(path), c.decoded);
        EXPECT_EQ(loadCachedImage(path).size(), c.decoded.isValid() ? c.decoded : QSize(0, 0));
        auto* view = new ImageView;
        view->setImageSource(QUrl::fromLocalFile(path));
        EXPECT_EQ(view->currentImage().size(), c.decoded.isValid() ? c.decoded : QSize(0, 0));
        delete view;
    }
}

// A photo shown in a view smaller than the picture is held at the size shown, not at its own
// (up to 4096 a side); a view without a size yet gets the picture's own size.
TEST(ImageView, PictureIsDecodedAtTheSizeShown) {
    toolkit_test::app();
    QTemporaryDir tmp;
    QImage photo(4096, 3072, QImage::Format_RGB32);
    photo.fill(QColor(10, 200, 30));
    const QString path = tmp.path() + "/photo.png";
    ASSERT_TRUE(photo.save(path));

    const struct {
        ScalingMethod::Type method;
        QSize view;
        QSize held;
    } cases[] = {
        {ScalingMethod::AspectFit, {620, 465}, {620, 465}},  {ScalingMethod::AspectFit, {620, 620}, {620, 465}},
        {ScalingMethod::AspectFill, {620, 620}, {826, 620}}, {ScalingMethod::Fill, {300, 100}, {300, 225}},
        {ScalingMethod::None, {620, 465}, {4096, 3072}},  // drawn unscaled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.method)) + " in " + std::to_string(c.view.width()) + "x" +
                     std::to_string(c.view.height()));
        auto* root = new Container;
        auto* view = new ImageView;
        view->setScalingMethod(c.method);
        view->setPreferredSize(c.view.width(), c.view.height());
        view->setImageSource(QUrl::fromLocalFile(path));
        root->add(view);
        toolkit_test::show(root);
        ASSERT_EQ(view->size(), c.view);
        const QImage held = view->currentImage();
        EXPECT_EQ(held.size(), c.held);
        EXPECT_EQ(held.pixelColor(held.width() / 2, held.height() / 2), QColor(10, 200, 30));
        // The whole view is painted with the picture it holds.
        const QImage shot = view->grab().toImage();
        EXPECT_EQ(shot.pixelColor(c.view.width() / 2, c.view.height() / 2), QColor(10, 200, 30));
    }
    // A view that grows gets twice its size decoded at once, and keeps it while it shrinks
    // back to half of that; below, the picture is decoded again at the size shown.
    {
        auto* root = new Container;
        auto* view = new ImageView;
        view->setPreferredSize(300, 225);
        view->setImageSource(QUrl::fromLocalFile(path));
        root->add(view);
        toolkit_test::show(root);
        ASSERT_EQ(view->currentImage().size(), QSize(300, 225));
        const struct {
            QSize view, held;
        } steps[] = {
            {{400, 300}, {800, 600}}, {{700, 525}, {800, 600}}, {{400, 300}, {800, 600}}, {{360, 270}, {360, 270}}};
        for (const auto& step : steps) {
            view->setPreferredSize(step.view.width(), step.view.height());
            toolkit_test::settle();
            ASSERT_EQ(view->size(), step.view);
            EXPECT_EQ(view->currentImage().size(), step.held) << step.view.width();
        }
    }
    auto* unsized = new ImageView;
    unsized->setImageSource(QUrl::fromLocalFile(path));
    EXPECT_EQ(unsized->currentImage().size(), QSize(4096, 3072));
    delete unsized;
}

TEST(ImageCache, KeepsAtMostItsBudgetAndReleasesWhatNoViewHolds) {
    toolkit_test::app();
    QTemporaryDir tmp;
    // Pictures of 4 MB decoded each: five of them are more than the budget.
    const int side = 1024;
    const qint64 pictureBytes = qint64(side) * side * 4;
    ASSERT_LT(decodedImageCacheBudget(), 5 * pictureBytes);
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        QImage picture(side, side, QImage::Format_ARGB32);
        picture.fill(QColor(40 * i, 0, 0, 200));
        paths << tmp.path() + QString("/picture%1.png").arg(i);
        ASSERT_TRUE(picture.save(paths.last()));
    }
    releaseUnsharedCachedImages();
    const qint64 before = decodedImageCacheBytes();
    for (const QString& path : paths) {
        EXPECT_EQ(loadCachedImage(path).size(), QSize(side, side));
        EXPECT_LE(decodedImageCacheBytes(), decodedImageCacheBudget()) << path.toStdString();
    }

    // One picture still shown by a view, the others held by nothing but the cache.
    auto* view = new ImageView;
    view->setImageSource(QUrl::fromLocalFile(paths[4]));
    ASSERT_FALSE(view->currentImage().isNull());
    const qint64 withShown = decodedImageCacheBytes();
    ASSERT_GE(withShown, before + 2 * pictureBytes);
    releaseUnsharedCachedImages();
    EXPECT_EQ(decodedImageCacheBytes(), before + pictureBytes) << "only the shown picture stays";
    // A dropped picture is decoded again when it is asked for.
    EXPECT_EQ(loadCachedImage(paths[3]).pixelColor(5, 5), QColor(120, 0, 0, 200));
    delete view;
    releaseUnsharedCachedImages();
    EXPECT_EQ(decodedImageCacheBytes(), before);
}

TEST(TextMeasurements, ReleasedSizesAreMeasuredAgainAlike) {
    toolkit_test::app();
    const QString text = QStringLiteral("A text that wraps onto a few lines when it is laid out narrow enough");
    QStringList laidOut;
    Label::setMeasureObserver([&](const QString& measured, bool wasLaidOut) {
        if (wasLaidOut && measured == text) laidOut << measured;
    });
    auto sizeOfFreshLabel = [&] {
        Label label;
        label.setMultiline(true);
        label.setText(text);
        return QSizeF(label.naturalWidth(2000), label.heightAt(120));
    };
    const QSizeF first = sizeOfFreshLabel();
    const int layouts = laidOut.size();
    EXPECT_GE(layouts, 1);
    EXPECT_GE(measuredTextCount(), 1);
    EXPECT_EQ(sizeOfFreshLabel(), first);
    EXPECT_EQ(laidOut.size(), layouts) << "a text measured before is not laid out again";

    releaseTextMeasurements();
    EXPECT_EQ(measuredTextCount(), 0);
    EXPECT_EQ(sizeOfFreshLabel(), first);
    EXPECT_GT(laidOut.size(), layouts) << "after the release the text is laid out again";
    Label::setMeasureObserver(nullptr);
}

TEST(Theme, VisualStyleChangesDefaultTextColour) {
    ThemeSupport* theme = toolkit_test::app()->themeSupport();
    ASSERT_NE(theme, nullptr);
    QSignalSpy spy(theme, &ThemeSupport::visualStyleChanged);
    theme->setVisualStyle(VisualStyle::Bright);
    EXPECT_EQ(themeTextColor(), theme->defaultTextColor());
    const QColor bright = themeTextColor();
    theme->setVisualStyle(VisualStyle::Dark);
    EXPECT_NE(themeTextColor(), bright);
    EXPECT_EQ(spy.count(), 2);
    theme->setVisualStyle(static_cast<VisualStyle::Type>(7));  // not a style: ignored
    EXPECT_EQ(theme->visualStyle(), VisualStyle::Dark);
}

TEST(ForeignWindow, SurfacesAreFoundByWindowIdAndShowFrames) {
    auto* root = new Container;
    auto* surface = new ForeignWindowControl;
    surface->setPreferredSize(160, 90);
    surface->setWindowId("corvidVideoSurface");
    surface->setWindowGroup(toolkit_test::app()->mainWindow()->groupId());
    surface->setUpdatedProperties(WindowProperty::Position | WindowProperty::Size | WindowProperty::Visible);
    root->add(surface);
    toolkit_test::show(root);
    EXPECT_EQ(surface->updatedProperties(), 0x0B);
    EXPECT_EQ(ForeignWindowControl::findByWindowId("corvidVideoSurface"), surface);
    EXPECT_EQ(ForeignWindowControl::findByWindowId("nothing"), nullptr);
    QImage frame(16, 9, QImage::Format_RGB32);
    frame.fill(QColor(0, 200, 0));
    surface->showFrame(frame);
    EXPECT_EQ(surface->grab().toImage().pixelColor(80, 45), QColor(0, 200, 0));
    delete surface;
    EXPECT_EQ(ForeignWindowControl::findByWindowId("corvidVideoSurface"), nullptr);
}

TEST(ArrayDataModel, NoticesMatchTheChange) {
    ArrayDataModel model;
    QSignalSpy added(&model, &DataModel::itemAdded), updated(&model, &DataModel::itemUpdated),
        removed(&model, &DataModel::itemRemoved), changed(&model, &DataModel::itemsChanged);
    model.append(QVariant("a"));
    model.append(QVariantList{"b", "c", "d"});
    model.insert(0, QVariantList{"x", "y"});
    model.replace(1, model.value(1));  // equal value: still a notice
    model.replace(99, "out of range");
    model.removeAt(0);
    model.removeAt(-1);
    EXPECT_EQ(added.count(), 1);
    EXPECT_EQ(changed.count(), 2) << "each block is one change";
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(updated.first().first().toList(), QVariantList{1});
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.size(), 5);
    EXPECT_EQ(model.value(0).toString(), "y");
    EXPECT_EQ(model.value(4).toString(), "d");
    // The block insert maps old rows past it.
    auto mapper = changed.at(1).at(1).value<QSharedPointer<IndexMapper>>();
    ASSERT_TRUE(mapper);
    QVariantList moved;
    int replacement = 0;
    ASSERT_TRUE(mapper->newIndexPath(&moved, &replacement, QVariantList{0}));
    EXPECT_EQ(moved, QVariantList{2});

    // A block removed: one change; its rows are gone, the rows after it move up, those before
    // stay; a range past the end is cut to what exists.
    model.removeRange(1, 2);
    model.removeRange(5, 3);
    model.removeRange(2, 10);
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(model.size(), 2);
    EXPECT_EQ(model.value(0).toString(), "y");
    EXPECT_EQ(model.value(1).toString(), "c");
    mapper = changed.at(2).at(1).value<QSharedPointer<IndexMapper>>();
    ASSERT_TRUE(mapper);
    const struct {
        int old;
        int now;  // -1: removed
    } rows[] = {{0, 0}, {1, -1}, {2, -1}, {3, 1}, {4, 2}};
    for (const auto& r : rows) {
        moved.clear();
        EXPECT_EQ(mapper->newIndexPath(&moved, &replacement, QVariantList{r.old}), r.now >= 0) << r.old;
        if (r.now >= 0) {
            EXPECT_EQ(moved, QVariantList{r.now}) << r.old;
        }
    }
}

TEST(TextArea, TextChangingFiresForTypingAndForCode) {
    auto* root = new Container;
    auto* area = new TextArea;
    area->setObjectName("composer");
    root->add(area);
    QSignalSpy changing(area, &AbstractTextControl::textChanging);
    toolkit_test::show(root);
    ASSERT_TRUE(corvid::probe::call("type", {{"name", "composer"}, {"text", "hi"}}).value("ok").toBool());
    area->setText("");
    ASSERT_EQ(changing.count(), 2);
    EXPECT_EQ(changing.at(0).first().toString(), "hi");
    EXPECT_EQ(changing.at(1).first().toString(), "");
    area->setEditable(false);
    area->typeText("ignored");
    EXPECT_EQ(area->text(), "");
}

// An area grows with its text up to its greatest height; a longer text scrolls inside it, with
// the end of a typed or pasted text (where the cursor is) in sight.
TEST(TextArea, GrowsToItsGreatestHeightAndScrollsTheRest) {
    auto* root = new Container;
    auto* area = new TextArea;
    area->setObjectName("long_text");
    area->setMaxHeight(200);
    root->add(area);
    toolkit_test::show(root);
    const int oneLine = area->height();
    area->typeText("first\nsecond");
    toolkit_test::settle();
    const int twoLines = area->height();
    EXPECT_GT(twoLines, oneLine);
    EXPECT_LT(twoLines, 200);

    struct Case {
        const char* name;
        int lines;
    };
    for (const Case& c : {Case{"a few lines past the bound", 8}, Case{"2,000 lines", 2000}}) {
        area->setText(QString());
        QStringList lines;
        for (int i = 0; i < c.lines; ++i) lines << QStringLiteral("line %1 of a pasted text").arg(i + 1);
        ASSERT_TRUE(
            corvid::probe::call("type", {{"name", "long_text"}, {"text", lines.join('\n')}}).value("ok").toBool());
        toolkit_test::settle();
        EXPECT_EQ(area->height(), 200) << c.name;
        auto* edit = area->findChild<QPlainTextEdit*>();
        ASSERT_TRUE(edit);
        QScrollBar* bar = edit->verticalScrollBar();
        EXPECT_GT(bar->maximum(), 0) << c.name;
        EXPECT_GT(bar->value(), 0) << c.name;
        EXPECT_TRUE(edit->viewport()->rect().contains(edit->cursorRect()))
            << c.name << ": the cursor at the end is out of sight";
    }
    area->setText(QStringLiteral("short again"));
    toolkit_test::settle();
    EXPECT_EQ(area->height(), oneLine);
}

// Word wrapping looks for the end of a word on every line it fills: a run of n characters with
// no place to break a line costs n * n / (line length), so 800,000 such characters given back
// to the composer held the interface for minutes. The bound the area keeps: no text it lays out
// at word boundaries holds a run longer than 1,000 characters; a longer run is broken anywhere.
// Prose keeps its word wrapping, and the area's height follows the text as laid out.
namespace {

int longestRunWithoutABreak(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int longest = 0, from = 0;
    for (int at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - from);
        from = at;
    }
    return std::max(longest, int(text.size()) - from);
}

QString repeated(const QString& piece, int size) {
    QString out;
    out.reserve(size + piece.size());
    while (out.size() < size) out += piece;
    out.truncate(size);
    return out;
}

}  // namespace

TEST(TextArea, ARunTooLongToWrapAtWordsIsBrokenAnywhere) {
    auto* root = new Container;
    root->setPreferredSize(720, 1280);
    auto* area = new TextArea;
    area->setObjectName("long_text");
    area->setMaxHeight(300);
    root->add(area);
    toolkit_test::show(root);
    auto* edit = area->findChild<QPlainTextEdit*>();
    ASSERT_TRUE(edit);
    const int oneLine = area->height();
    const QString unbroken = repeated(QStringLiteral("x"), 100000);
    const QString prose = repeated(QStringLiteral("lorem ipsum dolor "), 100000);
    const QString url = QStringLiteral("see https://example.org/") + repeated(QStringLiteral("a"), 300) + " today";
    const QString cjk = repeated(QString::fromUtf8("\u4e2d\u6587\u6587\u672c"), 100000);

    struct Case {
        const char* name;
        std::function<void()> put;
        QString expected;
        bool wordWrapped;  // prose keeps its word wrapping
        bool fillsTheArea;
    };
    const std::vector<Case> cases = {
        {"100,000 characters without a break, given back", [&] { area->setText(unbroken); }, unbroken, false, true},
        {"100,000 characters of prose", [&] { area->setText(prose); }, prose, true, true},
        {"a text with a long link", [&] { area->setText(url); }, url, true, false},
        {"100,000 characters of Chinese, which breaks between characters", [&] { area->setText(cjk); }, cjk, true,
         true},
        {"a run of 5,000 pasted after a word",
         [&] {
             area->setText(QStringLiteral("word "));
             ASSERT_TRUE(corvid::probe::call("type", {{"name", "long_text"}, {"text", repeated("y", 5000)}})
                             .value("ok")
                             .toBool());
         },
         QStringLiteral("word ") + repeated("y", 5000), false, true},
        {"the run deleted again", [&] { area->setText(QStringLiteral("short again")); }, QStringLiteral("short again"),
         true, false},
    };
    for (const Case& c : cases) {
        c.put();
        toolkit_test::settle();
        ASSERT_EQ(area->text(), c.expected) << c.name;
        const bool wordWrapped = edit->wordWrapMode() != QTextOption::WrapAnywhere;
        if (wordWrapped) {
            EXPECT_LE(longestRunWithoutABreak(area->text()), 1000) << c.name;
        }
        EXPECT_EQ(wordWrapped, c.wordWrapped) << c.name;
        EXPECT_EQ(area->height() == 300, c.fillsTheArea) << c.name << ": height " << area->height();
    }
    EXPECT_EQ(area->height(), oneLine);
    delete root;
}

// A dimmed container dims what it holds (the selection bar's dimmed buttons are containers
// around their icons).
TEST(VisualNode, ContainerOpacityDimsItsChildren) {
    auto* root = new Container;
    root->setBackground(Color::fromARGB(0xFF000000));
    auto* button = new Container;
    auto* icon = new Container;
    icon->setBackground(Color::fromARGB(0xFFFFFFFF));
    icon->setPreferredSize(40, 40);
    button->add(icon);
    root->add(button);
    toolkit_test::show(root);
    const auto brightness = [&] { return qGray(root->grab().toImage().pixel(20, 20)); };
    EXPECT_GT(brightness(), 240);
    button->setOpacity(0.35f);
    EXPECT_FLOAT_EQ(icon->paintOpacity(), 0.35f);
    EXPECT_LT(brightness(), 120);
    button->setOpacity(1.0f);
    EXPECT_GT(brightness(), 240);
    delete root;
}

// Screens are shown one at a time: the login form is hidden before the chat list is shown, so
// no visible widget is there to take the focus over. The hidden field must not keep it (its
// cursor would blink on, unseen, twice a second).
TEST(VisualNode, AHiddenScreenKeepsNoFieldFocused) {
    struct Case {
        const char* what;
        bool hideTheFieldItself;
    };
    for (const Case& c : {Case{"the screen around the field is hidden", false}, Case{"the field is hidden", true}}) {
        auto* root = new Container;
        auto* loginScreen = new Container(root);
        auto* field = new TextField(loginScreen);
        auto* chatList = new Container(root);
        chatList->setVisible(false);
        toolkit_test::show(root);
        QApplication::setActiveWindow(root->window());
        field->requestFocus();
        ASSERT_TRUE(field->hasFocus()) << c.what;

        if (c.hideTheFieldItself)
            field->setVisible(false);
        else
            loginScreen->setVisible(false);
        chatList->setVisible(true);
        toolkit_test::settle();
        EXPECT_FALSE(field->hasFocus()) << c.what;
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(!focused || !loginScreen->isAncestorOf(focused)) << c.what;
        EXPECT_EQ(root->window()->focusWidget(), nullptr) << c.what;
        delete root;
    }
}

// A password mode draws a bullet for each character: the picture of the field does not depend on
// what was typed, only on how much, and the probe gives the bullets, never the text. The text
// itself stays what was typed. The other modes draw the text.
TEST(TextField, PasswordModesDrawBulletsOnly) {
    const struct {
        const char* name;
        TextFieldInputMode::Type mode;
        bool masked;
    } cases[] = {
        {"default", TextFieldInputMode::Default, false},
        {"text", TextFieldInputMode::Text, false},
        {"phone number", TextFieldInputMode::PhoneNumber, false},
        {"password", TextFieldInputMode::Password, true},
        {"numeric password", TextFieldInputMode::NumericPassword, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* root = new Container;
        auto* secret = new TextField(root);
        secret->setObjectName("secret");
        secret->setInputMode(c.mode);
        auto* other = new TextField(root);
        other->setInputMode(c.mode);
        other->setText("abcdefg");
        toolkit_test::show(root);
        const QJsonObject typed = corvid::probe::call("type", {{"name", "secret"}, {"text", "hunter2"}});
        ASSERT_TRUE(typed.value("ok").toBool());
        EXPECT_EQ(secret->text(), "hunter2");
        EXPECT_EQ(secret->inputMode(), c.mode);
        const QJsonObject node = toolkit_test::findNode(toolkit_test::tree(), "secret");
        const QString shown = node.value("text").toString();
        EXPECT_EQ(typed.value("text").toString(), shown);
        EXPECT_EQ(node.value("masked").toBool(), c.masked);
        EXPECT_EQ(secret->masksText(), c.masked);
        if (c.masked) {
            EXPECT_EQ(shown, QString(7, shown.at(0)));
            EXPECT_FALSE(shown.at(0).isLetterOrNumber());
            EXPECT_EQ(secret->displayText(), shown);
        } else {
            EXPECT_EQ(shown, "hunter2");
        }
        // The same length typed otherwise draws the same picture only when masked.
        secret->editor()->clearFocus();
        secret->editor()->setCursorPosition(0);
        other->editor()->setCursorPosition(0);
        toolkit_test::settle();
        EXPECT_EQ(secret->grab().toImage() == other->grab().toImage(), c.masked);
        delete root;
    }
    // Back to the default mode the text shows again.
    auto* field = new TextField;
    field->setInputMode(TextFieldInputMode::Password);
    field->setText("hunter2");
    field->setInputMode(TextFieldInputMode::Default);
    EXPECT_EQ(field->displayText(), "hunter2");
    EXPECT_FALSE(field->masksText());
    delete field;
}
