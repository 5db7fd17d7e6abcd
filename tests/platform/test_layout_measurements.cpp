// Measuring text in a laid-out window: a change re-measures the controls it touches and no
// others, and a text whose label did not change is not laid out again.

#include <gtest/gtest.h>

#include <QMap>

#include "bb/cascades/container.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

// Rows as a message list has them: a container with a wrapped text and a time under it.
class TextRowProvider : public ListItemProvider {
public:
    explicit TextRowProvider(TextFormat::Type format) : m_format(format) {}
    VisualNode* createItem(ListView*, const QString&) override {
        auto* item = new CustomListItem;
        auto* row = new Container;
        auto* text = new Label(row);
        text->setObjectName("row_text");
        text->setTextFormat(m_format);
        text->setMultiline(true);
        auto* time = new Label(row);
        time->setObjectName("row_time");
        time->setTextFormat(TextFormat::Plain);
        item->setContent(row);
        return item;
    }
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList&, const QVariant& data) override {
        const QVariantMap row = data.toMap();
        item->findChild<Label*>("row_text")->setText(row.value("text").toString());
        item->findChild<Label*>("row_time")->setText(row.value("time").toString());
    }

private:
    TextFormat::Type m_format;
};

struct FormatCase {
    const char* name;
    TextFormat::Type format;
};

class LayoutMeasurementTest : public ::testing::TestWithParam<FormatCase> {
protected:
    void SetUp() override {
        toolkit_test::app();
        Label::setMeasureObserver(
            [this](const QString& text, bool laidOut) { ++(laidOut ? laidOutTexts : asked)[text]; });
    }
    void TearDown() override { Label::setMeasureObserver(nullptr); }

    // Texts no other test (nor case) has laid out: sizes are shared by every label.
    QString textOf(int row) const {
        const QString words = QStringLiteral("%1 row %2 of the list, long enough to wrap in a narrow list: %3")
                                  .arg(testName())
                                  .arg(row)
                                  .arg(QString(row % 7 + 1, QLatin1Char('w')));
        return GetParam().format == TextFormat::Html ? QStringLiteral("<b>%1</b>").arg(words) : words;
    }
    QVariantMap rowValue(int row) const {
        return {{"text", textOf(row)}, {"time", QStringLiteral("%1 %2 12:%3").arg(testName()).arg(row).arg(row % 60)}};
    }
    static QString testName() {
        return QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void build(int rows, float listHeight) {
        list = new ListView;
        model = new ArrayDataModel;
        for (int i = 0; i < rows; ++i) model->append(rowValue(i));
        list->setDataModel(model);
        list->setListItemProvider(new TextRowProvider(GetParam().format));
        list->setPreferredHeight(listHeight);
        auto* screen = new Container;
        auto* header = new Label(screen);
        header->setText(QStringLiteral("%1 header").arg(testName()));
        screen->add(list);
        toolkit_test::show(screen);
    }

    QMap<QString, int> asked;         // sizes asked of a label that had none
    QMap<QString, int> laidOutTexts;  // texts laid out to learn a size
    ListView* list = nullptr;
    ArrayDataModel* model = nullptr;
};

TEST_P(LayoutMeasurementTest, ARowWhoseTextChangesIsMeasuredAloneItsNeighboursAreNot) {
    build(30, 1200);
    ASSERT_GE(list->shownRows().size(), 5);
    ASSERT_GT(asked.value(textOf(2)), 0) << "the rows on screen were measured";
    const QString before = textOf(3);
    const qreal heightBefore = list->itemForRow(3)->height();
    asked.clear();
    laidOutTexts.clear();

    QVariantMap changed = rowValue(3);
    changed["text"] = QString(before).replace(QLatin1String("row 3 of the list"),
                                              QLatin1String("row 3, changed, now with many more words in it so "
                                                            "that it takes more lines than it did before"));
    model->replace(3, changed);
    toolkit_test::settle();

    // The row's labels are asked again (the time keeps its text and its known size); the
    // header and the other rows are not.
    const QStringList rowTexts{changed["text"].toString(), changed["time"].toString()};
    QStringList others;
    for (auto it = asked.begin(); it != asked.end(); ++it)
        if (!rowTexts.contains(it.key())) others << it.key();
    EXPECT_TRUE(others.isEmpty()) << "measured again: " << others.join(" | ").toStdString();
    EXPECT_GT(asked.value(changed["text"].toString()), 0) << "the new text was measured";
    EXPECT_EQ(laidOutTexts.keys(), QStringList{changed["text"].toString()}) << "only the new text is laid out";
    // The changed row took its new height and the rows below moved down by as much.
    auto* row3 = list->itemForRow(3);
    auto* row4 = list->itemForRow(4);
    ASSERT_NE(row3, nullptr);
    ASSERT_NE(row4, nullptr);
    EXPECT_GT(row3->height(), heightBefore);
    EXPECT_EQ(row4->y(), row3->y() + row3->height());
    EXPECT_EQ(row3->findChild<Label*>("row_text")->text(), changed["text"].toString());
}

TEST_P(LayoutMeasurementTest, AListOfAHundredRowsBoundTwiceMeasuresEachTextOnce) {
    build(100, 1250);
    // Down the list and back, then every row bound again with the value it has.
    while (!list->isAtEnd()) {
        list->scroll(300);
        toolkit_test::settle();
    }
    while (!list->isAtBeginning()) {
        list->scroll(-300);
        toolkit_test::settle();
    }
    QVariantList values;
    for (int i = 0; i < 100; ++i) values << rowValue(i);
    model->clear();
    model->append(values);
    toolkit_test::settle();
    while (!list->isAtEnd()) {
        list->scroll(300);
        toolkit_test::settle();
    }

    // A wrapped text is measured for its natural width and for its height at the row's width.
    const int perText = 2;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(laidOutTexts.value(textOf(i)), perText) << "row " << i;
        EXPECT_EQ(laidOutTexts.value(rowValue(i)["time"].toString()), 1) << "time of row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LayoutMeasurementTest,
                         ::testing::Values(FormatCase{"plain", TextFormat::Plain},
                                           FormatCase{"html", TextFormat::Html}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

}  // namespace
