#pragma once
// The one item provider of the chat page's message list. It builds the control tree of a
// message row, binds a MessageRow to it (text, sender, reply preview, bubble, status icon,
// reaction chips, comments button, media box, voice and file rows), sizes it for the list's
// width and turns touches and taps on it into its fourteen signals. It reads the rows and
// the list view's dynamic properties (ui_dark_theme, ui_selection_mode, the read mark, the
// connection state, the download and playback state) and nothing else.
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/listview.h>

#include "messages/message_item_controls.h"
#include "messages/message_row_view.h"

class QTimer;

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

    static const char *widthPropertyName() { return "msg_item_w"; }

    // Sizes the bubble, texts and media of one row for the current width.
    void applyMessageWrap(bb::cascades::VisualNode *item);
    // Whether the message list is in selection mode (its "ui_selection_mode" property).
    bool selectionMode();
    // Forgets the download requests and video-message boxes of the chat shown so far.
    void forgetChatState();

    float listWidth() const { return m_listWidth; }
    float listHeight() const { return m_listHeight; }
    float uiScale() const { return m_uiScale; }
    bool bubblesEnabled() const { return m_bubblesEnabled; }

    // Touch timings run on a monotonic clock (milliseconds); tests put their own in.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    qint64 tapsSuppressedUntil() const { return m_tapsSuppressedUntil; }
    bool longPressPending() const;
    static constexpr int kLongPressMs = 520;

    // Files already asked for by the binding, and the media box showing each video message.
    QSet<qint64> requestedFileIds;
    QHash<qint64, QPointer<bb::cascades::Container>> videoNoteBoxes;

signals:
    void downloadRequested(qint64 file_id);
    void mediaTapped(QString path, qint64 file_id, int w, int h);
    void videoTapped(QString path, qint64 file_id, int w, int h);
    void videoNoteTapped(QObject *media_box, QString path, qint64 file_id, qint64 message_id);
    void voiceTapped(QString path, qint64 file_id);
    void fileIconTapped(QString path, qint64 file_id, QString name);
    void fileTapped(QString path, qint64 file_id, QString name);
    void webLinkActivated(QString url);
    void senderAvatarTapped(qint64 user_id, QString name, QString avatar_path, qint64 photo_file_id);
    void messageMenuRequested(qint64 message_id);
    void messageLongPressed(qint64 message_id);
    void messageSelectionToggleRequested(qint64 message_id);
    void replyPreviewTapped(qint64 reply_to_message_id);
    void commentsTapped(qint64 message_id);

public slots:
    void onMessageListLayoutFrameChanged(const QRectF &frame);
    void onMessageItemLayoutFrameChanged(const QRectF &frame);
    void onMessageBubbleLayoutFrameChanged(const QRectF &frame);
    void onVoiceRowLayoutFrameChanged(const QRectF &frame);
    void onFileRowLayoutFrameChanged(const QRectF &frame);

    void onMessageItemTouch(bb::cascades::TouchEvent *event);
    void onLongPressTimeout();
    void onBubbleTapped(bb::cascades::TapEvent *event);
    void onMenuZoneTapped(bb::cascades::TapEvent *event);
    void onReplyPreviewTapped(bb::cascades::TapEvent *event);
    void onAvatarTapped(bb::cascades::TapEvent *event);
    void onMediaBoxTapped(bb::cascades::TapEvent *event);
    void onVoiceRowTapped(bb::cascades::TapEvent *event);
    void onFileIconBoxTapped(bb::cascades::TapEvent *event);
    void onFileRowTapped(bb::cascades::TapEvent *event);
    void onCommentsRowTapped(bb::cascades::TapEvent *event);
    void onMessageLinkActivated(const QString &link);

private:
    struct BindContext;

    bb::cascades::ListView *resolveListView();
    void buildTree(MessageListItem *item);

    // Binding steps (one file each).
    void bindFrame(const MessageItemControls &c, const BindContext &b);
    void bindReactions(const MessageItemControls &c, const BindContext &b);
    void bindTexts(const MessageItemControls &c, const BindContext &b);
    void bindStatus(const MessageItemControls &c, const BindContext &b);
    void bindMediaBox(const MessageItemControls &c, const BindContext &b);
    void bindVoiceRow(const MessageItemControls &c, const BindContext &b);
    void bindFileRow(const MessageItemControls &c, const BindContext &b);
    void requestFileOnce(qint64 fileId);

    void applyIconBoxFrame(QObject *handlerSender, const QRectF &frame, bool voice);

    // Taps: the common start (suppression, sender, parent) and the selection rule.
    bool tapsSuppressed() const;
    bb::cascades::Container *tappedContainer(QObject *sender) const;
    bool selectionFirst(QObject *control);
    void raiseSuppression(qint64 until);
    qint64 now() const { return m_clock(); }

    QPointer<bb::cascades::ListView> m_listView;
    float m_listWidth = 0;
    float m_listHeight = 0;
    bool m_bubblesEnabled;
    float m_uiScale;
    QTimer *m_longPressTimer = nullptr;
    bool m_pressActive = false;
    qint64 m_pressMessageId = 0;
    float m_pressX = 0;
    float m_pressY = 0;
    bool m_longPressFired = false;
    qint64 m_tapsSuppressedUntil = 0;
    QElapsedTimer m_monotonic;
    Clock m_clock;
};
