#pragma once
// Makes the controls of a message row: named containers with their layouts, labels in the
// row's font scale, pictures, fixed sizes, spacers, and the pieces that several parts of the
// row share (a progress bar, the rounded icon box, the time line of a voice or file row).
// It connects the taps it is asked for to the touch handler and the layout handlers to the
// row sizer: the tree names a slot, never the object that receives it.
#include <QRectF>
#include <QString>

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>

#include "messages/message_metrics.h"

class MessageRowSizer;
class MessageTouchHandler;

class MessageControlFactory {
public:
    using TapSlot = void (MessageTouchHandler::*)(bb::cascades::TapEvent *);
    using FrameSlot = void (MessageRowSizer::*)(const QRectF &);

    MessageControlFactory(const MessageMetrics &m, MessageTouchHandler *touch, MessageRowSizer *sizer)
        : m_m(m), m_touch(touch), m_sizer(sizer) {}

    const MessageMetrics &metrics() const { return m_m; }

    template <typename T>
    T *named(bb::cascades::Container *parent, const char *name) const {
        auto *c = new T(parent);
        if (name) c->setObjectName(QString::fromLatin1(name));
        return c;
    }
    bb::cascades::Container *column(bb::cascades::Container *parent, const char *name) const;
    bb::cascades::Container *row(bb::cascades::Container *parent, const char *name) const;
    bb::cascades::Container *absolute(bb::cascades::Container *parent, const char *name) const;
    bb::cascades::Container *dock(bb::cascades::Container *parent, const char *name) const;
    // Plain text at a percentage of the default size, scaled by the row's font scale.
    bb::cascades::Label *label(bb::cascades::Container *parent, const char *name, float fontPercent,
                               unsigned colour = 0) const;
    bb::cascades::ImageView *image(bb::cascades::Container *parent, const char *name, int scaling) const;
    bb::cascades::Container *spacer(bb::cascades::Container *parent, const char *name, float quota) const;
    bb::cascades::Container *gapWidth(bb::cascades::Container *parent, const char *name, float w) const;

    static void fixedWidth(bb::cascades::Control *c, float w);
    static void fixedHeight(bb::cascades::Control *c, float h);
    static void square(bb::cascades::Control *c, float d);
    static void place(bb::cascades::Control *c, float x, float y);
    static void passesTouches(bb::cascades::Control *c);

    bb::cascades::TapHandler *tap(bb::cascades::Control *c, TapSlot slot, const char *name = nullptr) const;
    void layoutHandler(bb::cascades::Control *c, FrameSlot slot) const;
    // Links tapped in the label reach the touch handler.
    void linkTaps(bb::cascades::Label *label) const;

    // A progress bar: a track with a fill (quota 0) and the rest (quota 1).
    bb::cascades::Container *progress(bb::cascades::Container *parent, const char *name, const char *fill,
                                      const char *rest) const;
    // The rounded icon box of voice and file rows: background, icon and spinner.
    bb::cascades::Container *iconBox(bb::cascades::Container *parent, const char *box, const char *bg, const char *icon,
                                     const char *spinner) const;
    // The time line of a bubble: time label, status gap and status icon at its right end. A tap
    // anywhere on the line, its empty left part included, asks for the message's menu.
    bb::cascades::Container *timeRow(bb::cascades::Container *parent, const char *rowName, const char *time,
                                     const char *gap, const char *status) const;

private:
    MessageMetrics m_m;
    MessageTouchHandler *m_touch;
    MessageRowSizer *m_sizer;
};
