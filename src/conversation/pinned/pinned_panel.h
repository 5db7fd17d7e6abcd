#pragma once
// The open chat's pinned messages panel under the chat header: collapsed, one row with the
// current pinned message and an expand button; expanded, the list of every pinned message
// ("pinned_list <chat> 100") below it, taking part of the page's height. Tapping the row or a
// list entry collapses the panel and asks for the jump to the message (jumpRequested). Filled
// only from the backend's pinned events; also shows the outcome of pinning a message
// ("pin_ok", "pin_error").
//
// The chat page builds the controls (ChatScreen); this class fills, sizes and shows them.
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QVariantMap>

namespace bb::cascades {
class ArrayDataModel;
class Container;
class Label;
class ListView;
class TapEvent;
}  // namespace bb::cascades

#include "conversation/pinned/pinned_item_provider.h"

class PinnedPanel : public QObject {
    Q_OBJECT
public:
    struct Controls {
        bb::cascades::Container *panel = nullptr;
        bb::cascades::Label *headerLabel = nullptr;
        bb::cascades::ListView *list = nullptr;  // its data model becomes the pinned model
        float baseHeight = 0;                    // H0: the collapsed height
        float uiScale = 1.0f;
        bb::cascades::Container *divider = nullptr;  // between the header row and the list
    };

    PinnedPanel(PartContext &context, const OpenChat &openChat, const Controls &controls, QObject *parent = nullptr);
    ~PinnedPanel() override;

    void registerEventHandlers();

    // Another chat was opened or the chat was left: hidden, empty, collapsed.
    void resetForChat();
    void updatePinnedPanelLayout();
    void setDarkTheme(bool dark);

    void handlePinnedMessage(const QVariantMap &event);
    void handlePinnedNone(const QVariantMap &event);
    void handlePinnedListBegin(const QVariantMap &event);
    void handlePinnedListItem(const QVariantMap &event);
    void handlePinnedListEnd(const QVariantMap &event);
    void handlePinOk(const QVariantMap &event);
    void handlePinError(const QVariantMap &event);

    bb::cascades::ArrayDataModel *pinnedModel() const { return m_model; }
    PinnedItemProvider *itemProvider() const { return m_provider; }

    qint64 pinnedMessageId = 0;
    bool pinnedExpanded = false;
    float chatScreenHeight = 0;

signals:
    // The message list jumps to a message of the open chat.
    void jumpRequested(qint64 messageId);

public slots:
    void onTogglePinnedExpand(bb::cascades::TapEvent *event = nullptr);
    void onPinnedHeaderTapped(bb::cascades::TapEvent *event = nullptr);
    void onPinnedItemTriggered(const QVariantList &indexPath);
    void onPinnedHeaderLayoutFrameChanged(const QRectF &frame);
    void onChatScreenLayoutFrameChanged(const QRectF &frame);

private:
    bool forOpenChat(const QVariantMap &event) const;
    void requestPinnedList();
    void collapseAndJump(qint64 messageId);
    void setHeaderText(const QString &text);
    qint64 currentChatId() const { return m_openChat.currentChatId; }

    PartContext &m_context;
    const OpenChat &m_openChat;
    Controls m_controls;
    QPointer<bb::cascades::Container> m_panel;
    QPointer<bb::cascades::Label> m_label;
    QPointer<bb::cascades::ListView> m_list;
    QPointer<bb::cascades::ArrayDataModel> m_model;
    QPointer<PinnedItemProvider> m_provider;
};
