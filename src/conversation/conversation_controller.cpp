#include "conversation/conversation_controller.h"
#include "conversation/list_end_keeper.h"

#include "conversation/actions/message_actions.h"
#include "conversation/chat_header.h"
#include "conversation/chat_open_request.h"
#include "conversation/comment_threads.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_extras.h"
#include "conversation/conversation_files.h"
#include "conversation/history/message_history.h"
#include "conversation/message_list_end.h"
#include "conversation/open_chat_events.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "messages/message_item_provider.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/free_memory.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/value_maps.h"
#include "ui_kit/message_list_values.h"
#include "voice_video/voice_note_recorder.h"

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QMetaMethod>

using namespace bb::cascades;
using corvid::Command;

ConversationController::ConversationController(PartContext &context, Look &look, bool bubblesEnabled)
    : QObject(nullptr), m_context(context), m_screen(std::make_unique<ChatScreen>(look, context.appDir())) {
    ListView *list = m_screen->messagesList;
    // The list view owns its provider.
    m_provider = new MessageItemProvider(list, look.uiScale(), bubblesEnabled);
    list->setListItemProvider(m_provider);
    m_history = std::make_unique<MessageHistory>(m_context, m_openChat, list, m_screen->messagesModel);
    m_header = std::make_unique<ChatHeader>(m_context, m_openChat, *m_screen);
    m_threads = std::make_unique<CommentThreads>(m_context, m_openChat);
    m_listEnd = std::make_unique<MessageListEnd>(m_context, m_openChat, *m_screen, *m_history, *m_threads);
    m_openChatEvents = std::make_unique<OpenChatEvents>(m_context, m_openChat, *m_header, *m_listEnd, *m_history);

    m_openRequest = std::make_unique<ChatOpenRequest>(m_context, *m_history);
    // Long enough for a quick return to a chat (or another chat) to reuse the row items.
    m_leftChatRelease.setSingleShot(true);
    m_leftChatRelease.setInterval(1000);
    connect(&m_leftChatRelease, &QTimer::timeout, this, &ConversationController::releaseLeftChatMemory);
    m_extras = std::make_unique<ConversationExtras>(m_context, m_openChat, *m_screen, *m_history, look.uiScale());
    connectExtras();
    connectListSignals();
    buildComposer(look);
    setUpMessageActions();
    look.registerPart(this);
    m_threads->registerEventHandlers();
    m_header->registerEventHandlers();
    m_context.registerForegroundHandler([this](bool foreground) {
        m_openRequest->onForeground(foreground);
        if (!foreground) m_history->stopTimers();
    });
    m_context.registerLoginResetHandler([this](bool) { onLoginLost(); });
    // An open still waiting for its delay goes to the new backend as it is.
    m_context.registerBackendRestartedHandler([this] {
        if (m_openRequest->pendingChatId() == 0) m_listEnd->reopenForNewBackend();
    });
    m_history->registerEventHandlers();
}

// The extras and the history go first: they hold controls of the chat page (the history its
// list view), which the scene may already have released. The composer's controls belong to
// the chat page as well.
ConversationController::~ConversationController() {
    m_extras.reset();
    m_openChatEvents.reset();
    m_history.reset();
    m_composer.reset();
    m_actions.reset();
}

void ConversationController::connectListSignals() {
    connect(m_screen->backTap.data(), &TapHandler::tapped, this, &ConversationController::onBackToChats);
    connect(m_screen->jumpTap.data(), &TapHandler::tapped, m_listEnd.get(), &MessageListEnd::onJumpToBottom);
    connect(m_screen->joinTap.data(), &TapHandler::tapped, m_threads.get(), &CommentThreads::onJoinToComment);
    connect(m_screen->avatarTap.data(), &TapHandler::tapped, this, &ConversationController::chatInfoRequested);

    ListScrollStateHandler *scroll = m_screen->messageListScrollHandler;
    MessageHistory *history = m_history.get();
    connect(scroll, &ListScrollStateHandler::atBeginningChanged, history,
            &MessageHistory::onMessagesAtBeginningChanged);
    connect(scroll, &ListScrollStateHandler::atEndChanged, m_listEnd.get(), &MessageListEnd::onAtEndChanged);
    // The bars under the list take its height from below: a list at its end stays there.
    new ListEndKeeper(m_screen->messagesList, scroll);
    connect(scroll, &ListScrollStateHandler::firstVisibleItemChanged, history,
            &MessageHistory::onMessagesFirstVisibleItemChanged);

    // The rows' taps this part answers; the menu and selection taps reach the message actions
    // (setUpMessageActions), the media and link taps the parts that handle them.
    const MessageTouchHandler *taps = m_provider->touchHandler();
    connect(taps, &MessageTouchHandler::replyPreviewTapped, history, &MessageHistory::onReplyPreviewTapped);
    connect(taps, &MessageTouchHandler::commentsTapped, m_threads.get(), &CommentThreads::onCommentsTapped);
    FileTransfers &files = m_context.files();
    connect(m_provider.data(), &MessageItemProvider::downloadRequested, &files,
            [&files](qint64 fileId) { files.wantMedia(fileId); });
    // An emptied list draws its next rows from scratch: their files are asked for again.
    connect(history, &MessageHistory::historyCleared, this, [this] {
        if (m_provider) m_provider->forgetChatState();
        m_context.files().setPendingFileId(0);
    });
    connect(history, &MessageHistory::newestPageShown, m_listEnd.get(), &MessageListEnd::onNewestPageShown);
    connect(history, &MessageHistory::incomingRowShownAtEnd, m_listEnd.get(), &MessageListEnd::onIncomingRowShownAtEnd);
    connect(history, &MessageHistory::rowsRemoved, this, &ConversationController::messageRowsRemoved);
    connect(history, &MessageHistory::newestThreadPageWanted, m_threads.get(), &CommentThreads::sendThreadOpen);
    connect(m_threads.get(), &CommentThreads::threadReady, this, &ConversationController::enterThread);
    connect(m_openChatEvents.get(), &OpenChatEvents::composerVisibilityMayChange, this,
            &ConversationController::updateComposerVisibilityForCurrentChat);
    connect(m_openChatEvents.get(), &OpenChatEvents::chatGone, this, [this] { onBackToChats(nullptr); });
}

void ConversationController::connectExtras() {
    ChatActions &actions = m_extras->chatActions();
    connect(&actions, &ChatActions::searchRequested, this, &ConversationController::onSearchPicked);
    connect(&actions, &ChatActions::callRequested, this, &ConversationController::callRequested);
    connect(&actions, &ChatActions::endCallRequested, this, &ConversationController::endCallRequested);
    connect(&actions, &ChatActions::callMuteToggleRequested, this, &ConversationController::callMuteToggleRequested);
    connect(&actions, &ChatActions::chatsReloadRequested, this, &ConversationController::chatsReloadRequested);
}

void ConversationController::buildComposer(const Look &look) {
    m_composer = std::make_unique<ComposerController>(m_context, m_openChat, *m_history, look,
                                                      std::make_unique<VoiceNoteRecorder>(m_context.dataDir()));
    // Between the message area and the "Join to comment" bar; the composer row after the bar.
    m_composer->area().placeOn(m_screen->chatScreen, m_screen->joinToCommentBar);
    m_composer->area().floatLockBoxOver(m_screen->messagesStack, m_screen->jumpToBottomButton);
    ComposerController *composer = m_composer.get();
    connect(composer, &ComposerController::sentIntoOpenChat, this, &ConversationController::scrollMessagesToEnd);
    connect(composer, &ComposerController::mediaPlaybackMustStop, this, &ConversationController::mediaPlaybackMustStop);
    // Starting an edit leaves selection mode.
    connect(composer, &ComposerController::editStarted, this, [this] {
        if (m_actions) m_actions->setSelectionMode(false);
    });
    m_files = std::make_unique<ConversationFiles>(m_context, m_openChat, *m_history, *m_composer);
    if (m_composer->area().attachTap)
        connect(m_composer->area().attachTap.data(), &TapHandler::tapped, m_files.get(),
                &ConversationFiles::onAttachTapped);
    connect(m_files.get(), &ConversationFiles::saveAsRequested, this, &ConversationController::saveAsRequested);
    connect(m_files.get(), &ConversationFiles::attachRequested, this, &ConversationController::attachRequested);
    connect(m_files.get(), &ConversationFiles::sentIntoOpenChat, this, &ConversationController::scrollMessagesToEnd);
}

void ConversationController::setUpMessageActions() {
    m_actions = std::make_unique<MessageActions>(m_context, m_openChat, *m_history);
    m_actions->attachSelectionBar(m_screen->selectionBarControls());
    m_actions->registerEventHandlers();

    MessageActions *actions = m_actions.get();
    const MessageTouchHandler *taps = m_provider->touchHandler();
    connect(taps, &MessageTouchHandler::messageMenuRequested, actions, &MessageActions::onMessageMenuRequested);
    connect(taps, &MessageTouchHandler::messageLongPressed, actions, &MessageActions::onMessageLongPressed);
    connect(taps, &MessageTouchHandler::messageSelectionToggleRequested, actions,
            &MessageActions::onMessageSelectionToggleRequested);
    // An emptied list ("history_clear") takes the cached properties and waiting requests along.
    connect(m_history.get(), &MessageHistory::historyCleared, actions, &MessageActions::resetForHistoryClear);

    ComposerController *composer = m_composer.get();
    connect(actions, &MessageActions::replyRequested, this, [composer](qint64 messageId) {
        composer->setReplyToMessageId(messageId);
        QTimer::singleShot(0, composer, &ComposerController::onFocusComposer);
    });
    connect(actions, &MessageActions::editRequested, composer, &ComposerController::startEditMessage);
    connect(actions, &MessageActions::reactionsRequested, this,
            [this](qint64 messageId) { m_extras->showReactionsDialog(messageId); });
    connect(actions, &MessageActions::saveAsRequested, this, &ConversationController::saveMessageAs);
    // Selection mode closes the reply and edit bars; typed text stays.
    connect(actions, &MessageActions::selectionModeEntered, composer, [composer] {
        composer->clearReply();
        composer->clearEdit(true);
        composer->updateComposerActionIcon();
    });
}

MessageItemProvider *ConversationController::messageItemProvider() const { return m_provider; }
ListView *ConversationController::messagesList() const { return m_screen->messagesList; }
ArrayDataModel *ConversationController::messagesModel() const { return m_screen->messagesModel; }
qint64 ConversationController::pendingOpenChatId() const { return m_openRequest->pendingChatId(); }
const QTimer &ConversationController::openChatTimer() const { return m_openRequest->timer(); }
qint64 ConversationController::lastReadSentId() const { return m_listEnd->lastReadSentId(); }

void ConversationController::applyLook(const Look &look) {
    ListView *list = messagesList();
    const QVariant before = list ? list->property(listvalue::kDarkTheme) : QVariant();
    m_screen->applyLook(look);
    if (m_composer) m_composer->applyLook(look);
    // The rows are drawn in the theme's colours: bind them again when it changed.
    if (list && before != list->property(listvalue::kDarkTheme)) m_history->redrawAllRows();
}

void ConversationController::showChatPage() {
    m_context.showOnlyScreen(m_screen->chatScreen);
    updateScrollRole();
    emit chatPageShown();
}

// The message list scrolls as the main list while the chat page is shown.
void ConversationController::updateScrollRole() {
    if (ListView *list = messagesList())
        list->setScrollRole(m_screen->chatScreen->isVisible() ? ScrollRole::Main : ScrollRole::None);
}

// -- Opening.

void ConversationController::onChatTriggered(QVariantList indexPath) {
    if (indexPath.isEmpty()) return;
    const QList<QVariantMap> rows = m_context.chatRows();
    bool ok = false;
    const int index = indexPath.first().toInt(&ok);
    if (!ok || index < 0 || index >= rows.size()) return;
    openChatFromRow(rows.at(index));
}

void ConversationController::openChatFromRow(const QVariantMap &row) {
    const qint64 chatId = rowInt(row, rowkey::id);
    if (chatId == 0) return;
    emit chatOpening();

    m_openChat.clearThreadContext();
    m_openChat.currentChatId = chatId;
    m_listEnd->forgetSent();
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
    m_context.files().setPendingFileId(0);
    m_context.files().forgetIntents();

    ListView *list = messagesList();
    set_list_chat_type(list, m_openChat.currentChatType);
    set_list_linked_chat_id(
        list, corvid::eventInt64(m_context.infoTables().chatInfo(chatId), corvid::EventMember::LinkedChatId));
    set_list_thread_mode(list, false);
    set_list_thread_id(list, 0);

    // The row's read mark wins over the chat list's, also when lower.
    const QVariantMap marked = row.contains(rowkey::lastReadOutboxMessageId) ? row : m_context.chatRow(chatId);
    const qint64 readMark = rowInt(marked, rowkey::lastReadOutboxMessageId);
    emit outboxReadMarkChosen(chatId, readMark);
    set_list_read_outbox_mark(list, readMark);

    m_header->showChat(row);
    updateComposerVisibilityForCurrentChat();
    m_header->updateSubtitle();
    const qint64 photoId = rowInt(row, rowkey::photoSmallId);
    if (photoId >= 1 && rowText(row, rowkey::avatarPath).isEmpty()) m_context.files().wantAvatar(photoId);

    // The pinned panel, the reaction picker and the chat's menus start empty for every chat.
    m_extras->resetForChat();
    setJumpToBottomVisible(false);

    showChatPage();
    m_openRequest->request(chatId);
    emit chatOpened(chatId);
}

void ConversationController::onOpenChatTimeout() { m_openRequest->onTimeout(); }

void ConversationController::openChatById(qint64 chatId, const QString &titleHint) {
    if (chatId == 0) return;
    if (chatId == m_openChat.currentChatId && m_screen->chatScreen->isVisible()) return;
    QVariantMap row = m_context.chatRow(chatId);
    if (!row.contains(rowkey::id)) row.insert(rowkey::id, textInt(chatId));
    if (!titleHint.trimmed().isEmpty() && rowText(row, rowkey::title).trimmed().isEmpty())
        row.insert(rowkey::title, titleHint);
    openChatFromRow(row);
}

// The comment thread asked for turns the page into it.
void ConversationController::enterThread(qint64 channelId, qint64 postId, qint64 threadChatId, qint64 threadId) {
    m_openChat.threadMode = true;
    m_openChat.threadChatId = threadChatId;
    m_openChat.messageThreadId = threadId;
    m_openChat.threadOriginChannelId = channelId;
    m_openChat.threadOriginPostId = postId;
    m_openChat.pendingThreadOpenChannelId = 0;
    m_openChat.pendingThreadOpenPostId = 0;
    m_openRequest->cancel();

    const bool chatChanged = m_openChat.currentChatId != threadChatId;
    m_openChat.currentChatId = threadChatId;
    m_openChat.currentChatType = QStringLiteral("supergroup");
    m_openChat.currentChatMutedKnown = false;
    m_openChat.currentChatMuted = false;
    if (chatChanged) m_listEnd->forgetSent();
    m_actions->resetForChatChange();
    // Previews are kept by message id, which names another message in the thread's chat.
    if (chatChanged) m_history->forgetReplyPreviews();
    m_header->showThread(threadChatId);
    // The channel's pinned message is not the thread's: the panel waits for the discussion
    // chat's own ("pinned_message" or "pinned_none" after "thread_info").
    m_extras->pinned().resetForChat();

    ListView *list = messagesList();
    set_list_chat_type(list, QStringLiteral("supergroup"));
    set_list_linked_chat_id(list, 0);
    set_list_thread_mode(list, true);
    set_list_thread_id(list, threadId);

    m_composer->resetForChat();
    updateComposerVisibilityForCurrentChat();
    m_context.sendLine(corvid::commandLine(Command::ChatInfo, {threadChatId}));
    showChatPage();
    emit chatOpened(threadChatId);
}

// -- Leaving.

// Forgets the open chat and everything loaded for it.
void ConversationController::clearOpenChat() {
    m_openChat.currentChatId = 0;
    m_openChat.currentChatType.clear();
    m_openChat.currentChatMutedKnown = false;
    m_openChat.currentChatMuted = false;
    m_openChat.clearThreadContext();
    m_openRequest->cancel();
    m_actions->resetForChatChange();
    m_history->resetForLeftChat();
    m_extras->resetForChat();
    setJumpToBottomVisible(false);
    m_screen->joinToCommentBar->setVisible(false);
    m_composer->resetForChat();
}

void ConversationController::onBackToChats(TapEvent *) {
    m_context.appendLog(QStringLiteral("ui: back to chats"));
    // Leaving a chat or a comment thread ends what plays in it.
    emit mediaPlaybackMustStop();

    if (m_openChat.threadMode && m_openChat.threadOriginChannelId != 0) {
        // Back from comments: the channel opens again, at the post.
        m_context.appendLog(QStringLiteral("ui: back from comments"));
        const qint64 threadChat = m_openChat.currentChatId;
        const qint64 channel = m_openChat.threadOriginChannelId;
        const qint64 post = m_openChat.threadOriginPostId;
        m_openChat.clearThreadContext();
        if (threadChat != 0) {
            m_context.appendLog(QStringLiteral("ui: close chat %1").arg(threadChat));
            m_context.sendLine(corvid::commandLine(Command::Close, {threadChat}));
        }
        // The channel opens around the post.
        m_history->jumpAfterOpen(post);
        openChatById(channel, QString());
        return;
    }

    if (m_openChat.currentChatId != 0) {
        m_context.appendLog(QStringLiteral("ui: close chat %1").arg(m_openChat.currentChatId));
        m_context.sendLine(corvid::commandLine(Command::Close, {m_openChat.currentChatId}));
    }
    clearOpenChat();
    // The chat list, in order again, shows where it stood when the chat was opened.
    emit backToChats();
    updateScrollRole();
    // The rows of a chat paged far back are gone now; the memory they took is given back
    // once it is clear that no chat is opened again at once (which would reuse the items).
    m_leftChatRelease.start();
}

void ConversationController::releaseLeftChatMemory() {
    m_leftChatRelease.stop();
    if (m_openChat.currentChatId != 0) return;
    messagesList()->releaseRecycledItems();
    // Reopening a chat starts these afresh anyway.
    if (m_provider) m_provider->forgetChatState();
    FileTransfers &files = m_context.files();
    return_free_memory_soon(this, [&files] { files.repackRememberedPaths(); });
}

void ConversationController::onLoginLost() {
    clearOpenChat();
    m_listEnd->forgetSent();
}

// -- What the chat list and the other parts pass on.

void ConversationController::registerOpenChatEventHandlers() { m_openChatEvents->registerEventHandlers(); }

void ConversationController::jumpToMessage(qint64 messageId) { m_history->startJump(messageId); }

void ConversationController::confirmChatAction(const QString &action) {
    m_extras->chatActions().confirmChatAction(action);
}

void ConversationController::onCommentsTapped(qint64 postMessageId) { m_threads->onCommentsTapped(postMessageId); }

void ConversationController::onJoinToComment(TapEvent *event) { m_threads->onJoinToComment(event); }

// The overflow's "Search": the in-chat search is a part of its own.
void ConversationController::onSearchPicked() {
    if (isSignalConnected(QMetaMethod::fromSignal(&ConversationController::searchRequested)))
        emit searchRequested();
    else
        m_context.appendLog(QStringLiteral("ui: search: no in-chat search"));
}

// -- Read marks, the jump-to-bottom button and the composer.

void ConversationController::maybeSendReadForCurrentChatAtEnd() { m_listEnd->maybeSendRead(); }
void ConversationController::onMessagesAtEndChanged(bool atEnd) { m_listEnd->onAtEndChanged(atEnd); }
void ConversationController::setJumpToBottomVisible(bool visible) { m_listEnd->setJumpToBottomVisible(visible); }
void ConversationController::onJumpToBottom(TapEvent *event) { m_listEnd->onJumpToBottom(event); }

void ConversationController::updateComposerVisibilityForCurrentChat() {
    m_composer->updateComposerVisibilityForCurrentChat();
    m_screen->joinToCommentBar->setVisible(!m_composer->composerShown() && m_openChat.threadMode);
}

void ConversationController::onBackendGone() { m_composer->onBackendGone(); }

void ConversationController::onHeldLinesHandedOver() { m_composer->onHeldLinesHandedOver(); }

void ConversationController::scrollMessagesToEnd() { m_history->scrollToEnd(); }

void ConversationController::scrollMessagesToEndAfterSend() { scrollMessagesToEnd(); }

// Rows gone from the chat take the reply and edit targets and the selection with them.
void ConversationController::messageRowsRemoved(const QSet<qint64> &ids) {
    const qint64 reply = m_composer->replyToMessageId();
    const qint64 edit = m_composer->editMessageId();
    if (reply >= 1 && ids.contains(reply)) m_composer->clearReply();
    if (edit >= 1 && ids.contains(edit)) m_composer->clearEdit(true);
    if (m_actions) m_actions->messageRowsRemoved(ids);
}

// -- The files part's doors.

void ConversationController::saveMessageAs(qint64 messageId) { m_files->saveMessageAs(messageId); }

void ConversationController::sendPickedFile(qint64 chatId, qint64 replyToMessageId, const QString &path) {
    m_files->sendPickedFile(chatId, replyToMessageId, path);
}
