// Flings through a 5,000-row list whose rows are trees of about 100 controls,
// like message bubbles, and reports how many items were built, binds per second
// and the slowest frame. Runs offscreen; numbers only, nothing is asserted.
//
//   bench_platform_lists [rows] [pixels-per-frame]   (defaults: 5000 rows, 240 px)
// Each frame scrolls, runs the layout pass and lets the window repaint.

#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>

#include "bb/cascades/activityindicator.h"
#include "bb/cascades/application.h"
#include "bb/cascades/container.h"
#include "bb/cascades/imageview.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/pane.h"

using namespace bb::cascades;

namespace {

// Container with a StackLayout in the given orientation. A null parent gives a root, which the
// caller attaches with setContent.
Container* stack(LayoutOrientation::Type o, Container* parent = nullptr) {
    auto* c = new Container(parent);
    auto* l = new StackLayout;
    l->setOrientation(o);
    c->setLayout(l);
    return c;
}

// The object name is the key bind() later uses with findChild, so it must match there. The font
// size is a percentage.
Label* label(Container* parent, const QString& name, int percent) {
    auto* l = new Label(parent);
    l->setObjectName(name);
    l->textStyle()->setFontSize(FontSize::PercentageValue);
    l->textStyle()->setFontSizeValue(float(percent));
    return l;
}

// Builds each row once as a fixed tree of controls, then only binds model data into it. bindNs
// adds up the time spent binding across all rows.
class MessageProvider : public ListItemProvider {
public:
    explicit MessageProvider(QString icon) : m_icon(std::move(icon)) {}

    // Every control exists whatever the data is. bind() only changes texts, images and visibility,
    // so any created item can show any row.
    VisualNode* createItem(ListView*, const QString&) override {
        auto* item = new CustomListItem;
        auto* root = stack(LayoutOrientation::TopToBottom);
        root->setHorizontalAlignment(HorizontalAlignment::Fill);
        auto* row = stack(LayoutOrientation::LeftToRight, root);
        row->setHorizontalAlignment(HorizontalAlignment::Fill);
        auto* avatarBox = new Container(row);
        avatarBox->setLayout(new AbsoluteLayout);
        avatarBox->setPreferredSize(96, 96);
        auto* avatar = new ImageView(avatarBox);
        avatar->setObjectName("avatar");
        avatar->setPreferredSize(96, 96);
        // The AbsoluteLayout box lets the 96×96 letter sit on top of the 96×96 avatar.
        auto* letter = label(avatarBox, "letter", 150);
        letter->setPreferredSize(96, 96);
        auto* bubble = stack(LayoutOrientation::TopToBottom, row);
        bubble->setObjectName("bubble");
        // A space quota of 1 lets the bubble take the row width the avatar leaves.
        auto* q = new StackLayoutProperties;
        q->setSpaceQuota(1);
        bubble->setLayoutProperties(q);
        bubble->setBackground(Color::fromARGB(0xFF2A2A2A));
        bubble->setLeftPadding(12);
        bubble->setRightPadding(12);
        label(bubble, "sender", 90);
        auto* reply = stack(LayoutOrientation::LeftToRight, bubble);
        reply->setObjectName("reply_box");
        auto* bar = new Container(reply);
        bar->setPreferredSize(4, 50);
        bar->setBackground(Color::fromARGB(0xFF4FC3F7));
        auto* replyTexts = stack(LayoutOrientation::TopToBottom, reply);
        label(replyTexts, "reply_name", 80);
        label(replyTexts, "reply_text", 80);
        auto* text = label(bubble, "text", 100);
        text->setMultiline(true);
        text->setMaxLineCount(1000);
        auto* media = new Container(bubble);
        media->setObjectName("media");
        media->setLayout(new DockLayout);
        auto* mediaImg = new ImageView(media);
        mediaImg->setPreferredSize(320, 180);
        auto* spin = new ActivityIndicator(media);
        spin->setHorizontalAlignment(HorizontalAlignment::Center);
        spin->setVerticalAlignment(VerticalAlignment::Center);
        label(media, "media_caption", 70);
        auto* reactions = stack(LayoutOrientation::LeftToRight, bubble);
        reactions->setObjectName("reactions");
        // Twelve chips named chip_0 to chip_11, the same count bind() loops over. Each chip has
        // its own emoji box, two labels and a spacer.
        for (int i = 0; i < 12; ++i) {
            auto* chip = stack(LayoutOrientation::LeftToRight, reactions);
            chip->setObjectName(QString("chip_%1").arg(i));
            chip->setBackground(Color::fromARGB(0x33FFFFFF));
            chip->setRightPadding(6);
            auto* emojiBox = new Container(chip);
            emojiBox->setLayout(new DockLayout);
            label(emojiBox, "chip_emoji", 80);
            label(chip, "chip_count", 70);
            new Container(chip);  // spacer
        }
        auto* footer = stack(LayoutOrientation::LeftToRight, bubble);
        auto* spacer = new Container(footer);
        auto* sq = new StackLayoutProperties;
        sq->setSpaceQuota(1);
        spacer->setLayoutProperties(sq);
        label(footer, "time", 70);
        auto* status = new ImageView(footer);
        status->setObjectName("status");
        status->setPreferredSize(32, 32);
        // Eight empty containers fill the tree out toward the size of a real message row.
        for (int i = 0; i < 8; ++i) new Container(root);  // separators and paddings of the real tree
        item->setContent(root);
        return item;
    }

    // Only bind() is timed, so the list's own work is left out of bindNs. This gives the second
    // binds-per-second figure.
    void updateItem(ListView*, VisualNode* item, const QString&, const QVariantList&, const QVariant& data) override {
        QElapsedTimer t;
        t.start();
        bind(item, data);
        bindNs += t.nsecsElapsed();
    }
    qint64 bindNs = 0;

private:
    // Every field is looked up by object name with a recursive findChild on every bind, and that
    // lookup cost is part of what is measured.
    void bind(VisualNode* item, const QVariant& data) {
        const QVariantMap m = data.toMap();
        item->findChild<ImageView*>("avatar")->setImageSource(QUrl::fromLocalFile(m_icon));
        item->findChild<Label*>("letter")->setText(m.value("sender").toString().left(1));
        item->findChild<Label*>("sender")->setText(m.value("sender").toString());
        item->findChild<Label*>("text")->setText(m.value("text").toString());
        // A row without a reply hides the reply box rather than clearing it. Its two texts are set
        // only when it is shown.
        const bool hasReply = m.value("reply").toBool();
        item->findChild<Container*>("reply_box")->setVisible(hasReply);
        if (hasReply) {
            item->findChild<Label*>("reply_name")->setText("Someone");
            item->findChild<Label*>("reply_text")->setText("an earlier message");
        }
        const bool hasMedia = m.value("media").toBool();
        item->findChild<Container*>("media")->setVisible(hasMedia);
        const int reactions = m.value("reactions").toInt();
        // The first `reactions` chips are shown. For example, 3 shows chip_0 to chip_2 with counts
        // 1, 2 and 3 and hides chip_3 to chip_11.
        for (int i = 0; i < 12; ++i) {
            auto* chip = item->findChild<Container*>(QString("chip_%1").arg(i));
            chip->setVisible(i < reactions);
            if (i < reactions) {
                // The search starts at the chip, so the chip_emoji and chip_count names shared by
                // all twelve chips resolve to this chip's own labels.
                chip->findChild<Label*>("chip_emoji")->setText(QString(QChar(0x2764)));
                chip->findChild<Label*>("chip_count")->setText(QString::number(i + 1));
            }
        }
        item->findChild<Label*>("time")->setText(m.value("time").toString());
        item->findChild<ImageView*>("status")->setImageSource(QUrl::fromLocalFile(m_icon));
    }

    QString m_icon;
};

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller already chose a platform. It must be set before Application is
    // constructed, which picks the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so the row and pixel arguments are never taken as Qt options.
    // qtArgc must outlive app, because Qt keeps a reference to argc.
    int qtArgc = 1;
    Application app(qtArgc, argv);
    // A zero, negative or non-numeric argument becomes 1.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    const float step = argc > 2 ? float(std::max(1, atoi(argv[2]))) : 240.0f;

    QTemporaryDir tmp;
    // A plain 64×64 PNG in a temporary directory gives both ImageViews a local file to load.
    QImage icon(64, 64, QImage::Format_ARGB32);
    icon.fill(QColor(0x55, 0x88, 0xcc));
    const QString iconPath = tmp.path() + "/icon.png";
    icon.save(iconPath);

    auto* model = new ArrayDataModel;
    QVariantList values;
    // Row data cycles. Senders repeat every 17 rows and texts repeat one to three times. Every 4th
    // row has a reply and every 5th has media. Reactions run 0 to 6, and times look like row 5 →
    // "15:05".
    for (int i = 0; i < rows; ++i) {
        values.append(QVariantMap{{"sender", QString("Sender %1").arg(i % 17)},
                                  {"text", QString("Message number %1 with some words that wrap over the line "
                                                   "when the bubble is narrow enough")
                                               .arg(i)
                                               .repeated(1 + i % 3)},
                                  {"reply", i % 4 == 0},
                                  {"media", i % 5 == 0},
                                  {"reactions", i % 7},
                                  {"time", QString("%1:%2").arg(10 + i % 12).arg(i % 60, 2, 10, QChar('0'))}});
    }
    model->append(values);
    auto* list = new ListView;
    list->setDataModel(model);
    auto* provider = new MessageProvider(iconPath);
    list->setListItemProvider(provider);
    auto* page = new Page;
    page->setContent(list);
    app.setScene(page);
    // The initial item creation and layout happen here, before any timing starts.
    flushLayout();

    int controlsPerItem = 0;
    // Counts the controls under row 0's item plus the item itself. The count stays 0 if the list
    // returned no item.
    if (VisualNode* first = list->itemForRow(0)) controlsPerItem = first->findChildren<Control*>().size() + 1;

    QElapsedTimer total;
    total.start();
    qint64 slowestNs = 0;
    int frames = 0;
    // Binds are taken as a difference and bindNs is reset, so work from the initial layout is
    // excluded.
    const qint64 bindsBefore = list->bindCount();
    provider->bindNs = 0;
    // One frame is one scroll step, a layout pass and an event round that lets the window repaint.
    // slowestNs keeps the largest of these.
    while (!list->isAtEnd()) {
        QElapsedTimer frame;
        frame.start();
        list->scroll(step);
        flushLayout();
        app.processEvents();
        slowestNs = std::max(slowestNs, frame.nsecsElapsed());
        ++frames;
    }
    const double seconds = total.nsecsElapsed() / 1e9;
    const qint64 binds = list->bindCount() - bindsBefore;
    std::printf("rows                 %d\n", rows);
    std::printf("controls per item    %d\n", controlsPerItem);
    std::printf("pixels per frame     %.0f\n", double(step));
    std::printf("frames               %d\n", frames);
    std::printf("items created        %d\n", list->createdItemCount());
    std::printf("binds                %lld\n", static_cast<long long>(binds));
    std::printf("binds per second     %.0f  (wall clock, painting included)\n", binds / seconds);
    std::printf("binds per second     %.0f  (time inside updateItem only)\n", binds / (provider->bindNs / 1e9));
    // max(1, frames) keeps the mean defined when the list is already at its end before the first
    // frame.
    std::printf("mean frame ms        %.3f\n", seconds * 1000.0 / std::max(1, frames));
    std::printf("slowest frame ms     %.3f\n", slowestNs / 1e6);
    return 0;
}
