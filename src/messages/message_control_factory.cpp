/*
 * Builds the controls of a message row on the Cascades layout classes. Each helper creates a child
 * of the given parent through named, which also sets the object name when one is given, then gives
 * it a layout, size or position and returns it so callers can nest the next control inside. Fixed
 * sizes set the preferred, minimum and maximum to one value. tap and layoutHandler connect a
 * control's gestures or layout changes to the touch handler or the row sizer the factory was built
 * with.
 */
#include "messages/message_control_factory.h"

#include <bb/cascades/activityindicator.h>
#include <bb/cascades/color.h>
#include <bb/cascades/layouts.h>

#include "messages/message_row_sizer.h"
#include "messages/message_touch_handler.h"
#include "messages/message_ui_helpers.h"

using namespace bb::cascades;

// column and row differ only in the orientation of their StackLayout: top to bottom or left to
// right.
Container *MessageControlFactory::column(Container *parent, const char *name) const {
    auto *c = named<Container>(parent, name);
    auto *layout = new StackLayout();
    layout->setOrientation(LayoutOrientation::TopToBottom);
    c->setLayout(layout);
    return c;
}

Container *MessageControlFactory::row(Container *parent, const char *name) const {
    auto *c = named<Container>(parent, name);
    auto *layout = new StackLayout();
    layout->setOrientation(LayoutOrientation::LeftToRight);
    c->setLayout(layout);
    return c;
}

Container *MessageControlFactory::absolute(Container *parent, const char *name) const {
    auto *c = named<Container>(parent, name);
    c->setLayout(new AbsoluteLayout());
    return c;
}

Container *MessageControlFactory::dock(Container *parent, const char *name) const {
    auto *c = named<Container>(parent, name);
    c->setLayout(new DockLayout());
    return c;
}

// A minimum width of 0 lets the label shrink below its text's width inside a row. The size is a
// percentage scaled by m_m.f: 70 percent with f 1.2 becomes 84 percent. A colour of 0 leaves the
// style's own colour in place.
Label *MessageControlFactory::label(Container *parent, const char *name, float fontPercent, unsigned colour) const {
    auto *l = named<Label>(parent, name);
    l->setMinWidth(0);
    // Outside text (names, captions, previews) is never read as markup.
    l->setTextFormat(TextFormat::Plain);
    l->textStyle()->setFontSize(FontSize::PercentageValue);
    l->textStyle()->setFontSizeValue(fontPercent * m_m.f);
    if (colour) l->textStyle()->setColor(Color::fromARGB(colour));
    return l;
}

ImageView *MessageControlFactory::image(Container *parent, const char *name, int scaling) const {
    auto *i = named<ImageView>(parent, name);
    // Callers pass the scaling method as a plain int, which is cast straight to
    // ScalingMethod::Type.
    i->setScalingMethod(static_cast<ScalingMethod::Type>(scaling));
    return i;
}

Container *MessageControlFactory::spacer(Container *parent, const char *name, float quota) const {
    auto *c = named<Container>(parent, name);
    set_quota(c, quota);
    return c;
}

Container *MessageControlFactory::gapWidth(Container *parent, const char *name, float w) const {
    auto *c = named<Container>(parent, name);
    fixedWidth(c, w);
    return c;
}

// Preferred, minimum and maximum are set to the same value, so the layout can neither stretch nor
// shrink the control.
void MessageControlFactory::fixedWidth(Control *c, float w) {
    c->setPreferredWidth(w);
    c->setMinWidth(w);
    c->setMaxWidth(w);
}

void MessageControlFactory::fixedHeight(Control *c, float h) { set_fixed_height(c, h); }

void MessageControlFactory::square(Control *c, float d) {
    fixedWidth(c, d);
    fixedHeight(c, d);
}

void MessageControlFactory::place(Control *c, float x, float y) {
    // Each call sets new AbsoluteLayoutProperties, replacing earlier ones; the position only takes
    // effect inside an AbsoluteLayout parent.
    auto *props = new AbsoluteLayoutProperties();
    props->setPositionX(x);
    props->setPositionY(y);
    c->setLayoutProperties(props);
}

// PassThrough lets touches reach the controls underneath this one.
void MessageControlFactory::passesTouches(Control *c) { c->setTouchPropagationMode(TouchPropagationMode::PassThrough); }

// Each call adds one more handler, so calling it twice on a control gives two handlers and two
// slot calls per tap.
TapHandler *MessageControlFactory::tap(Control *c, TapSlot slot, const char *name) const {
    auto *handler = new TapHandler(c);
    if (name) handler->setObjectName(QString::fromLatin1(name));
    c->addGestureHandler(handler);
    QObject::connect(handler, &TapHandler::tapped, m_touch, slot);
    return handler;
}

// The handler reports every new layout frame of the control to the given sizer slot.
void MessageControlFactory::layoutHandler(Control *c, FrameSlot slot) const {
    auto *handler = new LayoutUpdateHandler(c, c);
    QObject::connect(handler, &LayoutUpdateHandler::layoutFrameChanged, m_sizer, slot);
}

void MessageControlFactory::linkTaps(Label *label) const {
    QObject::connect(label, &Label::linkActivated, m_touch, &MessageTouchHandler::onMessageLinkActivated);
}

Container *MessageControlFactory::progress(Container *parent, const char *name, const char *fill,
                                           const char *rest) const {
    // The bar starts hidden and clips its children. The fill has quota 0 and the rest quota 1, so
    // it starts empty; binders later set the two quotas to f and 1 - f.
    auto *bar = row(parent, name);
    bar->setVisible(false);
    bar->setHorizontalAlignment(HorizontalAlignment::Fill);
    fixedHeight(bar, m_m.progressHeight);
    bar->setClipContentToBounds(true);
    bar->setBackground(Color::fromARGB(0x33FFFFFFu));
    auto *f = named<Container>(bar, fill);
    fixedHeight(f, m_m.progressHeight);
    f->setBackground(Color::fromARGB(0x99FFFFFFu));
    set_quota(f, 0);
    auto *r = named<Container>(bar, rest);
    fixedHeight(r, m_m.progressHeight);
    r->setBackground(Color::fromARGB(0x00000000u));
    set_quota(r, 1);
    return bar;
}

// Sized for the default row height here; the sizer makes it as tall as its row once the
// row has laid out.
Container *MessageControlFactory::iconBox(Container *parent, const char *box, const char *bg, const char *icon,
                                          const char *spinner) const {
    // Icon and spinner are 62 percent of the box and centred by the offset o: a box of 80 gives i
    // = 49.6 and o = 15.2.
    const float v = m_m.iconBox, i = 0.62f * v, o = (v - i) / 2;
    auto *b = absolute(parent, box);
    square(b, v);
    b->setHorizontalAlignment(HorizontalAlignment::Left);
    b->setVerticalAlignment(VerticalAlignment::Center);
    b->setClipContentToBounds(true);
    auto *background = image(b, bg, 2);
    background->setPreferredSize(v, v);
    place(background, 0, 0);
    auto *ic = image(b, icon, 0);
    ic->setPreferredSize(i, i);
    place(ic, o, o);
    // The spinner shares the icon's place and starts hidden and stopped; binders show one or the
    // other.
    auto *sp = named<ActivityIndicator>(b, spinner);
    sp->setPreferredSize(i, i);
    place(sp, o, o);
    sp->setVisible(false);
    sp->stop();
    return b;
}

Container *MessageControlFactory::timeRow(Container *parent, const char *rowName, const char *time, const char *gap,
                                          const char *status) const {
    // The leading spacer has quota 1, so it takes the free width and pushes the time and status to
    // the right end.
    auto *r = row(parent, rowName);
    r->setHorizontalAlignment(HorizontalAlignment::Fill);
    tap(r, &MessageTouchHandler::onMenuZoneTapped);
    spacer(r, nullptr, 1);
    auto *t = label(r, time, 70, 0x99FFFFFFu);
    t->setHorizontalAlignment(HorizontalAlignment::Fill);
    t->setVerticalAlignment(VerticalAlignment::Center);
    t->textStyle()->setTextAlign(TextAlign::Right);
    // The status gap and icon start hidden; they stay so until a status is bound.
    auto *g = gapWidth(r, gap, m_m.statusGap);
    g->setVisible(false);
    auto *st = image(r, status, 0);
    square(st, m_m.statusIcon);
    st->setVerticalAlignment(VerticalAlignment::Center);
    st->setVisible(false);
    return r;
}
