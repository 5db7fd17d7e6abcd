#include "app/interface_parts.h"

#include "calls/calls_controller.h"
#include "chat_info/chat_info_page.h"
#include "chats/chat_list_controller.h"
#include "common/shared_settings.h"
#include "conversation/chat_screen.h"
#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_voice_video.h"
#include "conversation/history/message_history.h"
#include "files/files_part.h"
#include "interface_page/interface_page.h"
#include "links/invocations.h"
#include "login/login_screen.h"
#include "messages/message_item_provider.h"
#include "proxy/proxy_page.h"
#include "search/chat_search.h"
#include "side_menu/side_menu.h"
#include "ui_kit/network_settings.h"
#include "ui_kit/part_context.h"
#include "updates/update_checker.h"
#include "user_info/user_info_page.h"

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <corvid/platform/paths.h>

#include <QUrl>

InterfaceParts::InterfaceParts(PartContext &context, Look &look, bool bubbles) {
    m_login = std::make_unique<LoginScreen>(look);
    // The order in which the parts see an event is the order in which they register for it,
    // fixed here. First the conversation's own handlers (its history's pages and rows, the
    // composer, the message actions); then the chat list's rows; then the open chat's side of
    // the chat events and of "message_new" (the header, the read marks, a chat that went away,
    // the new message's row in the message list), which sees the chat's row already changed;
    // then the parts made below, in their order.
    m_conversation = std::make_unique<ConversationController>(context, look, bubbles);
    m_chatList = std::make_unique<ChatListController>(context, look);
    m_conversation->registerOpenChatEventHandlers();
    connectChatListAndConversation();
    // The information screens and the searches, after the chat list and the conversation
    // whose events they follow.
    m_chatInfo = std::make_unique<ChatInfoPage>(context);
    m_userInfo = std::make_unique<UserInfoPage>(context);
    m_search = std::make_unique<ChatSearch>(context);
    m_proxy = std::make_unique<ProxyPage>(context);
    m_updates = std::make_unique<UpdateChecker>(context, load_network_settings(context.dataDir()));
    m_calls = std::make_unique<CallsController>(context);
    connectCalls();
    m_voiceVideo = std::make_unique<ConversationVoiceVideo>(context, *m_conversation);
    m_files = std::make_unique<FilesPart>(context);
    connectConversationToFiles();
    connectVoiceVideoToFiles();
    m_sideMenu = std::make_unique<SideMenu>(context);
    m_interfacePage = std::make_unique<InterfacePage>(context);
    m_links = std::make_unique<Invocations>(context,
                                            corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder)));
    connectInfoParts();
    connectLinks();
}

InterfaceParts::~InterfaceParts() = default;

void InterfaceParts::connectChatListAndConversation() {
    ConversationController *conversation = m_conversation.get();
    ChatListController *chats = m_chatList.get();
    if (bb::cascades::ListView *list = chats->listView())
        QObject::connect(list, &bb::cascades::ListView::triggered, conversation,
                         &ConversationController::onChatTriggered);
    QObject::connect(conversation, &ConversationController::chatOpening, chats, &ChatListController::noteReturnAnchor);
    QObject::connect(conversation, &ConversationController::chatPageShown, chats,
                     &ChatListController::updateScrollRole);
    QObject::connect(conversation, &ConversationController::backToChats, chats, &ChatListController::showAfterChat);
    QObject::connect(conversation, &ConversationController::outboxReadMarkChosen, chats,
                     &ChatListController::setReadOutboxMark);
    QObject::connect(conversation, &ConversationController::chatsReloadRequested, chats,
                     &ChatListController::loadChats);
}

void InterfaceParts::connectCalls() {
    CallsController *calls = m_calls.get();
    ConversationController *conversation = m_conversation.get();
    QObject::connect(calls, &CallsController::openChatRequested, conversation, &ConversationController::openChatById);
    QObject::connect(calls, &CallsController::voicePlaybackMustStop, conversation,
                     [conversation] { conversation->composer().stopVoiceRecording(false); });

    // The chat header's call button belongs to the chat screen; the call part decides it.
    ChatScreen &screen = conversation->chatScreen();
    if (screen.callTap)
        QObject::connect(screen.callTap.data(), &bb::cascades::TapHandler::tapped, calls,
                         &CallsController::onChatCallTapped);
    QObject::connect(calls, &CallsController::chatCallButtonChanged, calls,
                     [button = screen.callButton, icon = screen.callIcon](bool shown, const QUrl &url) {
                         if (!button || !icon) return;
                         button->setVisible(shown);
                         if (shown && icon->imageSource() != url) icon->setImageSource(url);
                     });
    // The chat page's overflow entries of the call, and its call button following the open chat.
    QObject::connect(conversation, &ConversationController::callRequested, calls,
                     &CallsController::startOutgoingCallFromCurrentChat);
    QObject::connect(conversation, &ConversationController::endCallRequested, calls,
                     &CallsController::discardActiveCall);
    QObject::connect(conversation, &ConversationController::callMuteToggleRequested, calls,
                     &CallsController::toggleActiveCallMute);
    QObject::connect(conversation, &ConversationController::chatOpened, calls,
                     &CallsController::updateChatCallButtonState);
}

void InterfaceParts::connectConversationToFiles() {
    FilesPart *files = m_files.get();
    ConversationController *conversation = m_conversation.get();
    // The message rows' taps, and what the rows knew of downloaded files when the cache empties.
    if (MessageItemProvider *provider = conversation->messageItemProvider()) {
        const MessageTouchHandler *taps = provider->touchHandler();
        QObject::connect(taps, &MessageTouchHandler::fileTapped, files, &FilesPart::onFileTapped);
        QObject::connect(taps, &MessageTouchHandler::fileIconTapped, files, &FilesPart::onFileIconTapped);
        QObject::connect(taps, &MessageTouchHandler::mediaTapped, files, &FilesPart::onMediaViewerRequested);
        QObject::connect(taps, &MessageTouchHandler::videoTapped, files, &FilesPart::onVideoTapped);
        QObject::connect(files, &FilesPart::downloadedFilesCleared, provider, &MessageItemProvider::forgetChatState);
    }
    // The message menu's "Save as…" and the composer's attach button reach the files part, and a
    // picked file goes into the chat it was picked for.
    QObject::connect(conversation, &ConversationController::saveAsRequested, files, &FilesPart::startSaveAs);
    QObject::connect(conversation, &ConversationController::attachRequested, files, &FilesPart::startAttach);
    QObject::connect(files, &FilesPart::attachPicked, conversation, &ConversationController::sendPickedFile);
}

void InterfaceParts::connectVoiceVideoToFiles() {
    ConversationVoiceVideo *media = m_voiceVideo.get();
    QObject::connect(m_files.get(), &FilesPart::voicePlaybackMustStop, media,
                     [media] { media->voice().stopVoicePlayback(); });
    QObject::connect(m_files.get(), &FilesPart::videoNotePlaybackMustStop, media,
                     [media] { media->videoNotes().stopVideoNotePlayback(); });
}

void InterfaceParts::connectInfoParts() {
    using bb::cascades::TapHandler;
    ConversationController *conversation = m_conversation.get();
    ChatInfoPage *chatInfo = m_chatInfo.get();
    UserInfoPage *userInfo = m_userInfo.get();
    ChatSearch *search = m_search.get();

    // The chat page's avatar opens the chat information; the page's title stands in for a chat
    // without a list row.
    QObject::connect(conversation, &ConversationController::chatInfoRequested, chatInfo, [conversation, chatInfo] {
        const bb::cascades::Label *title = conversation->chatScreen().chatTitleLabel;
        chatInfo->onOpenChatInfo(title ? title->text() : QString());
    });
    // The chat actions are confirmed and sent by the conversation's.
    QObject::connect(chatInfo, &ChatInfoPage::chatActionRequested, conversation,
                     &ConversationController::confirmChatAction);
    // Shared items open as the message rows' do; links as those in message bubbles.
    FilesPart *files = m_files.get();
    QObject::connect(chatInfo, &ChatInfoPage::photoOpenRequested, files, &FilesPart::onMediaViewerRequested);
    QObject::connect(chatInfo, &ChatInfoPage::videoOpenRequested, files, &FilesPart::onVideoTapped);
    QObject::connect(chatInfo, &ChatInfoPage::fileOpenRequested, files, &FilesPart::onFileTapped);
    QObject::connect(chatInfo, &ChatInfoPage::webLinkOpenRequested, m_links.get(), &Invocations::onWebLinkActivated);

    // A sender's avatar in the message list opens the user information.
    if (MessageItemProvider *provider = conversation->messageItemProvider())
        QObject::connect(provider->touchHandler(), &MessageTouchHandler::senderAvatarTapped, userInfo,
                         &UserInfoPage::onSenderAvatarTapped);
    // Back to the chat list forgets the shown user.
    QObject::connect(conversation, &ConversationController::backToChats, userInfo,
                     [userInfo] { userInfo->forgetUser(); });
    QObject::connect(userInfo, &UserInfoPage::openChatRequested, conversation, &ConversationController::openChatById);

    // The chat list's search button and the chat page's overflow "Search".
    if (TapHandler *tap = m_chatList->searchTap())
        QObject::connect(tap, &TapHandler::tapped, search, [search] { search->onSearch(); });
    QObject::connect(conversation, &ConversationController::searchRequested, search, [search] { search->onSearch(); });
    QObject::connect(search, &ChatSearch::openChatRequested, conversation, &ConversationController::openChatFromRow);
    QObject::connect(search, &ChatSearch::jumpRequested, conversation, &ConversationController::jumpToMessage);
}

// Where the conversation does not offer the contract's slot yet, its current public members
// stand in for it (marked "until").
void InterfaceParts::connectLinks() {
    Invocations *links = m_links.get();
    ConversationController *conversation = m_conversation.get();
    QObject::connect(links, &Invocations::openChatRequested, conversation, &ConversationController::openChatFromRow);
    QObject::connect(links, &Invocations::openChatByIdRequested, conversation, &ConversationController::openChatById);
    QObject::connect(links, &Invocations::backToChatsRequested, conversation,
                     [conversation] { conversation->onBackToChats(nullptr); });
    // Until the conversation's jumpToMessage slot.
    QObject::connect(links, &Invocations::jumpRequested, conversation,
                     [conversation](qint64 messageId, bool scrollNow) {
                         conversation->history().startJump(messageId);
                         if (scrollNow) conversation->history().attemptScrollToPendingMessage();
                     });
    // Proxy links ("tg://proxy?...", the messenger's web proxy links) ask to enable a proxy.
    ProxyPage *proxy = m_proxy.get();
    QObject::connect(links, &Invocations::proxyLinkImportRequested, proxy,
                     [proxy](const QString &link, const QString &reason, bool *taken) {
                         *taken = proxy->handleProxyLink(QUrl(link), reason);
                     });
    // Links tapped in message texts.
    if (MessageItemProvider *provider = conversation->messageItemProvider())
        QObject::connect(provider->touchHandler(), &MessageTouchHandler::webLinkActivated, links,
                         &Invocations::onWebLinkActivated);
}
