#pragma once
// Reacting to a message: the picker dialog of the open chat's allowed reactions ("Reactions…"
// in the message menu), the "react" command for the picked emoji, the row's reaction chips
// changed at once before the backend answers, and the answers "reaction_ok" and
// "reaction_error". A refused reaction puts the row's entry back as it was before the pick.
//
// The dialog carries what its end needs as properties (react_chat_id, react_message_id,
// react_emojis, react_handled); both of its finished notifications are connected and the
// first one acts, the second only logs.
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <bb/system/SystemUiResult>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

class MessageHistory;

namespace bb::system {
class SystemListDialog;
}

class ReactionPicker : public QObject {
    Q_OBJECT
public:
    // openChat and history: the conversation's open chat and its loaded rows, whose chips the
    // picks change.
    ReactionPicker(PartContext &context, const OpenChat &openChat, MessageHistory &history, QObject *parent = nullptr);
    ~ReactionPicker() override;

    void registerEventHandlers();

    QStringList chatAvailableReactionEmojis(qint64 chatId, bool *known, bool *allowsAll) const;
    bool messageHasChosenReaction(qint64 messageId, const QString &emoji) const;
    void applyOptimisticReactionToMessage(qint64 messageId, const QString &emoji, bool add);

    // Opens the picker for a message of the open chat (the message menu's "Reactions…").
    void showReactionsDialog(qint64 messageId);
    void handleReactionsDialogFinishedCommon(bb::system::SystemListDialog *dialog, int value, const char *which);

    // Another chat was opened or the chat was left: the open picker and the picks still
    // waiting for their answer belong to the old chat.
    void resetForChat();

    void handleReactionOk(const QVariantMap &event);
    void handleReactionError(const QVariantMap &event);

    QPointer<bb::system::SystemListDialog> reactionsDialog;

public slots:
    void onReactionsDialogFinished(bb::system::SystemUiResult::Type value);
    void onReactionsDialogFinishedInt(int value);

private:
    // A pick sent and not answered yet, with the row's list from before it.
    struct PendingPick {
        qint64 chatId = 0;
        qint64 messageId = 0;
        QString emoji;
        QString mode;
        QVariantList before;
    };
    bool takePendingPick(const QVariantMap &event, PendingPick *out);
    qint64 currentChatId() const { return m_openChat.currentChatId; }
    bool selectionMode() const;

    PartContext &m_context;
    const OpenChat &m_openChat;
    MessageHistory &m_history;
    QList<PendingPick> m_pendingPicks;
};
