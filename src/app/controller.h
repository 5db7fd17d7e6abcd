#pragma once
// DuVezudOzoda: the one controller of the corvid interface, the top floor. It owns its helpers
// (the status line and logs, the marker files, the events file's reader, the backend link),
// the shared side tables and every part for the life of the application, and keeps the members
// and slots the design names, forwarding to the helper or part that does the work.
// docs/ARCHITECTURE.md is the map: which part owns what, and how an event and a tap travel.
#include "app/backend_link.h"
#include "app/events_pump.h"
#include "app/life_markers.h"
#include "app/ui_log.h"
#include "ui_kit/lru_cache.h"
#include "ui_kit/part_context.h"
#include "ui_kit/value_maps.h"

#include <bb/MemoryInfo>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <QUrl>

#include <array>
#include <functional>
#include <memory>

class QNetworkAccessManager;

class CallsController;
class ChatListController;
class ChatListModel;
class ConversationController;
class ConversationVoiceVideo;
class FilesPart;
class ChatItemProvider;
class Look;
class LoginScreen;
class ChatInfoPage;
class UserInfoPage;
class ChatSearch;
class ProxyPage;
class UpdateChecker;
class SideMenu;
class InterfacePage;
class Invocations;
class FileTransfers;
class InfoTables;
struct OpenChat;
struct ActiveCallState;

namespace bb::cascades {
class Application;
class ArrayDataModel;
class Container;
class Label;
class ListView;
class Page;
class TextArea;
class TextField;
class Button;
}  // namespace bb::cascades

namespace bb::system {
class InvokeManager;
class InvokeRequest;
class CardDoneMessage;
}  // namespace bb::system

class DuVezudOzoda : public QObject, public PartContext {
    Q_OBJECT
public:
    explicit DuVezudOzoda(bb::cascades::Application *application);
    ~DuVezudOzoda() override;

    // The one road for commands to the backend. A caller that sends the user's own text
    // keeps it when the result is not Sent/Held and tells the user "Not sent".
    SendResult sendLine(const QString &line) override;

    // The event dispatcher: one parsed event of the events file.
    void handleEventMap(const QVariantMap &event);

    // Handlers of other subsystems, run for events of their type in registration order.
    void registerEventHandler(corvid::Event type, EventHandler handler) override;
    // Per-login state of other subsystems, dropped when the login is lost; realLogout is set
    // when the account's session ended (another account may log in next).
    void registerLoginResetHandler(std::function<void(bool realLogout)> handler) override;
    void registerForegroundHandler(std::function<void(bool foreground)> handler) override {
        if (handler) m_foregroundHandlers.append(std::move(handler));
    }
    void registerLowMemoryHandler(std::function<void()> handler) override {
        if (handler) m_lowMemoryHandlers.append(std::move(handler));
    }

    // appendLog (PartContext) ends the line; the finished line goes to the UiLog.
    void appendCompleteLogLine(const QString &line) override;
    void appendUiFileLog(const QString &text) override;
    void handleOutput(const QString &text);
    bool tailZuvovLog();
    void showToast(const QString &text) override;

    // Read access for tests, the probe and other subsystems.
    QString statusText() const { return m_statusText; }
    QString logText() const { return m_uiLog->logText(); }
    QString dataDir() const override { return m_dataDir; }
    QString appDir() const override { return m_appDir; }
    FileTransfers &files() override { return *m_files; }
    const InfoTables &infoTables() const override { return *m_infoTables; }
    const OpenChat &openChat() const override;
    QVariantMap chatRow(qint64 chatId) const override;
    QList<QVariantMap> chatRows() const override;
    const ActiveCallState &activeCall() const override;
    Look &look() override { return *m_look; }
    QNetworkAccessManager &network() override { return *m_network; }
    bb::cascades::Container *visibleScreen() const override;
    void showMainScreen() override { showMainScreenAfterMenu(); }
    QString filesDir() const override { return m_link->filesDir(); }
    bool serviceMode() const { return m_link->serviceMode(); }
    bool isAuthorized() const override { return authorized; }
    int currentPollInterval() const { return m_events->currentInterval(); }
    // Whether the events file is watched (false: the poll timer alone reads it).
    bool eventsFileWatched() const;
    int pollActivityCountdown() const { return m_events->activityCountdown(); }
    QStringList heldLoginLines() const { return m_link->heldLoginLines(); }
    QProcess::ProcessState backendState() const { return m_link->state(); }
    int backendRetryCount() const { return m_link->retryCount(); }

    // Screens (containers of the root page, switched by visibility).
    bb::cascades::Container *loginScreen = nullptr;
    bb::cascades::Container *chatListScreen = nullptr;
    bb::cascades::Container *chatScreen = nullptr;
    bb::cascades::Container *chatInfoScreen = nullptr;
    bb::cascades::Container *userInfoScreen = nullptr;
    bb::cascades::Container *accountScreen = nullptr;
    bb::cascades::Container *interfaceScreen = nullptr;
    bb::cascades::Container *filesCacheScreen = nullptr;
    bb::cascades::Container *proxyScreen = nullptr;
    bb::cascades::Container *photoViewerScreen = nullptr;
    bb::cascades::Container *videoViewerScreen = nullptr;
    // Shows exactly one screen and hides every other one.
    void showOnlyScreen(bb::cascades::Container *screen) override;
    QList<bb::cascades::Container *> allScreens() const;

    // The login part's fields and the lists (the chat list part's, the chat screen's).
    bb::cascades::TextField *phoneField = nullptr;
    bb::cascades::TextField *codeField = nullptr;
    bb::cascades::TextField *passwordField = nullptr;
    bb::cascades::ListView *chatsList = nullptr;
    bb::cascades::ListView *messagesList = nullptr;
    bb::cascades::ArrayDataModel *chatsModel = nullptr;

    // Login state.
    bool authorized = false;
    bool chatsRequested = false;
    qint64 ownUserId = 0;
    qint64 ownPhotoFileId = 0;
    QString ownName, ownUsername, ownPhone;
    QString connectionState = QStringLiteral("unknown");

    // Side tables and caches.

    // Interface switches.
    bool bubblesDisabled = false;
    bool uiDebug = false;
    bool backgroundMode = false;

    // The parts (never null once the controller is constructed).
    LoginScreen &loginPart() const { return *m_loginPart; }
    ChatListController &chatListPart() const { return *m_chatListPart; }
    ConversationController &conversationPart() const { return *m_conversationPart; }
    // The chat and user information screens and the two searches.
    ChatInfoPage &chatInfoPart() const { return *m_chatInfoPart; }
    UserInfoPage &userInfoPart() const { return *m_userInfoPart; }
    ChatSearch &searchPart() const { return *m_searchPart; }
    ProxyPage &proxyPart() const { return *m_proxyPart; }
    UpdateChecker &updatesPart() const { return *m_updatesPart; }
    CallsController &callsPart() const { return *m_callsPart; }
    ConversationVoiceVideo &voiceVideoPart() const { return *m_voiceVideoPart; }
    FilesPart &filesPart() const { return *m_filesPart; }
    SideMenu &sideMenuPart() const { return *m_sideMenuPart; }
    InterfacePage &interfacePart() const { return *m_interfacePart; }
    Invocations &linksPart() const { return *m_linksPart; }

    // The look, by the names the design gives it (Look does the work).
    bool darkTheme() const;
    float uiScale() const;
    // Reads "ui_theme.txt" into the look.
    void loadThemeSetting();
    // Applies the theme: the visual style, the menu icons, the chat screen's list and every
    // part registered with the look.
    void applyTheme();
    QUrl tabMenuIconUrl() const;
    QUrl backIconUrl() const;

    // The chat list, by the names the design gives it (ChatListController does the work).
    // The rows of chatsModel, kept in order; owned by the chat list part.
    ChatListModel *chatList = nullptr;
    ChatItemProvider *chatItemProvider = nullptr;
    static bool chatRowPrecedes(const QVariantMap &a, const QVariantMap &b);
    static qint64 chatRowOrder(const QVariantMap &row);
    static qint64 chatRowLastDate(const QVariantMap &row);
    static qint64 chatRowId(const QVariantMap &row);
    int findChatIndexById(qint64 chatId) const;
    void upsertChatRow(const QVariantMap &row);
    void removeChatById(qint64 chatId);
    void sortChatsModelByOrder();
    bool isAvatarFileIdUsed(qint64 fileId) const;
    void onLoadChats();
    QString ensureRoundedAvatarPng(qint64 fileId, const QString &sourcePath);
    void setAvatarPathForFile(qint64 fileId, const QString &path);
    // After a real logout (another account may log in next): forget the previous account's
    // chat rows and everything derived from them.
    void forgetAccountChats();

    // The open chat, by the names the design gives it (ConversationController does the work).
    // The chat on screen; 0 when none (the discussion chat while a comment thread is open).
    qint64 currentChatId() const;
    Q_INVOKABLE void openChatFromRow(const QVariantMap &row);
    void openChatById(qint64 chatId, const QString &titleHint);

    // Steps of the start-up that parts still to come complete. Each runs once, in
    // registration order, after the screens exist and the backend has been started, on the
    // first turn of the event loop: OpenFromHub (the application was opened to show a chat),
    // then PendingShare (something shared into the application waits for a chat). A step
    // registered after the start-up has run runs at once.
    enum class StartupStep { OpenFromHub, PendingShare };
    void registerStartupStep(StartupStep step, std::function<void()> action);

public slots:
    void onSendPhone();
    void onSendCode();
    void onResendCode();
    void onSendPassword();
    void onToggleDebugLog();

    void onAppThumbnailed();
    void onAppFullscreen();
    void onAppInvisible();
    void onAppAsleep();
    void onAppAwake();
    void onAppAboutToQuit();
    void onLowMemory(bb::LowMemoryWarningLevel::Type level);

    void onPoll();

    // The sidebar and the menu pages it opens (account, interface, proxy, files cache) and
    // the update check. Each page's part fills in its own slots.
    void onOpenMenu();
    void onCloseMenu();
    void onOpenAccount();
    void onOpenInterface();
    void onCloseInterface();
    void onOpenProxy();
    void onCloseProxy();
    void onCheckUpdates();
    void onOpenFilesCache();
    void onCloseFilesCache();

private slots:
    void onStdout();
    void onStderr();
    void onBackendStateChanged(QProcess::ProcessState state);
    void onBackendError(QProcess::ProcessError error);
    void onBackendFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onBackendRetryTimeout();
    void onInitNotifications();
    void onRequestBackendState();
    void onUiRunningMarkerTick();
    void onUiAliveMarkerTick();
    void onInvoked(const bb::system::InvokeRequest &request);
    void onChildCardDone(const bb::system::CardDoneMessage &message);

private:
    void setStatus(const QString &text);
    void buildShell();
    void buildScreens();
    void createParts();
    // The chat list's and the conversation's signals to each other (controller_parts.cpp).
    void connectChatListAndConversation();
    // The chat and user information screens and the searches, and their signals.
    void createInfoParts();
    void connectInfoParts();
    // "me" and "user" events about the own account (controller_user_events.cpp).
    void registerUserEvents();
    // The side menu's copy of the own user record.
    void pushOwnUser(qint64 namedPhoto);
    void createCallsPart();
    void createFilesPart();
    // "Save as…", the attach button and the sending of a picked file (controller_files.cpp).
    void connectConversationToFiles();
    // The voice and video-note steps of a file's arrival and the viewers' stop of the players.
    void connectVoiceVideoToFiles();
    // The inline video note ends when a page opens over the chat (menu, account, interface,
    // proxy, files cache); a stop already under way is left to finish.
    void stopVideoNotePlayback();
    void createMenuParts();
    void connectMenuParts();
    void createLinksPart();
    void connectLinksPart();
    // "chats 60", unless the chat list was asked for in this login already.
    void requestChatsOnce();
    void runStartupSteps();
    void loadUiPerfSettings();

    // Login and connection events.
    void handleAuthState(const QVariantMap &event);
    void handleCodeInfo(const QVariantMap &event);
    void handleTdError(const QVariantMap &event);
    void handleConnectionState(const QVariantMap &event);
    void dropPerLoginState();
    // After a menu page closes: the login screen when not logged in, else the open chat, else
    // the chat list.
    void showMainScreenAfterMenu();
    // The proxy page and the update check (controller_proxy.cpp).
    void createProxyParts();

    bb::cascades::Application *m_application = nullptr;
    QString m_appDir;
    QString m_dataDir;

    // The controller's helpers, each in its own .h/.cpp pair in src/app/: the status line and
    // the logs, the marker files, the events file's reader and the backend link. Declared
    // before the parts, so they outlive them.
    std::unique_ptr<UiLog> m_uiLog;
    // The status line's text by the name the parts' creation reads (UiLog keeps it).
    const QString &m_statusText;
    std::unique_ptr<LifeMarkers> m_markers;
    std::unique_ptr<EventsPump> m_events;
    std::unique_ptr<BackendLink> m_link;

    // Shell controls.
    bb::cascades::Page *m_rootPage = nullptr;
    bb::cascades::Container *m_rootContainer = nullptr;
    bb::MemoryInfo *m_memoryMonitor = nullptr;
    bb::system::InvokeManager *m_invokeManager = nullptr;
    QNetworkAccessManager *m_network = nullptr;

    std::array<QVector<EventHandler>, corvid::kEventTypeCount> m_eventHandlers;
    QVector<std::function<void(bool)>> m_loginResetHandlers;
    QVector<std::function<void(bool)>> m_foregroundHandlers;
    QVector<std::function<void()>> m_lowMemoryHandlers;

    QHash<int, QVector<std::function<void()>>> m_startupSteps;
    bool m_startupStepsRan = false;

    // The parts, released before the scene (which holds their screens' controls); the files'
    // owner after them, as the parts hold connections to it.
    std::unique_ptr<FileTransfers> m_files;
    std::unique_ptr<InfoTables> m_infoTables;
    std::unique_ptr<Look> m_look;
    std::unique_ptr<LoginScreen> m_loginPart;
    std::unique_ptr<ConversationController> m_conversationPart;
    std::unique_ptr<ConversationVoiceVideo> m_voiceVideoPart;
    std::unique_ptr<ChatListController> m_chatListPart;
    std::unique_ptr<ChatInfoPage> m_chatInfoPart;
    std::unique_ptr<UserInfoPage> m_userInfoPart;
    std::unique_ptr<ChatSearch> m_searchPart;
    std::unique_ptr<ProxyPage> m_proxyPart;
    std::unique_ptr<UpdateChecker> m_updatesPart;
    std::unique_ptr<CallsController> m_callsPart;
    std::unique_ptr<FilesPart> m_filesPart;
    std::unique_ptr<SideMenu> m_sideMenuPart;
    std::unique_ptr<InterfacePage> m_interfacePart;
    std::unique_ptr<Invocations> m_linksPart;
};
