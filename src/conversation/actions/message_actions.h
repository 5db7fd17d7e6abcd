#pragma once
// What the user does with messages of the open chat: the message menu (MessageMenu), selection
// mode with its bar (MessageSelection), and the forward and delete flows with their dialogs
// (ForwardDeleteDialogs). This class owns the three and the messages' properties they follow:
// asked for with "props", kept per chat, answered by "message_properties" (or refused by
// "message_properties_error"), and it hands an answer to the flow that waited for it.
//
// Each dialog carries the values its finished handler needs as properties, the chat it was
// built for among them: a pick made after another chat was opened does nothing. One dialog
// per purpose; a new one cancels the old; a dialog's finished report is acted on once.
//
// The conversation part owns it: it hands it the open chat and the history whose rows the
// flows read and mark, and connects the signals for what other parts of the chat page do (the
// composer's reply and edit, the reactions picker, saving a file).
#include "conversation/actions/message_properties.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class ForwardDeleteDialogs;
class MessageHistory;
class MessageMenu;
class MessageSelection;

namespace bb::cascades {
class Container;
class Label;
class ListView;
class TapEvent;
class TapHandler;
}  // namespace bb::cascades

class MessageActions : public QObject {
    Q_OBJECT
public:
    // The chat page's controls the flows drive or read; missing ones are skipped.
    struct SelectionBarControls {
        QPointer<bb::cascades::Container> chatHeaderBar;
        QPointer<bb::cascades::Container> selectionBar;
        QPointer<bb::cascades::TapHandler> cancelTap;
        QPointer<bb::cascades::Label> countLabel;
        QPointer<bb::cascades::Container> replyButton;
        QPointer<bb::cascades::Container> deleteButton;
        QPointer<bb::cascades::Container> forwardButton;
        QPointer<bb::cascades::ListView> messagesList;
        // The header's title, which the delete confirmation names in a private chat.
        QPointer<bb::cascades::Label> chatTitleLabel;
    };

    // The wait for a menu's properties before the row-based menu opens instead.
    static constexpr int kPendingMenuTimeoutMs = 350;

    // Why properties are asked for: a refused message is asked for again only when the user
    // acts on it, so that a backend that always refuses is not asked once per answer.
    enum class Asked { ByUser, Automatically };

    MessageActions(PartContext &context, const OpenChat &openChat, MessageHistory &history, QObject *parent = nullptr);
    ~MessageActions() override;

    // Connects the bar's buttons (and names them for the probe).
    void attachSelectionBar(const SelectionBarControls &controls);
    // "message_properties", "message_properties_error", "delete_error" and the forward's
    // "td_error"; a lost login resets.
    void registerEventHandlers();

    MessageMenu &menu() { return *m_menu; }
    MessageSelection &selection() { return *m_selection; }
    ForwardDeleteDialogs &dialogs() { return *m_dialogs; }

    // Resets: a chat was opened or left / its history was cleared / the login was lost.
    void resetForChatChange();
    void resetForHistoryClear();
    void resetForLoginLost();
    // Rows went ("messages_deleted"): they leave the selection.
    void messageRowsRemoved(const QSet<qint64> &ids);

    // Properties.
    void requestMessageProperties(qint64 messageId) { requestProperties(messageId, Asked::ByUser); }
    void requestProperties(qint64 messageId, Asked asked);
    // True when every id's properties are here; asks for the missing ones.
    bool ensureMessagePropertiesForIds(const QList<qint64> &ids) { return ensureProperties(ids, Asked::ByUser); }
    bool ensureProperties(const QList<qint64> &ids, Asked asked);
    const MessageProperties *cachedProperties(qint64 messageId) const;
    MessageProperties messagePropertiesForId(qint64 messageId) const;
    const QHash<qint64, MessageProperties> &messagePropertiesCache() const { return m_cache; }
    const QSet<qint64> &propertiesRequestedIds() const { return m_requested; }
    // Messages whose properties the backend refused while this chat is open.
    const QSet<qint64> &propertiesFailedIds() const { return m_failed; }

    // The flows, as the chat page and the other parts reach them.
    void showMessageMenu(qint64 messageId);
    void setSelectionMode(bool on);
    bool selectionMode() const;
    const QSet<qint64> &selectedMessageIds() const;
    void toggleMessageSelection(qint64 messageId);
    void showForwardDialog(const QList<qint64> &ids, bool exitSelection);
    void showDeleteDialog(const QList<qint64> &ids, bool exitSelection);

    // Event handlings, also for tests.
    void handleMessageProperties(const QVariantMap &event);
    void handleMessagePropertiesError(const QVariantMap &event);
    void handleDeleteError(const QVariantMap &event);
    // A "td_error" whose request was a forward; others are the controller's alone.
    void handleTdError(const QVariantMap &event);

signals:
    // What other parts of the chat page do for a message: the composer replies to it (and
    // takes the focus) or edits it, the reactions picker opens, the files part saves its file.
    void replyRequested(qint64 messageId);
    void editRequested(qint64 messageId);
    void reactionsRequested(qint64 messageId);
    void saveAsRequested(qint64 messageId);
    // Selection mode begins: the reply and edit bars close, the composer's icon follows.
    void selectionModeEntered();

public slots:
    // The message list's taps.
    void onMessageMenuRequested(qint64 messageId);
    void onMessageLongPressed(qint64 messageId);
    void onMessageSelectionToggleRequested(qint64 messageId);

private:
    void clearPropertiesState();

    PartContext &m_context;
    const OpenChat &m_openChat;
    std::unique_ptr<MessageSelection> m_selection;
    std::unique_ptr<ForwardDeleteDialogs> m_dialogs;
    std::unique_ptr<MessageMenu> m_menu;
    QHash<qint64, MessageProperties> m_cache;
    QSet<qint64> m_requested;
    QSet<qint64> m_failed;
};
