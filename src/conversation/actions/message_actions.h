#pragma once
// What the user does with messages of the open chat: the message menu (its entries follow the
// backend's per-message properties, asked for with "props" and kept per chat), selection mode
// with its bar, and the forward and delete flows with their dialogs.
//
// Each dialog carries the values its finished handler needs as properties, the chat it was
// built for among them: a pick made after another chat was opened does nothing. One dialog
// per purpose; a new one cancels the old; a dialog's finished report is acted on once.
//
// The conversation part owns it and answers its Host (the composer, reactions and save-as
// live in other parts); the chat page gives it the selection bar's controls.
#include "conversation/actions/message_properties.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariantMap>

namespace bb::cascades {
class Container;
class Label;
class ListView;
class TapEvent;
class TapHandler;
}  // namespace bb::cascades
namespace bb::system {
class SystemDialog;
class SystemListDialog;
}  // namespace bb::system

class MessageActions : public QObject {
    Q_OBJECT
public:
    struct ChatChoice {
        qint64 id = 0;
        QString title;
    };

    class Host {
    public:
        virtual SendResult sendLine(const QString &line) = 0;
        virtual void appendLog(const QString &text) = 0;
        virtual void showToast(const QString &text) = 0;
        // The loaded row of a message of the open chat; an empty map when it is not loaded.
        virtual QVariantMap messageRow(qint64 messageId) const = 0;
        // Writes a changed row back in place (the list draws it again).
        virtual void writeMessageRow(qint64 messageId, const QVariantMap &row) = 0;
        // The open chat takes reactions (no settings known yet, all allowed, or some allowed).
        virtual bool reactionsOpenInCurrentChat() const = 0;
        // The chat list's chats, in its order: the forward targets.
        virtual QList<ChatChoice> forwardChoices() const = 0;
        // The open chat's title as the header shows it.
        virtual QString chatTitleText() const = 0;
        // The composer replies to the message (and takes the focus) / edits it.
        virtual void replyToMessage(qint64 messageId) = 0;
        virtual void editMessage(qint64 messageId) = 0;
        virtual void showReactionsDialog(qint64 messageId) = 0;
        virtual void saveMessageAs(qint64 messageId) = 0;
        // Selection mode begins: the reply and edit bars close, the composer's icon follows.
        virtual void selectionModeEntered() = 0;

    protected:
        ~Host() = default;
    };

    // The chat page's controls this part drives; missing ones are skipped.
    struct SelectionBarControls {
        QPointer<bb::cascades::Container> chatHeaderBar;
        QPointer<bb::cascades::Container> selectionBar;
        QPointer<bb::cascades::TapHandler> cancelTap;
        QPointer<bb::cascades::Label> countLabel;
        QPointer<bb::cascades::Container> replyButton;
        QPointer<bb::cascades::Container> deleteButton;
        QPointer<bb::cascades::Container> forwardButton;
        QPointer<bb::cascades::ListView> messagesList;
    };

    // The wait for a menu's properties before the row-based menu opens instead.
    static constexpr int kPendingMenuTimeoutMs = 350;

    MessageActions(Host &host, const OpenChat &openChat, QObject *parent = nullptr);
    ~MessageActions() override;

    // Connects the bar's buttons (and names them for the probe).
    void attachSelectionBar(const SelectionBarControls &controls);
    // "message_properties", "message_properties_error", "delete_error" and the forward's
    // "td_error"; a lost login resets.
    void registerEventHandlers(PartContext &context);

    // Resets: a chat was opened or left / its history was cleared / the login was lost.
    void resetForChatChange();
    void resetForHistoryClear();
    void resetForLoginLost();
    // Rows went ("messages_deleted"): they leave the selection.
    void messageRowsRemoved(const QSet<qint64> &ids);

    // Properties.
    void requestMessageProperties(qint64 messageId);
    bool ensureMessagePropertiesForIds(const QList<qint64> &ids);
    MessageProperties messagePropertiesForId(qint64 messageId) const;

    // The menu.
    void showMessageMenu(qint64 messageId);
    void showMessageMenuHeuristic(qint64 messageId);

    // Selection.
    void setSelectionMode(bool on);
    bool selectionMode() const { return selectionModeActive; }
    const QSet<qint64> &selectedMessageIds() const { return m_selectedMessageIds; }
    void toggleMessageSelection(qint64 messageId);
    void updateSelectionHeaderActions();

    // Forward and delete.
    void showForwardDialog(const QList<qint64> &ids, bool exitSelection);
    void showForwardDialogHeuristic(const QList<qint64> &ids, bool exitSelection);
    void showDeleteDialog(const QList<qint64> &ids, bool exitSelection);

    // Event handlings, also for tests.
    void handleMessageProperties(const QVariantMap &event);
    void handleMessagePropertiesError(const QVariantMap &event);
    void handleDeleteError(const QVariantMap &event);
    // A "td_error" whose request was a forward; others are the controller's alone.
    void handleTdError(const QVariantMap &event);

    // -- State (names as the conversation's other parts know them).
    QHash<qint64, MessageProperties> messagePropertiesCache;
    QSet<qint64> propertiesRequestedIds;
    // Messages whose properties the backend refused while this chat is open: asked for again
    // only when the user acts on them, never by a refresh of the selection bar.
    QSet<qint64> propertiesFailedIds;
    qint64 pendingMenuMessageId = 0;
    qint64 pendingReplyMessageId = 0;
    QList<qint64> pendingForwardIds;
    bool pendingForwardExitSelection = false;
    QList<qint64> pendingDeleteIds;
    bool pendingDeleteExitSelection = false;
    QTimer pendingMenuTimer;

    bool selectionModeActive = false;
    bool selectionCanForward = false;
    bool selectionCanDelete = false;
    bool selectionPropertiesMissing = false;

    QPointer<bb::system::SystemListDialog> messageMenuDialog;
    QPointer<bb::system::SystemListDialog> forwardDialog;
    QPointer<bb::system::SystemDialog> deleteDialog;

public slots:
    void onMessageMenuRequested(qint64 messageId);
    void onMessageLongPressed(qint64 messageId);
    void onMessageSelectionToggleRequested(qint64 messageId);
    void onPendingMenuTimeout();
    void onMessageMenuDialogFinished(bb::system::SystemUiResult::Type result);
    void onForwardDialogFinished(bb::system::SystemUiResult::Type result);
    void onDeleteDialogFinished(bb::system::SystemUiResult::Type result);
    void onSelectionCancelTapped(bb::cascades::TapEvent *event);
    void onSelectionReplyTapped(bb::cascades::TapEvent *event);
    void onSelectionForwardTapped(bb::cascades::TapEvent *event);
    void onSelectionDeleteTapped(bb::cascades::TapEvent *event);

private:
    enum class Asked { ByUser, Automatically };
    void requestProperties(qint64 messageId, Asked asked);
    bool ensureProperties(const QList<qint64> &ids, Asked asked);
    const MessageProperties *cachedProperties(qint64 messageId) const;
    void clearPendingRequests();
    void clearPropertiesState();
    void openMenu(qint64 messageId, bool heuristic);
    void runMenuAction(const QString &action, qint64 chatId, qint64 messageId);
    void copyMessageText(qint64 messageId);
    void replyFromSelection(qint64 messageId);
    void applySelectionMode(bool on);
    void toggleOne(qint64 messageId);
    void updateSelectionCountLabel();
    QList<qint64> sortedSelection() const;
    // The dialog that reported, once: null for a second report or another sender.
    template <typename Dialog>
    Dialog *takeFinishedDialog(QPointer<Dialog> &member);
    bool chatStillOpen(qint64 chatId) const { return chatId != 0 && chatId == m_openChat.currentChatId; }

    Host &m_host;
    const OpenChat &m_openChat;
    SelectionBarControls m_bar;
    QSet<qint64> m_selectedMessageIds;
};
