#pragma once
// Touches and taps on message rows. A touch held 520 ms without moving more than 20 px away
// is a long press; the taps that the same touch produces on release are then ignored for a
// while. Each part of a row reports its own tap (the innermost handler takes it); in the
// list's selection mode a tap toggles the row's selection instead, except on the comments
// button and on links. Timings run on a monotonic clock, so a change of the wall clock
// never blocks or unblocks taps.
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>

class MessageItemProvider;
class QTimer;

class MessageTouchHandler : public QObject {
    Q_OBJECT
public:
    // `provider` is the parent and tells whether the list is in selection mode.
    explicit MessageTouchHandler(MessageItemProvider *provider);

    // Milliseconds on a monotonic clock, never 0; tests put their own in.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    qint64 tapsSuppressedUntil() const { return m_tapsSuppressedUntil; }
    bool longPressPending() const;
    static constexpr int kLongPressMs = 520;

signals:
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
    // Whether the tap lies on a link of the bubble's text (the label opens it).
    bool onLinkOfText(bb::cascades::Container *bubble, bb::cascades::TapEvent *event) const;
    // Taps: the common start (suppression, sender, parent) and the selection rule.
    bool tapsSuppressed() const;
    bb::cascades::Container *tappedContainer(QObject *sender) const;
    bool selectionFirst(QObject *control);
    void raiseSuppression(qint64 until);
    qint64 now() const { return m_clock(); }

    MessageItemProvider *m_provider;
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
