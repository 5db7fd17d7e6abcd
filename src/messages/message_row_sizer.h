#pragma once
// Sizes message rows for the list's width and keeps the pictures that depend on a control's
// real size in step with it: the rounded bubble, the width of the reaction row under it, the
// voice and file icon boxes, and the round background and mask of a video message. Its
// slots are the layout handlers of the list, of each row item and of the bubble, voice row
// and file row; the handler that calls a slot names the control.
#include <QObject>
#include <QRectF>

#include <bb/cascades/control.h>

struct MessageItemControls;

class MessageRowSizer : public QObject {
    Q_OBJECT
public:
    MessageRowSizer(float uiScale, bool bubblesEnabled, QObject *parent)
        : QObject(parent), m_uiScale(uiScale), m_bubblesEnabled(bubblesEnabled) {}

    // The row item's own width, kept for the rows laid out before the list knows its width.
    static const char *widthPropertyName() { return "msg_item_w"; }

    // Sizes the bubble, texts and media of one row for the current width.
    void applyWrap(bb::cascades::VisualNode *item);

    float listWidth() const { return m_listWidth; }
    float listHeight() const { return m_listHeight; }

public slots:
    void onListFrameChanged(const QRectF &frame);
    void onItemFrameChanged(const QRectF &frame);
    void onBubbleFrameChanged(const QRectF &frame);
    void onVoiceRowFrameChanged(const QRectF &frame);
    void onFileRowFrameChanged(const QRectF &frame);

private:
    void applyIconBoxFrame(QObject *handlerSender, const QRectF &frame, bool voice);
    void sizeMedia(const MessageItemControls &c, bool videoNote, float w, float h) const;
    void placeDurationBadge(const MessageItemControls &c, float w, float h) const;

    float m_uiScale;
    bool m_bubblesEnabled;
    float m_listWidth = 0;
    float m_listHeight = 0;
};
