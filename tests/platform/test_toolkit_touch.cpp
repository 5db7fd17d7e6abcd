// Touch delivery, tracking, taps and layout frame notices.

#include <QSignalSpy>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <vector>

#include "bb/cascades/button.h"
#include "bb/cascades/container.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/label.h"
#include "bb/cascades/listview.h"
#include "bb/cascades/touchinput.h"
#include "toolkit_test_support.h"

using namespace bb::cascades;

// Sends touches through the toolkit's touchinput helpers, or through Qt mouse events in the last
// test, to small trees built per test, mostly with absolute positions, and checks what the
// controls receive. The record helper connects to a node's touch signal and copies each event's
// type, phase, local point and window point into a Seen vector, which the tests then compare with
// expected values. Each test builds its own tree and calls show before touching it. One test
// watches LayoutUpdateHandler frame reports instead of touches.
static ::testing::Environment* const appEnvironment =
    ::testing::AddGlobalTestEnvironment(new toolkit_test::AppEnvironment);

namespace {

// One received touch. local is relative to the node that recorded it and window is relative to the
// main window; the tests compare the two to check how points are translated.
struct Seen {
    TouchType::Type type;
    PropagationPhase::Type phase;
    QPointF local;
    QPointF window;
};

// This box always attaches AbsoluteLayoutProperties, so x and y take effect only when the parent
// has an AbsoluteLayout.
Container* box(const QString& name, float w, float h, float x = 0, float y = 0) {
    auto* c = new Container;
    c->setObjectName(name);
    c->setPreferredSize(w, h);
    auto* pos = new AbsoluteLayoutProperties;
    pos->setPositionX(x);
    pos->setPositionY(y);
    c->setLayoutProperties(pos);
    return c;
}

Container* absoluteRoot() {
    auto* root = new Container;
    root->setObjectName("root");
    root->setLayout(new AbsoluteLayout);
    return root;
}

// The node is the connection's context, so Qt drops the connection when the node is destroyed; out
// must stay alive for as long as the node can receive touches.
void record(VisualNode* node, std::vector<Seen>* out) {
    QObject::connect(node, &VisualNode::touch, node, [out](TouchEvent* e) {
        out->push_back({e->touchType(), e->propagationPhase(), QPointF(e->localX(), e->localY()),
                        QPointF(e->windowX(), e->windowY())});
    });
}

// The main window of the shared application; touches are sent to it in window coordinates.
QWidget* window() { return toolkit_test::app()->mainWindow(); }

}  // namespace

TEST(Touch, StartTrackingKeepsMovesAndTheReleaseOutsideTheControl) {
    struct Case {
        const char* what;
        bool tracking;
        PropagationPhase::Type reactionPhase;  // on the pad (AtTarget) or its parent (Bubbling)
        std::vector<TouchType::Type> expected;
    };
    // Without tracking, the pad gets events only while the point is over it. It sees the Down at
    // (100, 100) and the Move at (150, 150), still inside its span of 50 to 250; the far Move and
    // the Up go elsewhere.
    const Case cases[] = {
        {"tracking at target",
         true,
         PropagationPhase::AtTarget,
         {TouchType::Down, TouchType::Move, TouchType::Move, TouchType::Up}},
        {"tracking while bubbling",
         true,
         PropagationPhase::Bubbling,
         {TouchType::Down, TouchType::Move, TouchType::Move, TouchType::Up}},
        {"no tracking", false, PropagationPhase::AtTarget, {TouchType::Down, TouchType::Move}},
    };
    for (const Case& c : cases) {
        auto* root = absoluteRoot();
        auto* holder = box("holder", 300, 300, 40, 40);
        holder->setLayout(new AbsoluteLayout);
        auto* pad = box("pad", 200, 200, 10, 10);
        holder->add(pad);
        root->add(holder);
        if (c.tracking) {
            auto* behavior = new TouchBehavior;
            behavior->addTouchReaction(
                new TouchReaction(TouchType::Down, c.reactionPhase, TouchResponse::StartTracking));
            (c.reactionPhase == PropagationPhase::AtTarget ? static_cast<Control*>(pad) : holder)
                ->addTouchBehavior(behavior);
        }
        std::vector<Seen> seen;
        record(pad, &seen);
        toolkit_test::show(root);

        touchinput::press(window(), QPointF(100, 100));
        touchinput::move(QPointF(150, 150));
        touchinput::move(QPointF(600, 700));  // far outside the pad and its holder
        touchinput::release(QPointF(600, 700));

        std::vector<TouchType::Type> types;
        for (const Seen& s : seen) types.push_back(s.type);
        EXPECT_EQ(types, c.expected) << c.what;
        ASSERT_FALSE(seen.empty()) << c.what;
        EXPECT_EQ(seen.front().phase, PropagationPhase::AtTarget) << c.what;
        EXPECT_EQ(seen.front().local, QPointF(50, 50)) << c.what;  // pad starts at 40 + 10
        if (c.tracking) {
            // Tracking keeps the release on the pad at local (600 - 50, 700 - 50) = (550, 650),
            // outside its 200 x 200 box, while the window point stays (600, 700).
            EXPECT_EQ(seen.back().local, QPointF(550, 650)) << c.what << ": the release is reported outside";
            EXPECT_EQ(seen.back().window, QPointF(600, 700)) << c.what;
        }
    }
}

TEST(Touch, ParentsSeeTheTouchBubbling) {
    auto* root = absoluteRoot();
    auto* holder = box("holder", 300, 300);
    holder->setLayout(new AbsoluteLayout);
    auto* pad = box("pad", 100, 100, 20, 20);
    holder->add(pad);
    root->add(holder);
    std::vector<Seen> atPad, atHolder;
    record(pad, &atPad);
    record(holder, &atHolder);
    toolkit_test::show(root);
    touchinput::press(window(), QPointF(30, 30));
    touchinput::release(QPointF(30, 30));
    ASSERT_EQ(atPad.size(), 2u);
    ASSERT_EQ(atHolder.size(), 2u);
    EXPECT_EQ(atPad[0].phase, PropagationPhase::AtTarget);
    EXPECT_EQ(atHolder[0].phase, PropagationPhase::Bubbling);
    // The holder sits at the origin, so its local point equals the window point (30, 30); the pad
    // at (20, 20) sees (10, 10).
    EXPECT_EQ(atHolder[0].local, QPointF(30, 30));
    EXPECT_EQ(atPad[0].local, QPointF(10, 10));
}

TEST(Touch, ATapReachesOnlyTheInnermostHandler) {
    auto* root = absoluteRoot();
    auto* outer = box("outer", 400, 400);
    outer->setLayout(new AbsoluteLayout);
    auto* inner = box("inner", 100, 100, 50, 50);
    auto* button = new Button;
    button->setObjectName("button");
    auto* buttonPos = new AbsoluteLayoutProperties;
    buttonPos->setPositionX(200);
    buttonPos->setPositionY(50);
    button->setLayoutProperties(buttonPos);
    // A pass-through overlay over the button does not take its taps.
    auto* overlay = box("overlay", 300, 200, 150, 0);
    overlay->setTouchPropagationMode(TouchPropagationMode::PassThrough);
    outer->add(inner);
    outer->add(button);
    outer->add(overlay);
    root->add(outer);
    // Both outer and inner have tap handlers, so the cases can show that a tap inside inner does
    // not fire outer's too.
    auto* outerTap = new TapHandler(outer);
    outer->addGestureHandler(outerTap);
    auto* innerTap = new TapHandler(inner);
    inner->addGestureHandler(innerTap);
    QSignalSpy outerSpy(outerTap, &TapHandler::tapped), innerSpy(innerTap, &TapHandler::tapped),
        clickSpy(button, &Button::clicked);
    toolkit_test::show(root);

    struct Case {
        const char* what;
        QPointF at;
        int outer, inner, clicks;
    };
    // (60, 60) is in inner's 50 to 150 square. (20, 300) is in outer only. (220, 80) is on the
    // button at (200, 50) and under the overlay spanning x 150 to 450 and y 0 to 200. (700, 1000)
    // is beyond outer's 400 x 400.
    const Case cases[] = {
        {"inside inner", {60, 60}, 0, 1, 0},
        {"outer only", {20, 300}, 1, 0, 0},
        {"button under a pass-through overlay", {220, 80}, 0, 0, 1},
        {"outside everything", {700, 1000}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The spies are cleared before every case, so the counts belong to one tap each.
        outerSpy.clear();
        innerSpy.clear();
        clickSpy.clear();
        touchinput::press(window(), c.at);
        touchinput::release(c.at);
        EXPECT_EQ(outerSpy.count(), c.outer) << c.what;
        EXPECT_EQ(innerSpy.count(), c.inner) << c.what;
        EXPECT_EQ(clickSpy.count(), c.clicks) << c.what;
    }
    // A press that slides away is not a tap.
    innerSpy.clear();
    // The press moves 80 px to (140, 60) and is released there, still inside inner, yet it is not
    // reported as a tap.
    touchinput::press(window(), QPointF(60, 60));
    touchinput::move(QPointF(140, 60));
    touchinput::release(QPointF(140, 60));
    EXPECT_EQ(innerSpy.count(), 0);
}

TEST(Touch, TappingALinkInAnHtmlLabelReportsItsTarget) {
    auto* root = absoluteRoot();
    auto* label = new Label;
    label->setTextFormat(TextFormat::Html);
    label->setText("<a href=\"https://example.org/x\">link</a>");
    root->add(label);
    QSignalSpy links(label, &Label::linkActivated);
    toolkit_test::show(root);
    // The label sits at the root's origin with the link as its only text, so x = 10 at half the
    // label's height lands on the link.
    touchinput::press(window(), QPointF(10, label->height() / 2.0));
    touchinput::release(QPointF(10, label->height() / 2.0));
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.first().first().toString(), "https://example.org/x");
}

TEST(Touch, DraggingAListScrollsItAndCancelsTheRowsTouch) {
    // Rows that track their touches (to see a long press through) still let a drag scroll
    // the list: beyond the tap distance the list takes the touch and the row is told so.
    class Rows : public ListItemProvider {
    public:
        explicit Rows(bool tracking) : m_tracking(tracking) {}
        VisualNode* createItem(ListView*, const QString&) override {
            auto* item = new CustomListItem;
            auto* c = new Container;
            c->setPreferredHeight(100);
            item->setContent(c);
            if (m_tracking) {
                auto* behavior = new TouchBehavior(item);
                behavior->addTouchReaction(
                    new TouchReaction(TouchType::Down, PropagationPhase::Bubbling, TouchResponse::StartTracking));
                item->addTouchBehavior(behavior);
            }
            return item;
        }
        void updateItem(ListView*, VisualNode*, const QString&, const QVariantList&, const QVariant&) override {}

    private:
        bool m_tracking;
    };
    // The rows must give the same result with and without tracking.
    for (bool tracking : {false, true}) {
        auto* list = new ListView;
        auto* model = new ArrayDataModel;
        for (int i = 0; i < 100; ++i) model->append(i);
        list->setDataModel(model);
        list->setListItemProvider(new Rows(tracking));
        toolkit_test::show(list);
        std::vector<Seen> seen;
        // The test takes the list to sit at the origin with 100 px rows, so the press at y = 250
        // lands in row 2, which spans 200 to 300.
        record(list->itemForRow(2), &seen);
        touchinput::press(window(), QPointF(100, 250));
        // Twenty moves of 10 px each carry the finger from 250 up to 50, a 200 px drag that the
        // list turns into a 200 px scroll offset.
        for (int y = 240; y >= 50; y -= 10) touchinput::move(QPointF(100, y));
        touchinput::release(QPointF(100, 50));
        EXPECT_NEAR(list->scrollOffset(), 200, 0.5) << tracking;
        ASSERT_GE(seen.size(), 2u) << tracking;
        EXPECT_EQ(seen.front().type, TouchType::Down) << tracking;
        // The row gets Down first and Cancel last, because the list has taken the touch over.
        EXPECT_EQ(seen.back().type, TouchType::Cancel) << tracking;
    }
}

TEST(LayoutFrames, ReportedAfterLayoutAndOnEverySizeChangeWithoutReentry) {
    auto* root = new Container;
    auto* target = new Container;
    target->setPreferredSize(100, 50);
    root->add(target);
    auto* handler = new LayoutUpdateHandler(target);
    std::vector<QRectF> frames;
    // inside is true while the handler runs; reentered catches any call that arrives before inside
    // is cleared again.
    bool inside = false, reentered = false;
    QObject::connect(handler, &LayoutUpdateHandler::layoutFrameChanged, handler, [&](const QRectF& f) {
        reentered = reentered || inside;
        inside = true;
        frames.push_back(f);
        // Like a provider that sizes its row from the reported width, guarded by "only when it differs".
        if (f.width() == 100) target->setPreferredWidth(180);
        toolkit_test::settle();  // even a handler that spins the event loop is not re-entered
        inside = false;
    });
    toolkit_test::show(root);
    EXPECT_FALSE(reentered);
    // There are two reports: the first layout at 100 x 50, then the one after the handler widened
    // the target to 180. The second report leaves the width alone because it is already 180.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], QRectF(0, 0, 100, 50));
    EXPECT_EQ(frames[1], QRectF(0, 0, 180, 50));

    toolkit_test::settle();
    EXPECT_EQ(frames.size(), 2u) << "no report without a change";
    // A height change on its own still gives a new report, now at 180 x 70.
    target->setPreferredHeight(70);
    toolkit_test::settle();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[2], QRectF(0, 0, 180, 70));
}

TEST(Touch, TappingARowTriggersItsIndexPath) {
    class Rows : public ListItemProvider {
    public:
        VisualNode* createItem(ListView*, const QString&) override {
            auto* c = new Container;
            c->setPreferredHeight(100);
            return c;
        }
        void updateItem(ListView*, VisualNode*, const QString&, const QVariantList&, const QVariant&) override {}
    };
    auto* list = new ListView;
    auto* model = new ArrayDataModel;
    for (int i = 0; i < 40; ++i) model->append(i);
    list->setDataModel(model);
    list->setListItemProvider(new Rows);
    QSignalSpy triggered(list, &ListView::triggered);
    toolkit_test::show(list);
    list->scroll(250);  // row 5 now starts at y = 250
    toolkit_test::settle();
    // y = 260 plus the 250 px offset is content y 510, 10 px into row 5 (500 to 600), so the index
    // path is {5}.
    touchinput::press(window(), QPointF(50, 260));
    touchinput::release(QPointF(50, 260));
    ASSERT_EQ(triggered.count(), 1);
    EXPECT_EQ(triggered.first().first().toList(), QVariantList{5});
}

TEST(Touch, DesktopMouseDrivesTouchesAndTaps) {
    auto* root = absoluteRoot();
    auto* pad = box("pad", 200, 200, 100, 100);
    root->add(pad);
    auto* tap = new TapHandler(pad);
    pad->addGestureHandler(tap);
    QSignalSpy taps(tap, &TapHandler::tapped);
    std::vector<Seen> seen;
    record(pad, &seen);
    toolkit_test::show(root);
    // QTest sends mouse events to the native window handle, which Qt creates only once the widget
    // has been shown.
    QWindow* handle = window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    // The pad spans 100 to 300, so the press at (150, 150) is local (50, 50), and the 10 px move
    // is small enough that the tap handler still fires.
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
    QTest::mouseMove(handle, QPoint(160, 150));
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, QPoint(160, 150));
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().type, TouchType::Down);
    EXPECT_EQ(seen.front().local, QPointF(50, 50));
    EXPECT_EQ(seen.back().type, TouchType::Up);
    EXPECT_EQ(taps.count(), 1);
}
