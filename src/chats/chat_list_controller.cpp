// The chat list part: its screen, the chat events' handlers and the avatars of its rows. Row
// changes go through ChatListModel; what concerns the open chat, toasts and commands happens
// here.
#include "chats/chat_list_controller.h"
#include "ui_kit/layout_helpers.h"

#include "chats/chat_item_provider.h"
#include "chats/chat_list_model.h"
#include "chats/chat_load_retry.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/ui_scale.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>

#include <algorithm>

using namespace bb::cascades;
using corvid::EventMember;

namespace {

// The list view's object name, by which tests and the test probe reach it.
const QString kChatsListName = QStringLiteral("chats_list");

}  // namespace

// The screen is built before the part is registered with the look and before any event handler
// exists, so each of them finds the list, the provider and the header in place. The retry timer is
// single-shot and restarted by each failed load, so at most one repeat request waits at a time.
ChatListController::ChatListController(PartContext &host, Look &look) : QObject(nullptr), m_host(host) {
    buildScreen(look);
    look.registerPart(this);
    registerEventHandlers();
    connect(&m_host.files(), &FileTransfers::avatarArrived, this, &ChatListController::setAvatarPathForFile);
    m_loadRetry = new QTimer(this);
    m_loadRetry->setObjectName(QStringLiteral("chat_list_load_retry"));
    m_loadRetry->setSingleShot(true);
    connect(m_loadRetry, &QTimer::timeout, this, &ChatListController::loadChats);
    // After a login reset, nothing of the old session's load state survives: the return anchor is
    // cleared, any waiting retry is stopped with its failure count reset, and the load is marked
    // closed, so a backend restart will not ask again for a list that nobody is waiting for.
    m_host.registerLoginResetHandler([this](bool) {
        m_returnAnchorChatId = 0;
        // The next login asks for its own list.
        stopLoadRetry();
        m_loadOpen = false;
    });
    m_host.registerBackendRestartedHandler([this] { onBackendRestarted(); });
}

ChatListController::~ChatListController() = default;

Container *ChatListController::screen() const { return m_screen; }
ListView *ChatListController::listView() const { return m_list; }
ArrayDataModel *ChatListController::rows() const { return m_rows; }
ChatItemProvider *ChatListController::itemProvider() const { return m_provider; }
ListScrollStateHandler *ChatListController::scrollHandler() const { return m_scrollHandler; }
Container *ChatListController::headerBar() const { return m_headerBar; }
TapHandler *ChatListController::searchTap() const { return m_searchTap; }

// The screen stacks from top to bottom. The header bar is added before the list, so it sits above
// it.
void ChatListController::buildScreen(Look &look) {
    const ScreenMetrics m = screen_metrics(look.uiScale());
    m_screen = new Container();
    m_screen->setObjectName(QStringLiteral("chat_list_screen"));
    auto *layout = new StackLayout();
    layout->setOrientation(LayoutOrientation::TopToBottom);
    m_screen->setLayout(layout);

    m_list = new ListView();
    m_list->setObjectName(kChatsListName);
    m_rows = new ArrayDataModel();
    m_list->setDataModel(m_rows);  // the list view owns its model
    // The provider is given the look's theme before it is attached to the list, so the first rows
    // bound are drawn in the current theme and not in the provider's default dark one.
    m_provider = new ChatItemProvider(m_list, look.uiScale());
    m_provider->setDarkTheme(look.darkTheme());
    m_list->setListItemProvider(m_provider);
    set_quota(m_list, 1);
    m_list->setHorizontalAlignment(HorizontalAlignment::Fill);
    m_list->setVerticalAlignment(VerticalAlignment::Fill);

    // The model works on the same ArrayDataModel the list shows. Its scroll request jumps without
    // animation, and the QPointer check skips it once the list is gone.
    m_model = std::make_unique<ChatListModel>(m_rows);
    connect(m_model.get(), &ChatListModel::scrollToTopRequested, this, [this] {
        if (m_list) m_list->scrollToPosition(ScrollPosition::Beginning, ScrollAnimation::None);
    });
    // The pictures of the rows on screen go out before those of rows further down and of
    // users without a row, after every layout and scroll of the list.
    connect(m_list, &ListView::scrolled, this, &ChatListController::preferShownAvatars);
    // The scroll handler reports whether the list is at its top. The model keeps that flag and
    // uses it when it places a row at index 0, to decide whether to ask for a scroll back to the
    // top.
    m_scrollHandler = new ListScrollStateHandler(m_list);
    connect(m_scrollHandler, &ListScrollStateHandler::atBeginningChanged, this,
            [this](bool atBeginning) { m_model->setAtBeginning(atBeginning); });

    m_headerBar = look.makeHeaderBar();
    m_headerBar->setObjectName(QStringLiteral("chat_list_header"));
    m_headerBar->setLeftPadding(m.chatListBarLeftPadding);
    m_headerBar->add(look.makeMenuButton());
    auto *spacer = new Container(m_headerBar);
    set_quota(spacer, 1);
    // makeIconButton hands its tap handler out through this pointer; it is kept so that
    // searchTap() can expose it.
    TapHandler *searchTap = nullptr;
    Container *search = look.makeIconButton(QStringLiteral("assets/osicons/icon_search.png"), &searchTap);
    search->setObjectName(QStringLiteral("chat_list_search"));
    m_searchTap = searchTap;
    m_headerBar->add(search);

    m_screen->add(m_headerBar);
    m_screen->add(m_list);
}

// The header colour is set on every call. The rows are redrawn only when the provider's theme
// really changes: each row is replaced with itself, which makes the list bind its items again.
// Because these writes do not go through ChatListModel's helpers, the model takes them as outside
// writes and rebuilds its index before its next use.
void ChatListController::applyLook(const Look &look) {
    if (m_headerBar) m_headerBar->setBackground(Color::fromARGB(look.color(ThemeRole::Bar)));
    if (!m_provider || m_provider->darkTheme() == look.darkTheme()) return;
    m_provider->setDarkTheme(look.darkTheme());
    // The rows on screen are drawn again in the new theme.
    for (int i = 0; m_rows && i < m_rows->size(); ++i) m_rows->replace(i, m_rows->value(i));
}

void ChatListController::loadChats() {
    m_host.appendLog(QStringLiteral("ui: load chats"));
    sendLoad();
}

// Both loadChats() and handleChatJoined() end up here. handleChatJoined() calls it directly, so
// that request is not logged as "load chats".
void ChatListController::sendLoad() {
    // Open from the moment it is asked: a line the old backend never read is cut short too.
    m_loadOpen = true;
    m_host.sendLine(corvid::commandLine(corvid::Command::Chats, {60}));
}

// This only acts while a load is open. failBulkLoad() first puts back the rows the list had before
// the cut load, and then the whole list is asked for again.
void ChatListController::onBackendRestarted() {
    if (!m_loadOpen) return;
    m_host.appendLog(QStringLiteral("ui: chat list load cut short by the backend's end, asked again"));
    // The rows the list had before the cut load come back until the new load's rows arrive.
    m_model->failBulkLoad();
    loadChats();
}

// The anchor is cleared first, so every early return leaves 0. The first visible item comes back
// as an index path whose first element is the row index. A path that is empty, not a number or out
// of range also leaves 0.
void ChatListController::noteReturnAnchor() {
    m_returnAnchorChatId = 0;
    if (!m_screen || !m_screen->isVisible() || !m_rows || m_rows->isEmpty() || !m_scrollHandler) return;
    const QVariantList first = m_scrollHandler->firstVisibleItem();
    bool ok = false;
    const int index = first.isEmpty() ? -1 : first.first().toInt(&ok);
    if (ok && index >= 0 && index < m_rows->size())
        m_returnAnchorChatId = rowInt(m_rows->value(index).toMap(), rowkey::id);
}

// The rows are sorted before the anchor is looked up, so its index is its place in the final
// order. The jump happens after the screen is shown and the anchor is then dropped, so it is used
// only once.
void ChatListController::showAfterChat() {
    m_model->sortChatsModelByOrder();
    m_host.showOnlyScreen(m_screen);
    updateScrollRole();
    if (m_returnAnchorChatId != 0 && m_list) {
        const int index = m_model->findChatIndexById(m_returnAnchorChatId);
        if (index >= 0) m_list->scrollToItem(QVariantList{index}, ScrollAnimation::None);
    }
    m_returnAnchorChatId = 0;
}

// Only the visible list takes the main scroll role; a hidden one is set to None.
void ChatListController::updateScrollRole() {
    if (m_list) m_list->setScrollRole(m_screen && m_screen->isVisible() ? ScrollRole::Main : ScrollRole::None);
}

void ChatListController::setReadOutboxMark(qint64 chatId, qint64 mark) { m_model->setReadOutboxMark(chatId, mark); }

// After a logout the next account must not see this one's chats, read marks or chat details.
void ChatListController::forgetAccountChats() { m_model->clearAll(); }

// The visible row indexes are sorted, so pictures are preferred from the top of the screen down.
// Indexes outside the model and rows without a picture id of at least 1 are skipped. The list is
// handed over even when it is empty.
void ChatListController::preferShownAvatars() {
    if (!m_list || !m_rows) return;
    QList<int> shown = m_list->shownRows();
    std::sort(shown.begin(), shown.end());
    QList<qint64> pictures;
    for (int row : qAsConst(shown)) {
        if (row < 0 || row >= m_rows->size()) continue;
        const qint64 fileId = rowInt(m_rows->value(row).toMap(), rowkey::photoSmallId);
        if (fileId >= 1) pictures.append(fileId);
    }
    m_host.files().preferAvatars(pictures);
}

void ChatListController::setAvatarPathForFile(qint64 fileId, const QString &path) {
    if (m_model) m_model->applyAvatarPath(fileId, path);
}

// The member-function pointer is wrapped in a lambda that captures this, so every handler is
// called on this controller.
void ChatListController::on(corvid::Event type, void (ChatListController::*handler)(const QVariantMap &)) {
    m_host.registerEventHandler(type, [this, handler](const QVariantMap &event) { (this->*handler)(event); });
}

void ChatListController::registerEventHandlers() {
    on(corvid::Event::ChatsBegin, &ChatListController::handleChatsBegin);
    on(corvid::Event::Chat, &ChatListController::handleChat);
    on(corvid::Event::ChatsEnd, &ChatListController::handleChatsEnd);
    on(corvid::Event::ChatTitle, &ChatListController::handleChatTitle);
    on(corvid::Event::ChatLastMessage, &ChatListController::handleChatLastMessage);
    on(corvid::Event::ChatPosition, &ChatListController::handleChatPosition);
    on(corvid::Event::ChatUnread, &ChatListController::handleChatUnread);
    on(corvid::Event::ChatReadOutbox, &ChatListController::handleChatReadOutbox);
    on(corvid::Event::ChatNotify, &ChatListController::handleChatNotify);
    on(corvid::Event::ChatInfoError, &ChatListController::handleChatInfoError);
    on(corvid::Event::ChatMuteToggled, &ChatListController::handleChatMuteToggled);
    on(corvid::Event::HistoryCleared, &ChatListController::handleHistoryCleared);
    on(corvid::Event::ChatLeft, &ChatListController::handleChatLeft);
    on(corvid::Event::ChatDeleted, &ChatListController::handleChatDeleted);
    on(corvid::Event::ChatJoined, &ChatListController::handleChatJoined);
    on(corvid::Event::ActionError, &ChatListController::handleActionError);
    // The chat row side of a new message; the message list has its own handler.
    on(corvid::Event::MessageNew, &ChatListController::handleMessageNew);
    // An edit reaches the preview of any chat in the list, whether or not it is open.
    on(corvid::Event::MessageUpdate, &ChatListController::handleMessageUpdate);
}

void ChatListController::handleChatLastMessage(const QVariantMap &event) { m_model->applyChatLastMessage(event); }

void ChatListController::handleChatPosition(const QVariantMap &event) { m_model->applyChatPosition(event); }

void ChatListController::handleChatUnread(const QVariantMap &event) { m_model->applyChatUnread(event); }

void ChatListController::handleMessageNew(const QVariantMap &event) { m_model->applyMessageNew(event); }

void ChatListController::handleMessageUpdate(const QVariantMap &event) {
    // An edit to an empty text is not applied, as the message list does not apply it either.
    const QString text = corvid::eventText(event, EventMember::Text);
    if (text.isEmpty()) return;
    m_model->applyMessageTextEdited(corvid::eventInt64(event, EventMember::ChatId),
                                    corvid::eventInt64(event, EventMember::Id), text);
}

void ChatListController::handleChatLeft(const QVariantMap &event) { handleChatGone(event, QStringLiteral("Left")); }

void ChatListController::handleChatDeleted(const QVariantMap &event) {
    handleChatGone(event, QStringLiteral("Deleted"));
}

// Only the timer is stopped here; the failure count is kept until a load ends well or the retry is
// stopped.
void ChatListController::handleChatsBegin(const QVariantMap &) {
    // A load runs now, whoever asked for it: no retry on top of it.
    if (m_loadRetry) m_loadRetry->stop();
    m_loadOpen = true;
    m_model->beginBulkLoad();
    m_host.appendLog(QStringLiteral("[event] chats_begin"));
}

// An effect whose chat id is 0 means the event had no id and no row was touched. An empty path
// from wantAvatar means the picture is not here yet. It arrives later through the avatarArrived
// connection made in the constructor.
void ChatListController::handleChat(const QVariantMap &event) {
    const ChatListModel::ChatEventEffect effect = m_model->applyChat(event);
    if (effect.chatId == 0) return;
    // A picture already here (made this run or on an earlier one) shows at once; any other is
    // fetched once.
    if (effect.photoSmallId < 1) return;
    const QString avatar = m_host.files().wantAvatar(effect.photoSmallId);
    if (!avatar.isEmpty()) setAvatarPathForFile(effect.photoSmallId, avatar);
}

// The load is closed whether it ended well or not. A "chats_end" that carries a Code is a failure.
// Only a good end sorts the rows and resets the failure count.
void ChatListController::handleChatsEnd(const QVariantMap &event) {
    m_loadOpen = false;
    if (corvid::eventHas(event, EventMember::Code)) {
        handleFailedLoad(event);
        return;
    }
    m_host.appendLog(QStringLiteral("[event] chats_end"));
    m_model->endBulkLoad();
    m_loadFailures = 0;
}

// Each failure in a row raises the count that sets the wait. The toast starts only at
// kChatListFailuresToTell failures, shows the message (or the code when the message is empty) and
// gives the wait in whole seconds by integer division: 2500 ms reads as "2 s". The rows from
// before the load come back at once.
void ChatListController::handleFailedLoad(const QVariantMap &event) {
    const QString message = corvid::eventText(event, EventMember::Message);
    const int code = corvid::eventInt32(event, EventMember::Code);
    m_model->failBulkLoad();
    ++m_loadFailures;
    const int delayMs = chatListRetryDelayMs(m_loadFailures);
    m_host.appendLog(
        QStringLiteral("[event] chats_end failed code=%1 message=%2 retry_ms=%3").arg(code).arg(message).arg(delayMs));
    if (m_loadFailures >= kChatListFailuresToTell)
        m_host.showToast(QStringLiteral("Chats could not be loaded (%1). Trying again in %2 s")
                             .arg(message.isEmpty() ? QString::number(code) : message)
                             .arg(delayMs / 1000));
    if (m_loadRetry) m_loadRetry->start(delayMs);
}

// This stops any waiting retry and resets the failure count, so the next failure starts again from
// the first delay.
void ChatListController::stopLoadRetry() {
    if (m_loadRetry) m_loadRetry->stop();
    m_loadFailures = 0;
}

void ChatListController::handleChatTitle(const QVariantMap &event) { m_model->applyChatTitle(event); }

// The open chat's message list follows in the conversation part.
void ChatListController::handleChatReadOutbox(const QVariantMap &event) { m_model->applyChatReadOutbox(event); }

void ChatListController::handleChatNotify(const QVariantMap &event) { m_model->applyChatNotify(event); }

// An error without a chat id gets no toast. Without a message the toast shows the code instead.
void ChatListController::handleChatInfoError(const QVariantMap &event) {
    if (corvid::eventInt64(event, EventMember::ChatId) == 0) return;
    const QString message = corvid::eventText(event, EventMember::Message);
    m_host.showToast(message.isEmpty()
                         ? QStringLiteral("Chat info failed (%1)").arg(corvid::eventInt32(event, EventMember::Code))
                         : message);
}

// The toast is shown for any chat id. The row's mute flags are written here only for the open
// chat, and only when it has a row in the list. mutedKnown is set together with muted, so the row
// counts the state as known.
void ChatListController::handleChatMuteToggled(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    const bool muted = corvid::eventBool(event, EventMember::Muted);
    m_host.showToast(muted ? QStringLiteral("Muted") : QStringLiteral("Unmuted"));
    if (chatId != m_host.openChat().currentChatId || m_model->findChatIndexById(chatId) < 0) return;
    m_model->upsertChatRow(
        {{rowkey::id, textInt(chatId)}, {rowkey::mutedKnown, textBool(true)}, {rowkey::muted, textBool(muted)}});
}

void ChatListController::handleHistoryCleared(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    m_host.showToast(QStringLiteral("History cleared"));
}

// The toast comes first, then the row is removed. removeChatById also drops a parked row, so an
// archived chat that is left or deleted does not come back.
void ChatListController::handleChatGone(const QVariantMap &event, const QString &toast) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    m_host.showToast(toast);
    m_model->removeChatById(chatId);
}

// A joined chat is not added here. The whole list is asked for again, and the new chat arrives
// with it.
void ChatListController::handleChatJoined(const QVariantMap &event) {
    const qint64 chatId = corvid::eventInt64(event, EventMember::ChatId);
    if (chatId == 0) return;
    m_host.showToast(QStringLiteral("Joined"));
    sendLoad();
}

// Every action error is logged, read errors included. The toast prefers the backend's message,
// then the action's name, then a plain text.
void ChatListController::handleActionError(const QVariantMap &event) {
    const QString message = corvid::eventText(event, EventMember::Message);
    const QString action = corvid::eventText(event, EventMember::Action);
    m_host.appendLog(QStringLiteral("[event] action_error action=%1 chat_id=%2 code=%3 message=%4")
                         .arg(action)
                         .arg(corvid::eventInt64(event, EventMember::ChatId))
                         .arg(corvid::eventInt32(event, EventMember::Code))
                         .arg(message));
    // A read mark the backend could not set is retried with the next one; the user did
    // nothing to be told about.
    if (action == QLatin1String("read")) return;
    if (!message.isEmpty())
        m_host.showToast(message);
    else if (!action.isEmpty())
        m_host.showToast(QStringLiteral("Action failed: %1").arg(action));
    else
        m_host.showToast(QStringLiteral("Action failed"));
}
