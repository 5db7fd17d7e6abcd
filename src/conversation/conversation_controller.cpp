// The conversation part: its construction and wiring, opening a chat, the open timer and
// leaving. Comment threads are in conversation_threads.cpp, read marks, the jump-to-bottom
// button and the header's subtitle in conversation_marks.cpp.
#include "conversation/conversation_controller.h"
#include "ui_kit/info_tables.h"

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"
#include "conversation/actions/message_actions.h"
#include "conversation/conversation_actions_host.h"
#include "conversation/conversation_extras.h"
#include "messages/message_item_provider.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/image_utils.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QTimer>

using namespace bb::cascades;

namespace {
// "open" follows "chat_info" by this much; a newer opening restarts the wait.
constexpr int kOpenChatDelayMs = 250;
}  // namespace

ConversationController::ConversationController(PartContext &host, Look &look, bool bubblesEnabled)
    : QObject(nullptr), m_host(host), m_screen(std::make_unique<ChatScreen>(look, host.appDir())) {
    ListView *list = m_screen->messagesList;
    // The list view owns its provider.
    m_provider = new MessageItemProvider(list, look.uiScale(), bubblesEnabled);
    list->setListItemProvider(m_provider);
    m_history = std::make_unique<MessageHistory>(m_host, static_cast<MessageHistory::Host &>(*this), m_openChat, list,
                                                 m_screen->messagesModel);

    openChatTimer = new QTimer(this);
    openChatTimer->setSingleShot(true);
    connect(openChatTimer, &QTimer::timeout, this, &ConversationController::onOpenChatTimeout);
    m_extras = std::make_unique<ConversationExtras>(m_host, *this, look.uiScale());
    connectListSignals();
    buildComposer(look);
    setUpMessageActions();
    look.registerPart(this);
    registerEventHandlers();
    m_host.registerForegroundHandler([this](bool foreground) { onForeground(foreground); });
    m_host.registerLoginResetHandler([this](bool) { onLoginLost(); });
}

// The extras and the history go first: they hold controls of the chat page (the history its
// list view), which the scene may already have released. The composer's controls belong to
// the chat page as well.
ConversationController::~ConversationController() {
    m_extras.reset();
    m_history.reset();
    m_composer.reset();
    m_actions.reset();
}

void ConversationController::connectListSignals() {
    connect(m_screen->backTap.data(), &TapHandler::tapped, this, &ConversationController::onBackToChats);
    connect(m_screen->jumpTap.data(), &TapHandler::tapped, this, &ConversationController::onJumpToBottom);
    connect(m_screen->joinTap.data(), &TapHandler::tapped, this, &ConversationController::onJoinToComment);

    ListScrollStateHandler *scroll = m_screen->messageListScrollHandler;
    MessageHistory *history = m_history.get();
    connect(scroll, &ListScrollStateHandler::atBeginningChanged, history,
            &MessageHistory::onMessagesAtBeginningChanged);
    connect(scroll, &ListScrollStateHandler::atEndChanged, this, &ConversationController::onMessagesAtEndChanged);
    connect(scroll, &ListScrollStateHandler::firstVisibleItemChanged, history,
            &MessageHistory::onMessagesFirstVisibleItemChanged);

    // The provider's signals this part answers; the menu, selection, media and link signals
    // reach the parts that handle them.
    connect(m_provider.data(), &MessageItemProvider::replyPreviewTapped, history,
            &MessageHistory::onReplyPreviewTapped);
    connect(m_provider.data(), &MessageItemProvider::commentsTapped, this, &ConversationController::onCommentsTapped);
    FileTransfers &files = m_host.files();
    connect(m_provider.data(), &MessageItemProvider::downloadRequested, &files,
            [&files](qint64 fileId) { files.wantMedia(fileId); });
    // An emptied list draws its next rows from scratch: their files are asked for again.
    connect(history, &MessageHistory::historyCleared, this, [this] {
        if (m_provider) m_provider->forgetChatState();
        m_host.files().setPendingFileId(0);
    });
    // The header shows the open chat's picture as soon as it is here.
    connect(&files, &FileTransfers::avatarArrived, this, [this](qint64 fileId, const QString &path) {
        if (m_openChat.currentChatId == 0 || !m_chatList || !m_chatList->model()) return;
        QVariantMap row = m_chatList->model()->rowForChat(m_openChat.currentChatId);
        if (rowInt(row, rowkey::photoSmallId) != fileId) return;
        row.insert(rowkey::avatarPath, path);
        updateChatHeaderAvatarFromRow(row);
    });
}

MessageItemProvider *ConversationController::messageItemProvider() const { return m_provider; }

void ConversationController::setPendingThreadOpen(qint64 channelId, qint64 postId) {
    m_openChat.pendingThreadOpenChannelId = channelId;
    m_openChat.pendingThreadOpenPostId = postId;
}

ListView *ConversationController::messagesList() const { return m_screen->messagesList; }
ArrayDataModel *ConversationController::messagesModel() const { return m_screen->messagesModel; }

void ConversationController::reloadChats() {
    if (m_chatList) m_chatList->loadChats();
}

void ConversationController::attachChatList(ChatListController &chatList) {
    m_chatList = &chatList;
    m_history->registerEventHandlers(chatList);
    // After the history's handling, which gives the chat rows their avatar paths.
    if (ListView *list = chatList.listView())
        connect(list, &ListView::triggered, this, &ConversationController::onChatTriggered);
    registerOpenChatHandlers();
}

void ConversationController::applyLook(const Look &look) {
    ListView *list = messagesList();
    const QVariant before = list ? list->property("ui_dark_theme") : QVariant();
    m_screen->applyLook(look);
    if (m_composer) m_composer->applyLook(look);
    // The rows are drawn in the theme's colours: bind them again when it changed.
    ArrayDataModel *rows = messagesModel();
    if (rows && before != list->property("ui_dark_theme"))
        for (int i = 0; i < rows->size(); ++i) rows->replace(i, rows->value(i));
}

void ConversationController::setScrollRoles() {
    if (m_chatList && m_chatList->listView()) {
        const bool listShown = m_chatList->screen() && m_chatList->screen()->isVisible();
        m_chatList->listView()->setScrollRole(listShown ? ScrollRole::Main : ScrollRole::None);
    }
    if (ListView *list = messagesList())
        list->setScrollRole(m_screen->chatScreen->isVisible() ? ScrollRole::Main : ScrollRole::None);
}

void ConversationController::showChatPage() {
    m_host.showOnlyScreen(m_screen->chatScreen);
    setScrollRoles();
}

void ConversationController::showChatList() {
    m_host.showOnlyScreen(m_chatList ? m_chatList->screen() : nullptr);
    setScrollRoles();
}

void ConversationController::onChatTriggered(QVariantList indexPath) {
    if (!m_chatList || !m_chatList->rows() || indexPath.isEmpty()) return;
    bool ok = false;
    const int index = indexPath.first().toInt(&ok);
    ArrayDataModel *rows = m_chatList->rows();
    if (!ok || index < 0 || index >= rows->size()) return;
    openChatFromRow(rows->value(index).toMap());
}

void ConversationController::openChatFromRow(const QVariantMap &row) {
    const qint64 chatId = rowInt(row, rowkey::id);
    if (chatId == 0) return;

    // Where the chat list stood, to return there.
    chatListAnchorId = 0;
    if (m_chatList && m_chatList->screen() && m_chatList->screen()->isVisible() && m_chatList->rows() &&
        !m_chatList->rows()->isEmpty() && m_chatList->scrollHandler()) {
        const QVariantList first = m_chatList->scrollHandler()->firstVisibleItem();
        bool ok = false;
        const int index = first.isEmpty() ? -1 : first.first().toInt(&ok);
        if (ok && index >= 0 && index < m_chatList->rows()->size())
            chatListAnchorId = rowInt(m_chatList->rows()->value(index).toMap(), rowkey::id);
    }

    m_openChat.clearThreadContext();
    m_openChat.currentChatId = chatId;
    lastReadSentId = 0;
    m_openChat.currentChatType = rowText(row, rowkey::chatType);
    m_openChat.currentChatMutedKnown = rowBool(row, rowkey::mutedKnown);
    m_openChat.currentChatMuted = rowBool(row, rowkey::muted);
    // Per-chat state of the rows. A jump target set before the opening (a search hit, back
    // from comments) survives it and makes the chat open around its message.
    m_actions->resetForChatChange();
    m_history->resetForOpenedChat();
    m_composer->resetForChat();
    if (m_provider) m_provider->forgetChatState();
    // The files of the chat before are no longer waited for.
    m_host.files().setPendingFileId(0);
    m_host.files().forgetIntents();

    ListView *list = messagesList();
    list->setProperty("chat_type", m_openChat.currentChatType);
    list->setProperty("linked_chat_id",
                      eventInt64(m_host.infoTables().chatInfo(chatId), QStringLiteral("linked_chat_id")));
    list->setProperty("chat_thread_mode", false);
    list->setProperty("chat_thread_id", qint64(0));

    // The row's read mark wins over the table's, also when lower.
    qint64 readMark = 0;
    ChatListModel *chats = m_chatList ? m_chatList->model() : nullptr;
    if (row.contains(rowkey::lastReadOutboxMessageId))
        readMark = rowInt(row, rowkey::lastReadOutboxMessageId);
    else if (chats)
        readMark = chats->readOutboxMark(chatId);
    if (chats) chats->setReadOutboxMark(chatId, readMark);
    list->setProperty("chat_last_read_outbox_message_id", readMark);

    const QString title = rowText(row, rowkey::title);
    m_screen->chatTitleLabel->setText(title.isEmpty() ? QStringLiteral("Chat") : title);
    updateChatHeaderAvatarFromRow(row);
    updateComposerVisibilityForCurrentChat();
    updateChatHeaderSubtitleForCurrentChat();
    const qint64 photoId = rowInt(row, rowkey::photoSmallId);
    if (photoId >= 1 && rowText(row, rowkey::avatarPath).isEmpty()) m_host.files().wantAvatar(photoId);

    // The pinned panel, the reaction picker and the chat's menus start empty for every chat.
    m_extras->resetForChat();
    setJumpToBottomVisible(false);

    showChatPage();

    pendingOpenChatId = chatId;
    m_host.sendLine(QStringLiteral("chat_info %1").arg(chatId));
    openChatTimer->start(kOpenChatDelayMs);
}

void ConversationController::onOpenChatTimeout() {
    const qint64 chatId = pendingOpenChatId;
    if (chatId == 0) return;
    m_history->beginFirstPage();
    m_host.appendLog(QStringLiteral("ui: open chat %1\n").arg(chatId));
    const qint64 anchor = m_history->pendingScrollMessageId;
    if (anchor >= 1) {
        m_host.appendLog(QStringLiteral("ui: open chat %1 anchor=%2\n").arg(chatId).arg(anchor));
        m_host.sendLine(QStringLiteral("open %1 %2").arg(chatId).arg(anchor));
    } else {
        m_host.sendLine(QStringLiteral("open %1").arg(chatId));
    }
    pendingOpenChatId = 0;
}

void ConversationController::openChatById(qint64 chatId, const QString &titleHint) {
    if (chatId == 0) return;
    if (chatId == m_openChat.currentChatId && m_screen->chatScreen->isVisible()) return;
    QVariantMap row;
    if (m_chatList && m_chatList->model()) row = m_chatList->model()->rowForChat(chatId);
    if (!row.contains(rowkey::id)) row.insert(rowkey::id, textInt(chatId));
    if (!titleHint.trimmed().isEmpty() && rowText(row, rowkey::title).trimmed().isEmpty())
        row.insert(rowkey::title, titleHint);
    openChatFromRow(row);
}

// Forgets the open chat and everything loaded for it.
void ConversationController::clearOpenChat() {
    m_openChat.currentChatId = 0;
    m_openChat.currentChatType.clear();
    m_openChat.currentChatMutedKnown = false;
    m_openChat.currentChatMuted = false;
    m_openChat.clearThreadContext();
    pendingOpenChatId = 0;
    openChatTimer->stop();
    m_actions->resetForChatChange();
    m_history->resetForLeftChat();
    m_extras->resetForChat();
    setJumpToBottomVisible(false);
    m_screen->joinToCommentBar->setVisible(false);
    m_composer->resetForChat();
}

void ConversationController::onBackToChats(TapEvent *) {
    m_host.appendLog(QStringLiteral("ui: back to chats\n"));
    // Leaving a chat or a comment thread ends what plays in it.
    if (stopMediaPlayback) stopMediaPlayback();

    if (m_openChat.threadMode && m_openChat.threadOriginChannelId != 0) {
        // Back from comments: the channel opens again, at the post.
        m_host.appendLog(QStringLiteral("ui: back from comments\n"));
        const qint64 threadChat = m_openChat.currentChatId;
        const qint64 channel = m_openChat.threadOriginChannelId;
        const qint64 post = m_openChat.threadOriginPostId;
        m_openChat.clearThreadContext();
        if (threadChat != 0) {
            m_host.appendLog(QStringLiteral("ui: close chat %1\n").arg(threadChat));
            m_host.sendLine(QStringLiteral("close %1").arg(threadChat));
        }
        // The channel opens around the post.
        m_history->pendingScrollMessageId = post;
        m_history->jumpAttemptsLeft = 8;
        m_history->historyJumpSent = false;
        openChatById(channel, QString());
        return;
    }

    if (m_openChat.currentChatId != 0) {
        m_host.appendLog(QStringLiteral("ui: close chat %1\n").arg(m_openChat.currentChatId));
        m_host.sendLine(QStringLiteral("close %1").arg(m_openChat.currentChatId));
    }
    clearOpenChat();

    if (m_chatList && m_chatList->model()) m_chatList->model()->sortChatsModelByOrder();
    showChatList();
    if (chatListAnchorId != 0 && m_chatList && m_chatList->model() && m_chatList->listView()) {
        const int index = m_chatList->model()->findChatIndexById(chatListAnchorId);
        if (index >= 0) m_chatList->listView()->scrollToItem(QVariantList{index}, ScrollAnimation::None);
    }
    chatListAnchorId = 0;
}

void ConversationController::updateChatHeaderAvatarFromRow(const QVariantMap &row) {
    const qint64 id = rowInt(row, rowkey::id);
    const QString title = rowText(row, rowkey::title);
    const QString avatarPath = rowText(row, rowkey::avatarPath);
    if (Container *box = m_screen->chatAvatarBox) {
        if (avatarPath.isEmpty()) {
            const int n = int(box->preferredWidth());
            const int radius = qMax(2, (18 * n + 53) / 106);
            const QString background = ensure_bubble_bg_png_in(m_host.dataDir() + QStringLiteral("/ui-cache"), n, n,
                                                               radius, placeholder_avatar_color(id, title));
            if (background.isEmpty())
                box->setBackground(Color::fromARGB(0xFF2B7CFF));
            else
                box->setBackground(ImagePaint(QUrl::fromLocalFile(background)));
        } else {
            box->setBackground(Color::fromARGB(0x00000000));
        }
    }
    if (ImageView *image = m_screen->chatAvatarImage) {
        if (avatarPath.isEmpty()) {
            image->resetImageSource();
            image->setVisible(false);
        } else {
            image->setImageSource(QUrl::fromLocalFile(avatarPath));
            image->setVisible(true);
        }
    }
    if (Label *letter = m_screen->chatAvatarLetter) {
        letter->setText(avatar_placeholder_letter(title));
        letter->setVisible(avatarPath.isEmpty());
    }
}

void ConversationController::updateComposerVisibilityForCurrentChat() {
    m_composer->updateComposerVisibilityForCurrentChat();
    m_screen->joinToCommentBar->setVisible(!m_composer->composerShown() && m_openChat.threadMode);
}

void ConversationController::updateChatHeaderAvatarFromModel() {
    if (m_openChat.currentChatId == 0 || m_openChat.threadMode || !m_chatList || !m_chatList->model()) return;
    const QVariantMap row = m_chatList->model()->rowForChat(m_openChat.currentChatId);
    if (!row.isEmpty()) updateChatHeaderAvatarFromRow(row);
}

// The open chat's avatar arrived.
void ConversationController::onForeground(bool foreground) {
    if (!foreground) {
        openChatTimer->stop();
        m_history->stopTimers();
        return;
    }
    // A chat opened just before the interface went to the background still waits for its
    // history; without this its page would stay empty until opened again.
    if (pendingOpenChatId != 0) onOpenChatTimeout();
}

void ConversationController::onLoginLost() {
    clearOpenChat();
    chatListAnchorId = 0;
    lastReadSentId = 0;
}
