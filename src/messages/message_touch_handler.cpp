/*
 * Turns touch events on row items into long presses, and tap events on row parts into signals.
 * Pressing down records the position and id and starts a single-shot timer. Moving more than 20 px
 * before the timer fires cancels the press. When the timer fires it emits the long press and
 * blocks taps. Each tap slot checks that block first, then finds the container that owns the
 * TapHandler. In selection mode the tap toggles selection; otherwise the slot reads row properties
 * from the control and emits a signal.
 */
#include "messages/message_touch_handler.h"

#include <QTimer>

#include <bb/cascades/label.h>

#include <cmath>

#include "messages/message_item_provider.h"
#include "messages/message_row_view.h"
#include "ui_kit/message_row_values.h"

using namespace bb::cascades;

MessageTouchHandler::MessageTouchHandler(MessageItemProvider *provider) : QObject(provider), m_provider(provider) {
    m_monotonic.start();
    // Never 0, so that "suppressed until" values are always positive.
    m_clock = [this] { return m_monotonic.elapsed() + 1; };
    // The timer is single-shot and owned by this object, so one press yields at most one timeout.
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    connect(m_longPressTimer, &QTimer::timeout, this, &MessageTouchHandler::onLongPressTimeout);
}

bool MessageTouchHandler::longPressPending() const { return m_longPressTimer && m_longPressTimer->isActive(); }

// A value of 0 means no block was ever set. The comparison is strict: with the block set to 1600,
// a tap at 1599 is dropped and one at 1600 passes.
bool MessageTouchHandler::tapsSuppressed() const { return m_tapsSuppressedUntil >= 1 && now() < m_tapsSuppressedUntil; }

// This only extends the block. A long press at 1000 blocks until 1800; a release at 1100 would
// give 1700, so 1800 stays.
void MessageTouchHandler::raiseSuppression(qint64 until) {
    if (until > m_tapsSuppressedUntil) m_tapsSuppressedUntil = until;
}

// Returns the TapHandler's parent, or null when the sender is not a TapHandler or its parent is
// not a Container.
Container *MessageTouchHandler::tappedContainer(QObject *sender) const {
    auto *handler = qobject_cast<TapHandler *>(sender);
    return handler ? qobject_cast<Container *>(handler->parent()) : nullptr;
}

// In selection mode this returns true even when the id is below 1, so the tap is consumed without
// toggling anything.
bool MessageTouchHandler::selectionFirst(QObject *control) {
    if (!m_provider->selectionMode()) return false;
    const qint64 id = row_message_id(control);
    if (id >= 1) emit messageSelectionToggleRequested(id);
    return true;
}

void MessageTouchHandler::onMessageItemTouch(TouchEvent *event) {
    // Capturing-phase deliveries are skipped, so each touch is handled only in its later phases.
    if (!event || event->propagationPhase() == PropagationPhase::Capturing) return;
    QObject *item = sender();
    const qint64 id = row_message_id(item);
    if (id < 1) return;
    const float x = event->windowX(), y = event->windowY();
    // A down event starts a fresh press and overwrites any earlier one.
    if (event->isDown()) {
        m_pressX = x;
        m_pressY = y;
        m_pressMessageId = id;
        m_longPressFired = false;
        m_pressActive = true;
        m_longPressTimer->start(kLongPressMs);
        return;
    }
    // Events from another row, or arriving after a cancelled press, are ignored.
    if (!m_pressActive || id != m_pressMessageId) return;
    if (event->isMove()) {
        // Either axis can cancel the press: pressing at (100,100) and moving to (115,125) exceeds
        // 20 px on y. Once the long press has fired, movement no longer cancels it.
        if (!m_longPressFired && (std::fabs(x - m_pressX) > 20 || std::fabs(y - m_pressY) > 20)) {
            m_pressActive = false;
            m_longPressTimer->stop();
        }
        return;
    }
    if (event->isUp() || event->isCancel()) {
        m_pressActive = false;
        m_longPressTimer->stop();
        // The taps this touch produces on release belong to the long press.
        if (m_longPressFired) raiseSuppression(now() + 600);
    }
}

void MessageTouchHandler::onLongPressTimeout() {
    // Ignores a timeout that arrives after the press was cancelled or has already fired.
    if (!m_pressActive || m_longPressFired || m_pressMessageId < 1) return;
    m_longPressFired = true;
    m_tapsSuppressedUntil = now() + 800;
    emit messageLongPressed(m_pressMessageId);
}

void MessageTouchHandler::onBubbleTapped(TapEvent *event) {
    if (tapsSuppressed()) return;
    Container *bubble = tappedContainer(sender());
    if (!bubble) return;
    const qint64 id = row_message_id(bubble);
    if (id < 1) return;
    if (selectionFirst(bubble)) return;
    // Bubbles with media, voice or a file leave taps to their parts. In a text with links the
    // label opens a tapped link itself; a tap beside the links opens the menu as on any text.
    if (row_has_media(bubble) || row_has_voice(bubble) || row_has_file(bubble)) return;
    // When no link lies under the tap, the code falls through and opens the menu.
    if (row_has_links(bubble) && onLinkOfText(bubble, event)) return;
    emit messageMenuRequested(id);
}

bool MessageTouchHandler::onLinkOfText(Container *bubble, TapEvent *event) const {
    auto *text = bubble->findChild<Label *>(QStringLiteral("msg_text"));
    if (!event || !text || !text->isVisible() || !text->window()) return false;
    // Maps the window origin into label coordinates and adds the tap's window point. With the
    // label at window position (50,200), the origin maps to (-50,-200), so a tap at (70,230) lands
    // at (20,30).
    const QPointF local =
        QPointF(text->mapFrom(text->window(), QPoint(0, 0))) + QPointF(event->windowX(), event->windowY());
    return !text->linkAt(local).isEmpty();
}

void MessageTouchHandler::onMenuZoneTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    auto *handler = qobject_cast<TapHandler *>(sender());
    // Unlike the other tap slots, this one accepts a parent of any control type, not only a
    // Container.
    QObject *control = handler ? handler->parent() : nullptr;
    if (!control) return;
    const qint64 id = row_message_id(control);
    if (id < 1) return;
    if (selectionFirst(control)) return;
    emit messageMenuRequested(id);
}

void MessageTouchHandler::onReplyPreviewTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *box = tappedContainer(sender());
    if (!box || row_message_id(box) < 1) return;
    if (selectionFirst(box)) return;
    const qint64 target = row_reply_to_message_id(box);
    if (target < 1) return;
    // Taps are blocked for 600 ms after the jump is requested.
    raiseSuppression(now() + 600);
    emit replyPreviewTapped(target);
}

void MessageTouchHandler::onAvatarTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *avatar = tappedContainer(sender());
    if (!avatar || selectionFirst(avatar)) return;
    const qint64 user = row_sender_user_id(avatar);
    if (user < 1) return;
    emit senderAvatarTapped(user, row_sender_name(avatar), row_sender_avatar_path(avatar),
                            row_sender_photo_small_id(avatar));
}

void MessageTouchHandler::onMediaBoxTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *box = tappedContainer(sender());
    if (!box || selectionFirst(box)) return;
    const qint64 fileId = row_media_file_id(box);
    if (fileId < 1) return;
    const QString type = row_media_type(box);
    const QString path = row_media_path(box);
    const int w = row_media_w(box);
    const int h = row_media_h(box);
    // Video messages also pass the box and the message id. Every type other than the two video
    // kinds, photos included, goes to mediaTapped.
    if (type == QLatin1String("video_note"))
        emit videoNoteTapped(box, path, fileId, row_message_id(box));
    else if (type == QLatin1String("video"))
        emit videoTapped(path, fileId, w, h);
    else
        emit mediaTapped(path, fileId, w, h);
}

void MessageTouchHandler::onVoiceRowTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *row = tappedContainer(sender());
    if (!row || selectionFirst(row)) return;
    const qint64 fileId = row_media_file_id(row);
    if (fileId >= 1) emit voiceTapped(row_media_path(row), fileId);
}

void MessageTouchHandler::onFileIconBoxTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *box = tappedContainer(sender());
    if (!box || selectionFirst(box)) return;
    const qint64 fileId = row_media_file_id(box);
    if (fileId >= 1) emit fileIconTapped(row_media_path(box), fileId, row_media_name(box));
}

void MessageTouchHandler::onFileRowTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    Container *column = tappedContainer(sender());
    if (!column || selectionFirst(column)) return;
    const qint64 fileId = row_media_file_id(column);
    if (fileId >= 1) emit fileTapped(row_media_path(column), fileId, row_media_name(column));
}

// This slot has no selection check, and it reads the id from the handler itself rather than from
// its container.
void MessageTouchHandler::onCommentsRowTapped(TapEvent *) {
    if (tapsSuppressed()) return;
    auto *handler = qobject_cast<TapHandler *>(sender());
    if (!handler) return;
    const qint64 id = row_message_id(handler);
    if (id >= 1) emit commentsTapped(id);
}

// No block or selection check applies here. Surrounding whitespace is trimmed, and a blank link is
// dropped.
void MessageTouchHandler::onMessageLinkActivated(const QString &link) {
    const QString trimmed = link.trimmed();
    if (!trimmed.isEmpty()) emit webLinkActivated(trimmed);
}
