// A screen with every control, layout and list kind, checked through the probe's
// tree dump and saved as a screenshot for a look by eye.

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "bb/cascades/activityindicator.h"
#include "bb/cascades/button.h"
#include "bb/cascades/container.h"
#include "bb/cascades/foreignwindowcontrol.h"
#include "bb/cascades/imageview.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/scrollview.h"
#include "bb/cascades/textcontrols.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

// Builds one screen in the fixture's SetUp, then shows it and captures the probe's JSON tree once
// into the dump field. The screen holds stack rows and a column split by quotas, a dock layout, an
// absolute layout, plain, HTML and styled labels, input and media controls, and a stack list and a
// grid list. Each test looks nodes up by object name through node(), which wraps findNode. It
// compares their coordinates, sizes and flags with values worked out from the sizes set in SetUp.
// The two item providers fill the list cells, and the last test asks the probe for a screenshot
// and checks one pixel against the tree's coordinates.
static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);
using toolkit_test::findNode;

namespace {

// A width or height of -1, the default, leaves that preferred size unset, since only non-negative
// values reach the setters; a child built that way takes its size from alignment or quota instead.
Container* box(const QString& name, unsigned argb, float w = -1, float h = -1) {
    auto* c = new Container;
    c->setObjectName(name);
    c->setBackground(Color::fromARGB(argb));
    if (w >= 0) c->setPreferredWidth(w);
    if (h >= 0) c->setPreferredHeight(h);
    return c;
}

// Replaces the control's layout properties with a fresh StackLayoutProperties carrying only the
// quota, so any other layout properties set earlier on the control are no longer in effect.
void setQuota(Control* c, float q) {
    auto* p = new StackLayoutProperties;
    p->setSpaceQuota(q);
    c->setLayoutProperties(p);
}

// Unlike box, this gives no background and no preferred size, so the row's extent comes from its
// children unless it is set afterwards.
Container* row(const QString& name) {
    auto* c = new Container;
    c->setObjectName(name);
    auto* l = new StackLayout;
    l->setOrientation(LayoutOrientation::LeftToRight);
    c->setLayout(l);
    return c;
}

// Every cell is a CustomListItem whose content is one Label named cell_text; the findChild lookup
// in updateItem depends on that exact name.
class TextProvider : public ListItemProvider {
public:
    VisualNode* createItem(ListView*, const QString&) override {
        auto* item = new CustomListItem;
        auto* label = new Label;
        label->setObjectName("cell_text");
        item->setContent(label);
        return item;
    }
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList&, const QVariant& data) override {
        // The model's value for the row is turned into text, so the stack list shows strings such
        // as "row 7".
        item->findChild<Label*>("cell_text")->setText(data.toString());
    }
};

// Tiles are bare containers; updateItem changes only their background.
class TileProvider : public ListItemProvider {
public:
    VisualNode* createItem(ListView*, const QString&) override {
        auto* c = new Container;
        c->setObjectName("tile");
        return c;
    }
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList& path, const QVariant&) override {
        static const unsigned colours[] = {0xFFE57373, 0xFF81C784, 0xFF64B5F6, 0xFFFFD54F};
        // The first entry of the index path picks one of four colours in turn, so item 5 gets
        // colours[1], and items 0, 4 and 8 share the first colour.
        static_cast<Container*>(item)->setBackground(Color::fromARGB(colours[path.value(0).toInt() % 4]));
    }
};

// Draws a 120 x 80 blue image with a white diagonal, one pixel per column at y = x * 80 / 120 (x =
// 60 gives y = 40), saves it as PNG in dir and returns the path for the ImageView source.
QString writeTestImage(const QString& dir) {
    QImage img(120, 80, QImage::Format_ARGB32);
    img.fill(QColor(0x33, 0x99, 0xcc));
    for (int x = 0; x < 120; ++x) img.setPixelColor(x, x * 80 / 120, Qt::white);
    const QString path = dir + "/picture.png";
    img.save(path);
    return path;
}

}  // namespace

// gtest runs SetUp before every test, so each test gets a freshly built screen. tmp has to live as
// long as the fixture because the ImageView's source file is inside it.
class Gallery : public ::testing::Test {
protected:
    void SetUp() override {
        toolkit_test::app();
        // The temporary directory holds the test picture, so the fixture stops here if it could
        // not be made.
        ASSERT_TRUE(tmp.isValid());
        auto* root = new Container;
        root->setObjectName("root");
        root->setBackground(Color::fromARGB(0xFF1E1E1E));
        // The 20 px left and top padding put the first child at (20, 20), which the layout test
        // checks on quota_row.
        root->setLeftPadding(20);
        root->setTopPadding(20);

        // Quotas along a row: 400 px shared a quarter / three quarters.
        auto* quotas = row("quota_row");
        quotas->setPreferredSize(400, 40);
        auto* q1 = box("quota_a", 0xFFEF5350);
        setQuota(q1, 0.25f);
        auto* q2 = box("quota_b", 0xFF42A5F5);
        setQuota(q2, 0.75f);
        // box gave these two children no preferred height, so their 40 px height comes only from
        // Fill against the row's height.
        q1->setVerticalAlignment(VerticalAlignment::Fill);
        q2->setVerticalAlignment(VerticalAlignment::Fill);
        quotas->add(q1);
        quotas->add(q2);
        root->add(quotas);

        // Quotas down a column beside a fixed child: 200 px high, 40 fixed, rest 1:3.
        auto* column = box("quota_column", 0xFF303030, 120, 200);
        // With this margin, quota_column starts at y = 20 + 40 + 10 = 70, below the 40 px quota
        // row.
        column->setTopMargin(10);
        auto* fixed = box("column_fixed", 0xFFFFFFFF, -1, 40);
        // Fill stretches the fixed child to the column's full 120 px width.
        fixed->setHorizontalAlignment(HorizontalAlignment::Fill);
        auto* c1 = box("column_one", 0xFF66BB6A);
        auto* c3 = box("column_three", 0xFFAB47BC);
        setQuota(c1, 1);
        setQuota(c3, 3);
        c1->setHorizontalAlignment(HorizontalAlignment::Fill);
        c3->setHorizontalAlignment(HorizontalAlignment::Fill);
        column->add(fixed);
        column->add(c1);
        column->add(c3);
        root->add(column);

        // Dock: three 100 x 50 children placed by alignment in 600 x 300.
        auto* dock = box("dock", 0xFF37474F, 600, 300);
        dock->setTopMargin(10);
        dock->setLayout(new DockLayout);
        // One record per docked child holds its name, its alignment pair and its colour, so the
        // loop below builds all three the same way.
        struct Placed {
            const char* name;
            HorizontalAlignment::Type h;
            VerticalAlignment::Type v;
            unsigned colour;
        };
        const Placed placed[] = {
            {"dock_top_left", HorizontalAlignment::Left, VerticalAlignment::Top, 0xFFFFA726},
            {"dock_centre", HorizontalAlignment::Center, VerticalAlignment::Center, 0xFF26C6DA},
            {"dock_bottom_right", HorizontalAlignment::Right, VerticalAlignment::Bottom, 0xFFD4E157},
        };
        // In the 600 x 300 dock, Center puts a 100 x 50 child at ((600 - 100) / 2, (300 - 50) / 2)
        // = (250, 125), and Right plus Bottom put one at (500, 250).
        for (const Placed& p : placed) {
            auto* c = box(p.name, p.colour, 100, 50);
            c->setHorizontalAlignment(p.h);
            c->setVerticalAlignment(p.v);
            dock->add(c);
        }
        // The translucent bar is Fill across and Bottom, so it covers y = 290 to 300 over the full
        // 600 px width and overlaps the bottom-right child.
        auto* fill = box("dock_fill_bar", 0x40FFFFFF, -1, 10);
        fill->setHorizontalAlignment(HorizontalAlignment::Fill);
        fill->setVerticalAlignment(VerticalAlignment::Bottom);
        dock->add(fill);
        root->add(dock);

        // Absolute positions.
        auto* absolute = box("absolute", 0xFF263238, 300, 120);
        absolute->setTopMargin(10);
        absolute->setLayout(new AbsoluteLayout);
        auto* spot = box("absolute_spot", 0xFFFF7043, 40, 30);
        // The position comes only from these properties: the spot is expected at (30, 40) inside
        // its container, with the 40 x 30 size that box set.
        auto* pos = new AbsoluteLayoutProperties;
        pos->setPositionX(30);
        pos->setPositionY(40);
        spot->setLayoutProperties(pos);
        absolute->add(spot);
        root->add(absolute);

        // Text: the same markup as plain text (default and explicit) and as HTML.
        auto* texts = row("text_row");
        texts->setTopMargin(10);
        // Eight characters of markup; the three labels differ only in text format, so their widths
        // show whether the markup was parsed.
        const QString markup = "<b>x</b>";
        // No format is set here, and the markup test expects this label to match the explicit
        // Plain one in width and text.
        auto* autoLabel = new Label;
        autoLabel->setObjectName("label_default");
        autoLabel->setText(markup);
        auto* plainLabel = new Label;
        plainLabel->setObjectName("label_plain");
        plainLabel->setTextFormat(TextFormat::Plain);
        plainLabel->setText(markup);
        plainLabel->setLeftMargin(20);
        auto* htmlLabel = new Label;
        htmlLabel->setObjectName("label_html");
        htmlLabel->setTextFormat(TextFormat::Html);
        htmlLabel->setText(markup);
        htmlLabel->setLeftMargin(20);
        auto* styled = new Label;
        styled->setObjectName("label_styled");
        styled->setText("Big bold");
        // With the size set to PercentageValue, the value 150 below is read as a percentage.
        styled->textStyle()->setFontSize(FontSize::PercentageValue);
        styled->textStyle()->setFontSizeValue(150);
        styled->textStyle()->setFontWeight(FontWeight::Bold);
        styled->textStyle()->setColor(Color::fromARGB(0xFF4FC3F7));
        styled->setLeftMargin(20);
        texts->add(autoLabel);
        texts->add(plainLabel);
        texts->add(htmlLabel);
        texts->add(styled);
        root->add(texts);

        auto* wrapped = new Label;
        wrapped->setObjectName("label_two_lines");
        // The cap of two lines at a 300 px width is what bounds the height; the twenty number
        // words would need more lines than that.
        wrapped->setMultiline(true);
        wrapped->setMaxLineCount(2);
        wrapped->setPreferredWidth(300);
        wrapped->setText(
            "one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
            "fifteen sixteen seventeen eighteen nineteen twenty");
        root->add(wrapped);

        // Inputs and the rest of the controls.
        auto* inputs = row("input_row");
        inputs->setTopMargin(10);
        // Fill across, together with the field's quota of 1, lets the field take whatever width
        // the button leaves.
        inputs->setHorizontalAlignment(HorizontalAlignment::Fill);
        auto* field = new TextField;
        field->setObjectName("field");
        field->setHintText("Type here");
        setQuota(field, 1);
        auto* button = new Button;
        button->setObjectName("button");
        button->setText("Send");
        button->setLeftMargin(10);
        inputs->add(field);
        inputs->add(button);
        root->add(inputs);

        auto* area = new TextArea;
        area->setObjectName("area");
        area->setText("A text area\nwith two lines");
        area->setHorizontalAlignment(HorizontalAlignment::Fill);
        area->setTopMargin(10);
        root->add(area);

        auto* media = row("media_row");
        media->setTopMargin(10);
        auto* image = new ImageView;
        image->setObjectName("image");
        // The source is a file URL for the picture written into tmp; the control test checks the
        // dump's hasImage flag for it.
        image->setImageSource(QUrl::fromLocalFile(writeTestImage(tmp.path())));
        image->setPreferredSize(160, 80);
        image->setScalingMethod(ScalingMethod::AspectFit);
        auto* spinner = new ActivityIndicator;
        spinner->setObjectName("spinner");
        spinner->start();
        spinner->setLeftMargin(10);
        auto* surface = new ForeignWindowControl;
        surface->setObjectName("surface");
        // Only the presence and the size of the foreign window control are checked; the window id
        // just gives it a name.
        surface->setWindowId("gallerySurface");
        surface->setPreferredSize(160, 90);
        surface->setLeftMargin(10);
        auto* scroll = new ScrollView;
        scroll->setObjectName("scroll");
        scroll->setPreferredSize(160, 90);
        scroll->setLeftMargin(10);
        auto* tall = new Label;
        tall->setObjectName("scroll_text");
        tall->setMultiline(true);
        tall->setText("scrolling\ncontent\nmore\nlines\nbelow");
        // The label becomes the scroll view's content rather than a child of media_row; the tests
        // still expect to find it in the dump as scroll_text.
        scroll->setContent(tall);
        media->add(image);
        media->add(spinner);
        media->add(surface);
        media->add(scroll);
        root->add(media);

        auto* lists = row("list_row");
        lists->setTopMargin(10);
        lists->setHorizontalAlignment(HorizontalAlignment::Fill);
        // Quota 1 in root's layout lets the list row take the height left below the other rows,
        // and each list then fills that height.
        setQuota(lists, 1);
        auto* stack = new ListView;
        stack->setObjectName("stack_list");
        auto* words = new ArrayDataModel;
        // Fifty string rows; the control test only asks that the list shows more than two child
        // rows.
        for (int i = 0; i < 50; ++i) words->append(QString("row %1").arg(i));
        stack->setDataModel(words);
        stack->setListItemProvider(new TextProvider);
        setQuota(stack, 1);
        stack->setVerticalAlignment(VerticalAlignment::Fill);
        auto* grid = new ListView;
        grid->setObjectName("grid_list");
        // Three columns of square cells with 6 px gaps. The control test checks that cell 3 starts
        // the second line under cell 0, one cell height plus 6 px lower.
        auto* gl = new GridListLayout;
        gl->setColumnCount(3);
        gl->setCellAspectRatio(1.0f);
        gl->setHorizontalCellSpacing(6);
        gl->setVerticalCellSpacing(6);
        grid->setLayout(gl);
        auto* tiles = new ArrayDataModel;
        // Thirty integers; TileProvider colours the tiles by index path, not by these values.
        for (int i = 0; i < 30; ++i) tiles->append(i);
        grid->setDataModel(tiles);
        grid->setListItemProvider(new TileProvider);
        setQuota(grid, 1);
        grid->setVerticalAlignment(VerticalAlignment::Fill);
        grid->setLeftMargin(10);
        lists->add(stack);
        lists->add(grid);
        root->add(lists);

        // The tree is read once, right after show, so every test in the fixture compares against
        // this one layout. A change made after this line would not be seen through node().
        toolkit_test::show(root);
        dump = toolkit_test::tree();
    }

    // Looks a name up in the saved dump; the tests treat an empty object as "not found".
    QJsonObject node(const QString& name) const { return findNode(dump, name); }

    QTemporaryDir tmp;
    QJsonObject dump;
};

TEST_F(Gallery, LayoutsPlaceChildrenWhereAsked) {
    struct Expect {
        const char* name;
        int x, y, w, h;  // relative to the named container
        const char* container;
    };
    const Expect cases[] = {
        {"quota_a", 0, 0, 100, 40, "quota_row"},           {"quota_b", 100, 0, 300, 40, "quota_row"},
        {"column_fixed", 0, 0, 120, 40, "quota_column"},   {"column_one", 0, 40, 120, 40, "quota_column"},
        {"column_three", 0, 80, 120, 120, "quota_column"}, {"dock_top_left", 0, 0, 100, 50, "dock"},
        {"dock_centre", 250, 125, 100, 50, "dock"},        {"dock_bottom_right", 500, 250, 100, 50, "dock"},
        {"dock_fill_bar", 0, 290, 600, 10, "dock"},        {"absolute_spot", 30, 40, 40, 30, "absolute"},
    };
    // Positions are compared as offsets from the named container's coordinates, so the root
    // padding and the margins above it cancel out; sizes are compared directly.
    for (const Expect& e : cases) {
        const QJsonObject n = node(e.name);
        const QJsonObject c = node(e.container);
        // A missing node ends the whole test, not just this case.
        ASSERT_FALSE(n.isEmpty()) << e.name;
        EXPECT_TRUE(n.value("visible").toBool()) << e.name;
        EXPECT_EQ(n.value("x").toInt() - c.value("x").toInt(), e.x) << e.name;
        EXPECT_EQ(n.value("y").toInt() - c.value("y").toInt(), e.y) << e.name;
        EXPECT_EQ(n.value("w").toInt(), e.w) << e.name;
        EXPECT_EQ(n.value("h").toInt(), e.h) << e.name;
    }
    // The root's padding and the margins between stacked children hold.
    EXPECT_EQ(node("quota_row").value("x").toInt(), 20);
    EXPECT_EQ(node("quota_row").value("y").toInt(), 20);
    EXPECT_EQ(node("quota_column").value("y").toInt(), 20 + 40 + 10);
}

TEST_F(Gallery, MarkupIsShownLiterallyUnlessHtmlIsAsked) {
    const QJsonObject def = node("label_default"), plain = node("label_plain"), html = node("label_html");
    for (const QJsonObject& n : {def, plain, html}) {
        EXPECT_EQ(n.value("text").toString(), "<b>x</b>");
        EXPECT_TRUE(n.value("visible").toBool());
    }
    // The literal labels need room for all eight characters; the HTML one only
    // for a bold "x".
    EXPECT_EQ(def.value("w").toInt(), plain.value("w").toInt());
    // Eight literal characters against one bold x: the literal label must be more than three times
    // as wide as the HTML one.
    EXPECT_GT(def.value("w").toInt(), 3 * html.value("w").toInt());
    EXPECT_FALSE(def.value("html").toBool());
    EXPECT_TRUE(html.value("html").toBool());
}

TEST_F(Gallery, LineLimitCapsAMultiLineLabel) {
    const QJsonObject single = node("label_plain"), wrapped = node("label_two_lines");
    EXPECT_EQ(wrapped.value("w").toInt(), 300);
    // Two lines of the same font, not the five or so the text would need.
    EXPECT_GE(wrapped.value("h").toInt(), single.value("h").toInt() * 2 - 4);
    EXPECT_LE(wrapped.value("h").toInt(), single.value("h").toInt() * 2 + 4);
}

TEST_F(Gallery, EveryKindOfControlIsOnScreen) {
    const char* names[] = {"field",  "button",      "area",       "image",     "spinner",     "surface",
                           "scroll", "scroll_text", "stack_list", "grid_list", "label_styled"};
    for (const char* name : names) {
        const QJsonObject n = node(name);
        ASSERT_FALSE(n.isEmpty()) << name;
        EXPECT_TRUE(n.value("visible").toBool()) << name;
        EXPECT_GT(n.value("w").toInt(), 0) << name;
        EXPECT_GT(n.value("h").toInt(), 0) << name;
    }
    EXPECT_TRUE(node("image").value("hasImage").toBool());
    EXPECT_EQ(node("field").value("hint").toString(), "Type here");
    // Both lists show rows, the grid three cells to a line.
    const QJsonArray listRows = node("stack_list").value("children").toArray();
    // The stack list's children in the dump are its row items; more than two shows that rows
    // beyond the first were built.
    EXPECT_GT(listRows.size(), 2);
    const QJsonArray cells = node("grid_list").value("children").toArray();
    ASSERT_GE(cells.size(), 4);
    // The test takes the dump's child order as item order. Cells 0 and 1 share a line, and with
    // three columns, cell 3 opens the second line: same x as cell 0, lower by one cell height plus
    // the 6 px spacing. With 100 px cells, for example, that is 106 px.
    const QJsonObject c0 = cells[0].toObject(), c1 = cells[1].toObject(), c3 = cells[3].toObject();
    EXPECT_EQ(c0.value("y").toInt(), c1.value("y").toInt());
    EXPECT_EQ(c0.value("w").toInt(), c0.value("h").toInt());  // aspect ratio 1
    EXPECT_EQ(c3.value("x").toInt(), c0.value("x").toInt());
    EXPECT_EQ(c3.value("y").toInt() - c0.value("y").toInt(), c0.value("h").toInt() + 6);
}

TEST_F(Gallery, ScreenshotIsWritten) {
    const QString path = toolkit_test::artifactsDir() + "/gallery.png";
    // The probe writes the file itself and answers with ok or an error text, which the assertion
    // prints on failure.
    const QJsonObject reply = corvid::probe::call("screenshot", {{"path", path}});
    ASSERT_TRUE(reply.value("ok").toBool()) << reply.value("error").toString().toStdString();
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The screenshot spans the main window's full width.
    EXPECT_EQ(shot.width(), toolkit_test::app()->mainWindow()->width());
    // The quota row's red quarter is drawn where the tree says it is.
    const QJsonObject a = node("quota_a");
    // Five pixels into quota_a, away from its edge, must be exactly the red that box set. This
    // relies on the tree's x and y being in the same coordinates as the screenshot.
    EXPECT_EQ(shot.pixelColor(a.value("x").toInt() + 5, a.value("y").toInt() + 5), QColor(0xEF, 0x53, 0x50));
}
