#pragma once
// The one item provider of the chat page's message list. It makes the row items and binds a
// MessageRow to one, and it is the face of the rows to the rest of the program: the touch
// handler whose signals tell every tap on a row (touchHandler()), the download requests and
// the registry of video-message boxes. The work itself is done by the
// classes it owns: the tree of a row (MessageItemTree), the binders of the frame, the texts,
// the media box and the voice and file rows, the sizer, and the touch handler. It reads the
// rows and the list view's dynamic properties (ui_dark_theme, ui_selection_mode, the read
// mark, the connection state, the download and playback state) and nothing else.
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariant>

#include <memory>

#include <bb/cascades/container.h>
#include <bb/cascades/listview.h>

#include "messages/message_item_controls.h"
#include "messages/message_row_view.h"
#include "messages/message_touch_handler.h"

class MessageAttachmentBinder;
class MessageFrameBinder;
class MessageMediaBinder;
class MessageRowSizer;
class MessageTextBinder;

class MessageItemProvider : public bb::cascades::ListItemProvider {
    Q_OBJECT
public:
    using ReactionEntry = MessageReactionEntry;
    static bool ReactionEntryLess(const ReactionEntry &a, const ReactionEntry &b) {
        return message_reaction_less(a, b);
    }

    // `list` becomes the provider's parent; its layout frame gives the rows their width.
    MessageItemProvider(bb::cascades::ListView *list, float uiScale, bool bubblesEnabled);
    ~MessageItemProvider() override;

    bb::cascades::VisualNode *createItem(bb::cascades::ListView *list, const QString &type) override;
    void updateItem(bb::cascades::ListView *list, bb::cascades::VisualNode *item, const QString &type,
                    const QVariantList &indexPath, const QVariant &data) override;

    static const char *widthPropertyName();

    // Sizes the bubble, texts and media of one row for the current width.
    void applyMessageWrap(bb::cascades::VisualNode *item);
    // Whether the message list is in selection mode (its "ui_selection_mode" property).
    bool selectionMode();
    // Forgets the download requests and video-message boxes of the chat shown so far.
    void forgetChatState();

    float listWidth() const;
    float listHeight() const;
    float uiScale() const { return m_uiScale; }
    bool bubblesEnabled() const { return m_bubblesEnabled; }

    // Touch timings run on a monotonic clock (milliseconds); tests put their own in.
    using Clock = MessageTouchHandler::Clock;
    void setClock(Clock clock) { m_touch->setClock(std::move(clock)); }
    qint64 tapsSuppressedUntil() const { return m_touch->tapsSuppressedUntil(); }
    bool longPressPending() const { return m_touch->longPressPending(); }
    static constexpr int kLongPressMs = MessageTouchHandler::kLongPressMs;

    // The media box showing each video message, by message id; the video-message playback
    // draws over the box it finds here.
    const QHash<qint64, QPointer<bb::cascades::Container>> &videoNoteBoxes() const { return m_videoNoteBoxes; }
    // The box bound last for the video message, null when none is (an entry whose box is gone
    // is dropped).
    bb::cascades::Container *videoNoteBox(qint64 messageId);

    // The taps on the rows: connect to its signals (mediaTapped, fileTapped,
    // messageMenuRequested, ...) to answer them. It lives as long as the provider.
    MessageTouchHandler *touchHandler() const { return m_touch; }

signals:
    // A row's picture is not on disk: asked for once, and again when its file has gone.
    void downloadRequested(qint64 file_id);

public slots:
    void onMessageListLayoutFrameChanged(const QRectF &frame);
    void onLongPressTimeout();
    void onMessageLinkActivated(const QString &link);

private:
    bb::cascades::ListView *resolveListView();

    QPointer<bb::cascades::ListView> m_listView;
    bool m_bubblesEnabled;
    float m_uiScale;
    MessageTouchHandler *m_touch;
    MessageRowSizer *m_sizer;
    MessageMediaBinder *m_media;
    std::unique_ptr<MessageFrameBinder> m_frame;
    std::unique_ptr<MessageTextBinder> m_text;
    std::unique_ptr<MessageAttachmentBinder> m_attachments;
    QHash<qint64, QPointer<bb::cascades::Container>> m_videoNoteBoxes;
};
