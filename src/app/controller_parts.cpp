// The controller's parts: their creation and wiring, the start-up steps they complete, and
// the names the controller keeps for the work they do (the look, the chat list, the open chat).
#include "app/controller.h"

#include "app/backend_link.h"

#include "ui_kit/data_file.h"

#include "calls/calls_controller.h"
#include "chats/chat_item_provider.h"
#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_voice_video.h"
#include "login/login_screen.h"
#include "ui_kit/avatar_images.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/look.h"

#include <bb/cascades/application.h>
#include <bb/cascades/button.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>

void DuVezudOzoda::createParts() {
    m_loginPart = std::make_unique<LoginScreen>(*m_look);
    m_loginPart->setStatus(m_statusText);
    phoneField = m_loginPart->phoneField;
    codeField = m_loginPart->codeField;
    passwordField = m_loginPart->passwordField;
    connect(m_loginPart->phoneButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendPhone);
    connect(m_loginPart->codeButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendCode);
    connect(m_loginPart->resendButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onResendCode);
    connect(m_loginPart->passwordButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendPassword);

    // The conversation first: it owns the open chat the chat list reads.
    m_conversationPart = std::make_unique<ConversationController>(*this, *m_look, !bubblesDisabled);
    messagesList = m_conversationPart->messagesList();
    // Texts sent to a backend that ended before it took them go back to their chats.
    connect(m_link.get(), &BackendLink::childFinished, m_conversationPart.get(),
            &ConversationController::onBackendGone);
    m_chatListPart = std::make_unique<ChatListController>(*this, *m_look);
    connectChatListAndConversation();
    chatsList = m_chatListPart->listView();
    chatsModel = m_chatListPart->rows();
    chatList = m_chatListPart->model();
    chatItemProvider = m_chatListPart->itemProvider();

    // The information screens and the searches, after the chat list and the conversation
    // whose events they follow.
    createInfoParts();
    registerUserEvents();
    createProxyParts();
    createCallsPart();
    m_voiceVideoPart = std::make_unique<ConversationVoiceVideo>(*this, *m_conversationPart);
    createFilesPart();
    connectVoiceVideoToFiles();
    createMenuParts();
    createLinksPart();
    connectInfoParts();
    connectLinksPart();
}

// The chat list and the open chat: the list's events about the open chat and its taps reach the
// conversation; opening a chat, leaving it and showing its page reach the list (where it
// stands, its order, its scroll role, the read mark the chat was drawn with, a reload).
void DuVezudOzoda::connectChatListAndConversation() {
    ConversationController *conversation = m_conversationPart.get();
    ChatListController *chats = m_chatListPart.get();
    connect(chats, &ChatListController::openChatEvent, conversation, &ConversationController::onOpenChatEvent);
    if (bb::cascades::ListView *list = chats->listView())
        connect(list, &bb::cascades::ListView::triggered, conversation, &ConversationController::onChatTriggered);
    connect(conversation, &ConversationController::chatOpening, chats, &ChatListController::noteReturnAnchor);
    connect(conversation, &ConversationController::chatPageShown, chats, &ChatListController::updateScrollRole);
    connect(conversation, &ConversationController::backToChats, chats, &ChatListController::showAfterChat);
    connect(conversation, &ConversationController::outboxReadMarkChosen, chats, &ChatListController::setReadOutboxMark);
    connect(conversation, &ConversationController::chatsReloadRequested, chats, &ChatListController::loadChats);
}

void DuVezudOzoda::registerStartupStep(StartupStep step, std::function<void()> action) {
    if (!action) return;
    if (m_startupStepsRan) {
        action();
        return;
    }
    m_startupSteps[int(step)].append(std::move(action));
}

void DuVezudOzoda::runStartupSteps() {
    if (m_startupStepsRan) return;
    m_startupStepsRan = true;
    for (StartupStep step : {StartupStep::OpenFromHub, StartupStep::PendingShare}) {
        const QVector<std::function<void()>> actions = m_startupSteps.take(int(step));
        for (const auto &action : actions) action();
    }
}

// -- The look.

bool DuVezudOzoda::darkTheme() const { return m_look->darkTheme(); }
float DuVezudOzoda::uiScale() const { return m_look->uiScale(); }
void DuVezudOzoda::loadThemeSetting() { m_look->loadThemeSetting(); }
QUrl DuVezudOzoda::tabMenuIconUrl() const { return m_look->tabMenuIconUrl(); }
QUrl DuVezudOzoda::backIconUrl() const { return m_look->backIconUrl(); }

void DuVezudOzoda::applyTheme() { m_look->apply(m_application ? m_application->themeSupport() : nullptr); }

// -- The open chat.

const OpenChat &DuVezudOzoda::openChat() const {
    // Parts built before the conversation see no chat open.
    static const OpenChat none;
    return m_conversationPart ? m_conversationPart->openChat() : none;
}

QVariantMap DuVezudOzoda::chatRow(qint64 chatId) const {
    return chatList ? chatList->rowForChat(chatId) : QVariantMap();
}

QList<QVariantMap> DuVezudOzoda::chatRows() const {
    QList<QVariantMap> rows;
    if (!chatsModel) return rows;
    rows.reserve(chatsModel->size());
    for (int i = 0; i < chatsModel->size(); ++i) rows.append(chatsModel->value(i).toMap());
    return rows;
}

const ActiveCallState &DuVezudOzoda::activeCall() const {
    static const ActiveCallState none;
    return m_callsPart ? m_callsPart->activeCall() : none;
}

bb::cascades::Container *DuVezudOzoda::visibleScreen() const {
    for (bb::cascades::Container *screen : allScreens())
        if (screen && screen->isVisible()) return screen;
    return nullptr;
}

qint64 DuVezudOzoda::currentChatId() const { return m_conversationPart->openChat().currentChatId; }
void DuVezudOzoda::openChatFromRow(const QVariantMap &row) { m_conversationPart->openChatFromRow(row); }
void DuVezudOzoda::openChatById(qint64 chatId, const QString &titleHint) {
    m_conversationPart->openChatById(chatId, titleHint);
}

// -- The chat list.

bool DuVezudOzoda::chatRowPrecedes(const QVariantMap &a, const QVariantMap &b) { return chat_row_precedes(a, b); }
qint64 DuVezudOzoda::chatRowOrder(const QVariantMap &row) { return chat_row_order(row); }
qint64 DuVezudOzoda::chatRowLastDate(const QVariantMap &row) { return chat_row_last_date(row); }
qint64 DuVezudOzoda::chatRowId(const QVariantMap &row) { return chat_row_id(row); }
int DuVezudOzoda::findChatIndexById(qint64 chatId) const { return chatList->findChatIndexById(chatId); }
void DuVezudOzoda::upsertChatRow(const QVariantMap &row) { chatList->upsertChatRow(row); }
void DuVezudOzoda::removeChatById(qint64 chatId) { chatList->removeChatById(chatId); }
void DuVezudOzoda::sortChatsModelByOrder() { chatList->sortChatsModelByOrder(); }
bool DuVezudOzoda::isAvatarFileIdUsed(qint64 fileId) const { return chatList->isAvatarFileIdUsed(fileId); }
void DuVezudOzoda::onLoadChats() { m_chatListPart->loadChats(); }
void DuVezudOzoda::forgetAccountChats() { m_chatListPart->forgetAccountChats(); }

QString DuVezudOzoda::ensureRoundedAvatarPng(qint64 fileId, const QString &sourcePath) {
    return ensure_rounded_avatar_png_in(dataFile(m_dataDir, corvid::data_folder::kAvatarCacheDir), fileId, sourcePath);
}

void DuVezudOzoda::setAvatarPathForFile(qint64 fileId, const QString &path) {
    m_chatListPart->setAvatarPathForFile(fileId, path);
}
