// The chat list's part of the controller: the model operations other screens call, and the
// handlers of the chat events the dispatcher hands over. Row changes go through ChatListModel;
// what concerns the open chat, toasts and commands happens here.
#include "controller.h"

#include "chats/chat_list_model.h"
#include "chats/chat_row.h"
#include "ui_main/value_maps.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

namespace {

// Key of the chat id in every event map these handlers read, built once and shared by all of them.
const QString kChatId = QStringLiteral("chat_id");

}  // namespace

// These four forward to the matching free functions of the chat row helpers, so other screens get
// the row order rules from the controller.
bool DuVezudOzoda::chatRowPrecedes(const QVariantMap &a, const QVariantMap &b) { return chat_row_precedes(a, b); }
qint64 DuVezudOzoda::chatRowOrder(const QVariantMap &row) { return chat_row_order(row); }
qint64 DuVezudOzoda::chatRowLastDate(const QVariantMap &row) { return chat_row_last_date(row); }
qint64 DuVezudOzoda::chatRowId(const QVariantMap &row) { return chat_row_id(row); }

// -1 while no chat list model exists, the same answer as for a chat without a row.
int DuVezudOzoda::findChatIndexById(qint64 chatId) const { return chatList ? chatList->findChatIndexById(chatId) : -1; }

// Like the forwarders below, a no-op while no chat list model exists; the model merges the row key
// by key.
void DuVezudOzoda::upsertChatRow(const QVariantMap &row) {
    if (chatList) chatList->upsertChatRow(row);
}

void DuVezudOzoda::removeChatById(qint64 chatId) {
    if (chatList) chatList->removeChatById(chatId);
}

void DuVezudOzoda::sortChatsModelByOrder() {
    if (chatList) chatList->sortChatsModelByOrder();
}

// False while no chat list model exists, so an avatar file is then treated as unused.
bool DuVezudOzoda::isAvatarFileIdUsed(qint64 fileId) const { return chatList && chatList->isAvatarFileIdUsed(fileId); }

void DuVezudOzoda::onChatsAtBeginningChanged(bool atBeginning) {
    if (chatList) chatList->setAtBeginning(atBeginning);
}

// The same command handleChatJoined sends to load the list again.
void DuVezudOzoda::onLoadChats() {
    appendLog(QStringLiteral("ui: load chats\n"));
    sendLine(QStringLiteral("chats 60"));
}

// After a logout the next account must not see this one's chats, read marks or chat details.
void DuVezudOzoda::forgetAccountChats() {
    // Rows and the model's side tables go first, then the controller's own per-chat caches.
    if (chatList) chatList->clearAll();
    chatIndexCache.clear();
    chatInfoMap.clear();
}

void DuVezudOzoda::registerChatListEventHandlers() {
    // Binds a member handler to an event type; events whose handling needs an extra argument or
    // touches only the rows get their own lambdas below.
    auto on = [this](const char *type, void (DuVezudOzoda::*handler)(const QVariantMap &)) {
        registerEventHandler(QString::fromLatin1(type),
                             [this, handler](const QVariantMap &event) { (this->*handler)(event); });
    };
    on("chats_begin", &DuVezudOzoda::handleChatsBegin);
    on("chat", &DuVezudOzoda::handleChat);
    on("chats_end", &DuVezudOzoda::handleChatsEnd);
    on("chat_title", &DuVezudOzoda::handleChatTitle);
    // These three change only rows, so they go straight to the model with nothing for the screens.
    registerEventHandler(QStringLiteral("chat_last_message"), [this](const QVariantMap &event) {
        if (chatList) chatList->applyChatLastMessage(event);
    });
    registerEventHandler(QStringLiteral("chat_position"), [this](const QVariantMap &event) {
        if (chatList) chatList->applyChatPosition(event);
    });
    registerEventHandler(QStringLiteral("chat_unread"), [this](const QVariantMap &event) {
        if (chatList) chatList->applyChatUnread(event);
    });
    on("chat_read_outbox", &DuVezudOzoda::handleChatReadOutbox);
    on("chat_notify", &DuVezudOzoda::handleChatNotify);
    on("chat_info", &DuVezudOzoda::handleChatInfo);
    on("chat_info_error", &DuVezudOzoda::handleChatInfoError);
    on("chat_online_count", &DuVezudOzoda::handleChatOnlineCount);
    on("chat_mute_toggled", &DuVezudOzoda::handleChatMuteToggled);
    on("history_cleared", &DuVezudOzoda::handleHistoryCleared);
    // Leaving and deletion differ only in the toast; both drop the row and close the chat if it is
    // open.
    registerEventHandler(QStringLiteral("chat_left"),
                         [this](const QVariantMap &event) { handleChatGone(event, QStringLiteral("Left")); });
    registerEventHandler(QStringLiteral("chat_deleted"),
                         [this](const QVariantMap &event) { handleChatGone(event, QStringLiteral("Deleted")); });
    on("chat_joined", &DuVezudOzoda::handleChatJoined);
    on("action_error", &DuVezudOzoda::handleActionError);
    // The chat row side of a new message; the message list has its own handler.
    registerEventHandler(QStringLiteral("message_new"), [this](const QVariantMap &event) {
        if (chatList) chatList->applyMessageNew(event);
    });
}

// The model empties its rows and keeps them aside, so a failed load can put them back.
void DuVezudOzoda::handleChatsBegin(const QVariantMap &) {
    if (chatList) chatList->beginBulkLoad();
    appendLog(QStringLiteral("[event] chats_begin\n"));
}

void DuVezudOzoda::handleChat(const QVariantMap &event) {
    if (!chatList) return;
    // A chatId of 0 in the effect means the model ignored the event, so nothing below runs.
    const ChatListModel::ChatEventEffect effect = chatList->applyChat(event);
    if (effect.chatId == 0) return;
    // The open chat's message list reads the outgoing read mark from this property, so it follows
    // a mark carried by a full chat event.
    if (effect.readMarkWritten && effect.chatId == openChatId && messagesList)
        messagesList->setProperty("chat_last_read_outbox_message_id", effect.readMark);
    // Avatar files are not fetched yet; a picture already on disk is shown at once.
    if (effect.photoSmallId >= 1 && avatarPathCache.contains(effect.photoSmallId))
        setAvatarPathForFile(effect.photoSmallId, avatarPathCache.value(effect.photoSmallId));
}

// Logged before the model sorts, so the log shows the end even if sorting takes long.
void DuVezudOzoda::handleChatsEnd(const QVariantMap &) {
    appendLog(QStringLiteral("[event] chats_end\n"));
    if (chatList) chatList->endBulkLoad();
}

void DuVezudOzoda::handleChatTitle(const QVariantMap &event) {
    if (chatList) chatList->applyChatTitle(event);
}

void DuVezudOzoda::handleChatReadOutbox(const QVariantMap &event) {
    if (!chatList) return;
    // -1 means ignored: chat id 0 or a chat without a row.
    const qint64 oldMark = chatList->applyChatReadOutbox(event);
    if (oldMark < 0) return;
    // The model returns only the old mark, so the chat id and new mark are read again from the
    // event.
    const qint64 chatId = eventInt64(event, kChatId);
    const qint64 mark = eventInt64(event, rowkey::lastReadOutboxMessageId);
    if (chatId != openChatId || !messagesList) return;
    messagesList->setProperty("chat_last_read_outbox_message_id", mark);
    auto *messages = qobject_cast<bb::cascades::ArrayDataModel *>(messagesList->dataModel());
    if (!messages) return;
    // Redraw the outgoing rows whose read state changed: all of them after a lowered mark.
    for (int i = 0; i < messages->size(); ++i) {
        const QVariantMap row = messages->value(i).toMap();
        if (!rowBool(row, rowkey::outgoing)) continue;
        const qint64 id = rowInt(row, rowkey::id);
        if (id < 1) continue;
        // Replacing a row with itself makes the list redraw it. Example: old mark 10, new mark 15
        // redraws outgoing ids 11 to 15; new mark 8 redraws every outgoing row.
        if (mark < oldMark || (oldMark < id && id <= mark)) messages->replace(i, QVariant(row));
    }
}

void DuVezudOzoda::handleChatNotify(const QVariantMap &event) {
    if (chatList) chatList->applyChatNotify(event);
}

// Merges into the chat's stored info: only keys the event carries overwrite, so a partial event
// keeps earlier fields.
void DuVezudOzoda::handleChatInfo(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    QVariantMap info = tableMap(chatInfoMap, chatId);
    // Text fields go through eventText; the values in the next list are stored as the event gives
    // them.
    for (const char *key : {"about", "username", "link", "phone"}) {
        const QString name = QString::fromLatin1(key);
        if (event.contains(name)) info.insert(name, eventText(event, name));
    }
    for (const char *key : {"member_count", "linked_chat_id", "is_member", "can_send", "available_reactions"}) {
        const QString name = QString::fromLatin1(key);
        if (event.contains(name)) info.insert(name, event.value(name));
    }
    // Stored under peer_user_id, the name readers of chatInfoMap look for.
    if (event.contains(QStringLiteral("user_id")))
        info.insert(QStringLiteral("peer_user_id"), event.value(QStringLiteral("user_id")));
    if (event.contains(QStringLiteral("available_reactions_all")))
        info.insert(QStringLiteral("available_reactions_all"),
                    eventBool(event, QStringLiteral("available_reactions_all")));
    chatInfoMap.insert(chatId, info);
}

// An error without a chat id is ignored; without a message the toast shows the event's code.
void DuVezudOzoda::handleChatInfoError(const QVariantMap &event) {
    if (eventInt64(event, kChatId) == 0) return;
    const QString message = eventText(event, QStringLiteral("message"));
    showToast(message.isEmpty() ? QStringLiteral("Chat info failed (%1)").arg(eventInt32(event, QStringLiteral("code")))
                                : message);
}

void DuVezudOzoda::handleChatOnlineCount(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    QVariantMap info = tableMap(chatInfoMap, chatId);
    // Only the count changes; other info of the chat stays.
    info.insert(QStringLiteral("online_count"), eventInt64(event, QStringLiteral("count")));
    chatInfoMap.insert(chatId, info);
}

void DuVezudOzoda::handleChatMuteToggled(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    const bool muted = eventBool(event, rowkey::muted);
    // The toast is shown for any chat; the row is written only for the open chat that has a row.
    showToast(muted ? QStringLiteral("Muted") : QStringLiteral("Unmuted"));
    if (chatId != openChatId || findChatIndexById(chatId) < 0) return;
    // The upsert merges just these keys, so title, order and the rest of the row stay.
    upsertChatRow(
        {{rowkey::id, textInt(chatId)}, {rowkey::mutedKnown, textBool(true)}, {rowkey::muted, textBool(muted)}});
}

void DuVezudOzoda::handleHistoryCleared(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    showToast(QStringLiteral("History cleared"));
    // Only the open chat asks for its history again; other chats only get the toast.
    if (chatId == openChatId) sendLine(QStringLiteral("history %1 30").arg(chatId));
}

void DuVezudOzoda::leaveChatForChatList() {
    // Cleared before the screen switch so later events no longer treat the chat as open.
    openChatId = 0;
    showOnlyScreen(chatListScreen);
}

void DuVezudOzoda::handleChatGone(const QVariantMap &event, const QString &toast) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    // The row is removed even when it is not the open chat.
    showToast(toast);
    removeChatById(chatId);
    if (chatId == openChatId) leaveChatForChatList();
}

void DuVezudOzoda::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = eventInt64(event, kChatId);
    if (chatId == 0) return;
    showToast(QStringLiteral("Joined"));
    QVariantMap info = tableMap(chatInfoMap, chatId);
    // Marked a member at once, before the new chat_info answer, so the open chat can act on it.
    info.insert(QStringLiteral("is_member"), true);
    chatInfoMap.insert(chatId, info);
    // Reloads the list so the joined chat gets its row; the open chat also asks for its info
    // again.
    sendLine(QStringLiteral("chats 60"));
    if (chatId == openChatId) sendLine(QStringLiteral("chat_info %1").arg(chatId));
}

void DuVezudOzoda::handleActionError(const QVariantMap &event) {
    const QString message = eventText(event, QStringLiteral("message"));
    const QString action = eventText(event, QStringLiteral("action"));
    // A message from the event wins, then the action's name, then a generic text.
    if (!message.isEmpty())
        showToast(message);
    else if (!action.isEmpty())
        showToast(QStringLiteral("Action failed: %1").arg(action));
    else
        showToast(QStringLiteral("Action failed"));
}
