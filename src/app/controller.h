#pragma once
// DuVezudOzoda: the one controller of the corvid interface, the top floor. It keeps the members
// and slots the design names and forwards them to the class that does the work, each in its own
// pair in src/app/: InterfaceParts (creates, owns and connects the parts), MenuPages (the side
// menu's pages), LoginFlow (the login's actions and notices), OwnAccount (the own user record),
// StartupSteps, AppLifecycle (the application's states), ScreenStack (the screens), UiLog,
// LifeMarkers, EventsPump and BackendLink. It owns the shared side tables (FileTransfers,
// InfoTables, Look) and dispatches events. docs/ARCHITECTURE.md is the map.
#include "app/app_lifecycle.h"
#include "app/backend_link.h"
#include "app/events_pump.h"
#include "app/interface_parts.h"
#include "app/life_markers.h"
#include "app/login_flow.h"
#include "app/menu_pages.h"
#include "app/own_account.h"
#include "app/screen_stack.h"
#include "app/startup_steps.h"
#include "app/ui_log.h"
#include "chats/chat_list_model.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/look.h"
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
    SendResult sendLine(const QString &line) override { return m_link->sendLine(line); }

    // The event dispatcher: one parsed event of the events file.
    void handleEventMap(const QVariantMap &event);

    // Handlers of other subsystems, run for events of their type in registration order.
    void registerEventHandler(corvid::Event type, EventHandler handler) override;
    // Per-login state of other subsystems, dropped when the login is lost; realLogout is set
    // when the account's session ended (another account may log in next).
    void registerLoginResetHandler(std::function<void(bool realLogout)> handler) override;
    void registerBackendRestartedHandler(std::function<void()> handler) override;
    void registerForegroundHandler(std::function<void(bool foreground)> handler) override {
        m_lifecycle->addForegroundHandler(std::move(handler));
    }
    void registerLowMemoryHandler(std::function<void()> handler) override {
        m_lifecycle->addLowMemoryHandler(std::move(handler));
    }

    // appendLog (PartContext) ends the line; the finished line goes to the UiLog.
    void appendCompleteLogLine(const QString &line) override { m_uiLog->append(line); }
    void appendUiFileLog(const QString &text) override { m_uiLog->appendToFile(text); }
    void handleOutput(const QString &text) { m_uiLog->takeStdout(text); }
    bool tailZuvovLog() { return m_uiLog->tailBackendLog(); }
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
    bool serviceStartAnswered() const { return m_link->serviceStartAnswered(); }
    bool isAuthorized() const override { return authorized; }
    int currentPollInterval() const { return m_events->currentInterval(); }
    // Whether the events file is watched (false: the poll timer alone reads it).
    bool eventsFileWatched() const { return m_events->fileWatched(); }
    int pollActivityCountdown() const { return m_events->activityCountdown(); }
    QStringList heldLoginLines() const { return m_link->heldLoginLines(); }
    QStringList linesWaitingForServiceProof() const { return m_link->linesWaitingForProof(); }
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
    // A backend announced its start while logged in; its states before Ready keep the session.
    bool m_newBackendWhileLoggedIn = false;
    bool chatsRequested = false;
    // The own user record (OwnAccount keeps it).
    qint64 ownUserId() const { return m_ownAccount->record().id; }
    qint64 ownPhotoFileId() const { return m_ownAccount->record().photoFileId; }
    QString ownName() const { return m_ownAccount->record().name; }
    QString ownUsername() const { return m_ownAccount->record().username; }
    QString ownPhone() const { return m_ownAccount->record().phone; }
    QString connectionState = QStringLiteral("unknown");

    // Side tables and caches.

    // Interface switches.
    bool bubblesDisabled = false;
    bool uiDebug = false;
    bool backgroundMode() const { return m_lifecycle->inBackground(); }

    // The parts (never null once the controller is constructed).
    LoginScreen &loginPart() const { return m_parts->login(); }
    ChatListController &chatListPart() const { return m_parts->chatList(); }
    ConversationController &conversationPart() const { return m_parts->conversation(); }
    // The chat and user information screens and the two searches.
    ChatInfoPage &chatInfoPart() const { return m_parts->chatInfo(); }
    UserInfoPage &userInfoPart() const { return m_parts->userInfo(); }
    ChatSearch &searchPart() const { return m_parts->search(); }
    ProxyPage &proxyPart() const { return m_parts->proxy(); }
    UpdateChecker &updatesPart() const { return m_parts->updates(); }
    CallsController &callsPart() const { return m_parts->calls(); }
    ConversationVoiceVideo &voiceVideoPart() const { return m_parts->voiceVideo(); }
    FilesPart &filesPart() const { return m_parts->files(); }
    SideMenu &sideMenuPart() const { return m_parts->sideMenu(); }
    InterfacePage &interfacePart() const { return m_parts->interfacePage(); }
    Invocations &linksPart() const { return m_parts->links(); }

    // The look, by the names the design gives it (Look does the work).
    bool darkTheme() const { return m_look->darkTheme(); }
    float uiScale() const { return m_look->uiScale(); }
    // Reads "ui_theme.txt" into the look.
    void loadThemeSetting() { m_look->loadThemeSetting(); }
    // Applies the theme: the visual style, the menu icons, the chat screen's list and every
    // part registered with the look.
    void applyTheme();
    QUrl tabMenuIconUrl() const { return m_look->tabMenuIconUrl(); }
    QUrl backIconUrl() const { return m_look->backIconUrl(); }

    // The chat list, by the names the design gives it (ChatListController does the work).
    // The rows of chatsModel, kept in order; owned by the chat list part.
    ChatListModel *chatList = nullptr;
    ChatItemProvider *chatItemProvider = nullptr;
    static bool chatRowPrecedes(const QVariantMap &a, const QVariantMap &b) { return chat_row_precedes(a, b); }
    static qint64 chatRowOrder(const QVariantMap &row) { return chat_row_order(row); }
    static qint64 chatRowLastDate(const QVariantMap &row) { return chat_row_last_date(row); }
    static qint64 chatRowId(const QVariantMap &row) { return chat_row_id(row); }
    int findChatIndexById(qint64 chatId) const { return chatList->findChatIndexById(chatId); }
    void upsertChatRow(const QVariantMap &row) { chatList->upsertChatRow(row); }
    void removeChatById(qint64 chatId) { chatList->removeChatById(chatId); }
    void sortChatsModelByOrder() { chatList->sortChatsModelByOrder(); }
    bool isAvatarFileIdUsed(qint64 fileId) const { return chatList->isAvatarFileIdUsed(fileId); }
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

    // Steps of the start-up that parts complete, run on the first turn of the event loop
    // (StartupSteps keeps them).
    using StartupStep = StartupSteps::Step;
    void registerStartupStep(StartupStep step, std::function<void()> action);

public slots:
    void onSendPhone();
    void onSendCode();
    void onResendCode();
    void onSendPassword();
    void onToggleDebugLog();

    void onAppThumbnailed() { m_lifecycle->thumbnailed(); }
    void onAppFullscreen() { m_lifecycle->fullscreen(); }
    void onAppInvisible() { m_lifecycle->invisible(); }
    void onAppAsleep() { m_lifecycle->asleep(); }
    void onAppAwake() { m_lifecycle->awake(); }
    void onAppAboutToQuit() { m_lifecycle->aboutToQuit(); }
    void onLowMemory(bb::LowMemoryWarningLevel::Type level);

    void onPoll();

    // The sidebar and the menu pages it opens (account, interface, proxy, files cache) and
    // the update check (MenuPages does the work).
    void onOpenMenu() { m_menuPages->openMenu(); }
    void onCloseMenu() { m_menuPages->closeMenu(); }
    void onOpenAccount() { m_menuPages->openAccount(); }
    void onOpenInterface() { m_menuPages->openInterface(); }
    void onCloseInterface() { m_menuPages->closeInterface(); }
    void onOpenProxy() { m_menuPages->openProxy(); }
    void onCloseProxy() { m_menuPages->closeProxy(); }
    void onCheckUpdates() { m_menuPages->checkUpdates(); }
    void onOpenFilesCache() { m_menuPages->openFilesCache(); }
    void onCloseFilesCache() { m_menuPages->closeFilesCache(); }

private slots:
    void onStdout() { m_link->readStdout(); }
    void onStderr() { m_link->readStderr(); }
    void onBackendStateChanged(QProcess::ProcessState state) { m_link->onStateChanged(state); }
    void onBackendError(QProcess::ProcessError error) { m_link->onError(error); }
    void onBackendFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onBackendRetryTimeout() { m_link->startAttempt(); }
    void onInitNotifications();
    void onRequestBackendState() { m_link->requestState(); }
    void onUiRunningMarkerTick() { m_markers->runningTick(); }
    void onUiAliveMarkerTick() { m_markers->aliveTick(); }
    void onInvoked(const bb::system::InvokeRequest &request);
    void onChildCardDone(const bb::system::CardDoneMessage &message);

private:
    void setStatus(const QString &text) { m_uiLog->setStatus(text); }
    void buildShell();
    void buildScreens();
    // The parts (InterfaceParts), then what connects them to the controller's own members.
    void createParts();
    // The inline video note ends when a page opens over the chat (menu, account, interface,
    // proxy, files cache); a stop already under way is left to finish.
    void stopVideoNotePlayback() { m_menuPages->stopVideoNotePlayback(); }
    // "chats 60", unless the chat list was asked for in this login already.
    void requestChatsOnce();
    void runStartupSteps() { m_startupSteps.run(); }
    void loadUiPerfSettings();

    // Login and connection events (LoginFlow tells the code's delivery and the errors).
    void handleAuthState(const QVariantMap &event);
    void handleConnectionState(const QVariantMap &event);
    void dropPerLoginState() { m_ownAccount->forget(); }
    // After a menu page closes: the login screen when not logged in, else the open chat, else
    // the chat list.
    void showMainScreenAfterMenu();

    bb::cascades::Application *m_application = nullptr;
    QString m_appDir;
    QString m_dataDir;

    // The controller's helpers: the status line and the logs, the marker files, the events
    // file's reader, the backend link and the life cycle. Declared before the parts, so they
    // outlive them.
    std::unique_ptr<UiLog> m_uiLog;
    // The status line's text by the name the parts' creation reads (UiLog keeps it).
    const QString &m_statusText;
    std::unique_ptr<LifeMarkers> m_markers;
    std::unique_ptr<EventsPump> m_events;
    std::unique_ptr<BackendLink> m_link;
    std::unique_ptr<AppLifecycle> m_lifecycle;
    std::unique_ptr<OwnAccount> m_ownAccount;

    // Shell controls.
    bb::cascades::Page *m_rootPage = nullptr;
    std::unique_ptr<ScreenStack> m_screens;
    bb::MemoryInfo *m_memoryMonitor = nullptr;
    bb::system::InvokeManager *m_invokeManager = nullptr;
    QNetworkAccessManager *m_network = nullptr;

    std::array<QVector<EventHandler>, corvid::kEventTypeCount> m_eventHandlers;
    QVector<std::function<void(bool)>> m_loginResetHandlers;
    QVector<std::function<void()>> m_backendRestartedHandlers;

    StartupSteps m_startupSteps;

    // The parts, released before the scene (which holds their screens' controls); the files'
    // owner after them, as the parts hold connections to it.
    std::unique_ptr<FileTransfers> m_files;
    std::unique_ptr<InfoTables> m_infoTables;
    std::unique_ptr<Look> m_look;
    std::unique_ptr<InterfaceParts> m_parts;
    std::unique_ptr<LoginFlow> m_loginFlow;
    std::unique_ptr<MenuPages> m_menuPages;
};
