#pragma once
// The interface's parts: InterfaceParts creates each one with the context, owns them for the
// life of the controller and connects one part's signals to another's slots. The order in
// which the parts register for events is the order in which their handlers run, so it is fixed
// here: the conversation, the chat list's rows, the conversation's side of the open chat's
// events (after the rows it reads), then the information screens
// and the searches, the proxy page and the update check, the calls, voice and video, the
// files, the side menu and its pages, and the links last. The controller connects what reaches
// its own members (the login screen's buttons, the menu pages, the theme, the chat list's first
// load).
#include <memory>

class PartContext;
class Look;
class LoginScreen;
class ConversationController;
class ConversationVoiceVideo;
class ChatListController;
class ChatInfoPage;
class UserInfoPage;
class ChatSearch;
class ProxyPage;
class UpdateChecker;
class CallsController;
class FilesPart;
class SideMenu;
class InterfacePage;
class Invocations;

class InterfaceParts {
public:
    // bubbles: messages are drawn in bubbles (a debug setting turns them off).
    InterfaceParts(PartContext &context, Look &look, bool bubbles);
    ~InterfaceParts();
    InterfaceParts(const InterfaceParts &) = delete;
    InterfaceParts &operator=(const InterfaceParts &) = delete;

    LoginScreen &login() const { return *m_login; }
    ConversationController &conversation() const { return *m_conversation; }
    ConversationVoiceVideo &voiceVideo() const { return *m_voiceVideo; }
    ChatListController &chatList() const { return *m_chatList; }
    ChatInfoPage &chatInfo() const { return *m_chatInfo; }
    UserInfoPage &userInfo() const { return *m_userInfo; }
    ChatSearch &search() const { return *m_search; }
    ProxyPage &proxy() const { return *m_proxy; }
    UpdateChecker &updates() const { return *m_updates; }
    CallsController &calls() const { return *m_calls; }
    FilesPart &files() const { return *m_files; }
    SideMenu &sideMenu() const { return *m_sideMenu; }
    InterfacePage &interfacePage() const { return *m_interfacePage; }
    Invocations &links() const { return *m_links; }

private:
    // The chat list's taps reach the conversation; opening a chat, leaving it and showing its
    // page reach the list.
    void connectChatListAndConversation();
    // The chat it opens, the voice it stops, the call button and overflow entries of the chat
    // screen.
    void connectCalls();
    // The message rows' taps, "Save as…", the attach button and the sending of a picked file.
    void connectConversationToFiles();
    // The viewers stop the voice and inline video-note players.
    void connectVoiceVideoToFiles();
    // The chat and user information screens and the searches.
    void connectInfoParts();
    // Invocations, links and shares.
    void connectLinks();

    // Released in reverse order: the links first, the login screen last.
    std::unique_ptr<LoginScreen> m_login;
    std::unique_ptr<ConversationController> m_conversation;
    std::unique_ptr<ConversationVoiceVideo> m_voiceVideo;
    std::unique_ptr<ChatListController> m_chatList;
    std::unique_ptr<ChatInfoPage> m_chatInfo;
    std::unique_ptr<UserInfoPage> m_userInfo;
    std::unique_ptr<ChatSearch> m_search;
    std::unique_ptr<ProxyPage> m_proxy;
    std::unique_ptr<UpdateChecker> m_updates;
    std::unique_ptr<CallsController> m_calls;
    std::unique_ptr<FilesPart> m_files;
    std::unique_ptr<SideMenu> m_sideMenu;
    std::unique_ptr<InterfacePage> m_interfacePage;
    std::unique_ptr<Invocations> m_links;
};
