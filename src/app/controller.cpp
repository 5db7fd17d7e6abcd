// The controller's own job: the start-up order, the screens' stack, the event dispatcher with
// the login and connection events, and what connects the parts to its own members. The jobs it
// hands on each live in their own pair in src/app/ (docs/ARCHITECTURE.md lists them).
#include "app/controller.h"

#include "app/online_state_refresh.h"
#include "app/shell_probe.h"
#include "calls/calls_controller.h"
#include "chat_info/chat_info_page.h"
#include "chats/chat_list_controller.h"
#include "common/app_paths.h"
#include "common/data_folder.h"
#include "common/event_catalog.h"
#include "common/shared_settings.h"
#include "conversation/conversation_controller.h"
#include "event_link/event_fields.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "interface_page/interface_page.h"
#include "links/invocations.h"
#include "login/login_screen.h"
#include "proxy/proxy_page.h"
#include "side_menu/side_menu.h"
#include "ui_kit/avatar_images.h"
#include "ui_kit/data_file.h"
#include "ui_kit/env_list.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"
#include "user_info/user_info_page.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"

#include <bb/cascades/application.h>
#include <bb/cascades/button.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/tabbedpane.h>
#include <bb/cascades/textcontrols.h>
#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeTargetReply.h>
#include <bb/system/SystemToast.h>
#include <corvid/platform/paths.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTimer>

namespace {

// The data folder is "../../data" from the program's own folder (the platform layer lets
// CORVID_DATA_DIR move it, as it does for every program of the package).
QString dataFolderFor(const QString &appDir) {
    return qEnvironmentVariableIsEmpty("CORVID_DATA_DIR")
               ? QString::fromStdString(corvid::app_data_dir_for(appDir.toStdString()))
               : corvid::platform::dataDir();
}

}  // namespace

DuVezudOzoda::DuVezudOzoda(bb::cascades::Application *application)
    : QObject(nullptr),
      m_application(application),
      m_appDir(QCoreApplication::applicationDirPath()),
      m_dataDir(dataFolderFor(m_appDir)),
      m_uiLog(std::make_unique<UiLog>(m_dataDir)),
      m_statusText(m_uiLog->statusText()) {
    connect(m_uiLog.get(), &UiLog::statusChanged, this, [this](const QString &text) {
        if (m_parts) m_parts->login().setStatus(text);
    });
    // Markers first, so they exist even when a later step stops the start-up.
    m_markers = std::make_unique<LifeMarkers>(m_dataDir);

    loadUiPerfSettings();

    m_events = std::make_unique<EventsPump>(m_dataDir, *m_uiLog);
    connect(m_events.get(), &EventsPump::pollDue, this, &DuVezudOzoda::onPoll);
    connect(m_events.get(), &EventsPump::eventRead, this, &DuVezudOzoda::handleEventMap);
    // Backend mode, fixed for the life of the process.
    m_link = std::make_unique<BackendLink>(m_appDir, m_dataDir, *m_uiLog, *m_events);
    m_lifecycle = std::make_unique<AppLifecycle>(*m_uiLog, *m_markers, *m_events, *m_link);
    // The files' owner registers for "file" before any part, so every part hears of an
    // arrival after the queues and the path tables have taken it in; it follows the life cycle.
    m_files = std::make_unique<FileTransfers>(*this);
    m_infoTables = std::make_unique<InfoTables>(*this);
    connect(m_link.get(), &BackendLink::toastRequested, this, &DuVezudOzoda::showToast);
    connect(m_link.get(), &BackendLink::phoneNumberFromSettings, this, [this](const QString &phone) {
        if (phoneField && phoneField->text().isEmpty()) phoneField->setText(phone);
    });

    m_memoryMonitor = new bb::MemoryInfo(this);
    connect(m_memoryMonitor, &bb::MemoryInfo::lowMemory, this, &DuVezudOzoda::onLowMemory);
    m_invokeManager = new bb::system::InvokeManager(this);
    connect(m_invokeManager, &bb::system::InvokeManager::invoked, this, &DuVezudOzoda::onInvoked);
    connect(m_invokeManager, &bb::system::InvokeManager::childCardDone, this, &DuVezudOzoda::onChildCardDone);
    new OnlineStateRefresh(this);
    m_network = new QNetworkAccessManager(this);

    // The look of this run, before any control is made: the interface scale and the theme.
    m_look = std::make_unique<Look>(m_appDir, m_dataDir);
    loadThemeSetting();
    applyTheme();
    m_look->detectUiScale(uiDebug, [this](const QString &line) { appendLog(line); });

    buildShell();
    buildScreens();
    register_shell_probe_commands(*this);

    if (m_application) {
        connect(m_application, &bb::cascades::Application::thumbnail, this, &DuVezudOzoda::onAppThumbnailed);
        connect(m_application, &bb::cascades::Application::fullscreen, this, &DuVezudOzoda::onAppFullscreen);
        connect(m_application, &bb::cascades::Application::invisible, this, &DuVezudOzoda::onAppInvisible);
        connect(m_application, &bb::cascades::Application::asleep, this, &DuVezudOzoda::onAppAsleep);
        connect(m_application, &bb::cascades::Application::awake, this, &DuVezudOzoda::onAppAwake);
        connect(m_application, &QCoreApplication::aboutToQuit, this, &DuVezudOzoda::onAppAboutToQuit);
    }

    m_link->startAttempt();
    // The poll and the watch of the events file, after the start has set the file's place.
    m_events->start();

    QTimer::singleShot(500, this, &DuVezudOzoda::onInitNotifications);
    // The steps later parts complete (opening a chat from the Hub, a pending share).
    QTimer::singleShot(0, this, &DuVezudOzoda::runStartupSteps);
}

// Members are released in reverse order: the parts first, then the helpers (the backend
// link's process object kills a child that still runs). The orderly shutdown (markers, "quit",
// socket) happens in onAppAboutToQuit.
DuVezudOzoda::~DuVezudOzoda() = default;

void DuVezudOzoda::loadUiPerfSettings() {
    QStringList settings;
    load_env_file(settings, corvid::platform::devicePath(QLatin1String(corvid::kSharedSettingsFolder) +
                                                         QLatin1Char('/') + QLatin1String(corvid::kDebugSettingsFile)));
    bubblesDisabled = env_truthy(get_env_value(settings, QStringLiteral("UI_DISABLE_BUBBLES")));
    uiDebug = env_truthy(get_env_value(settings, QStringLiteral("UI_DEBUG")));
    const QByteArray processDebug = qgetenv("UI_DEBUG");
    if (!processDebug.isEmpty()) uiDebug = env_truthy(QString::fromUtf8(processDebug));
}

// The debug log's view is UiLog's; buildScreens places it under the screens.
void DuVezudOzoda::buildShell() { setStatus(QStringLiteral("Starting\u2026")); }

QList<bb::cascades::Container *> DuVezudOzoda::allScreens() const {
    return m_screens ? m_screens->screens() : QList<bb::cascades::Container *>();
}

void DuVezudOzoda::showOnlyScreen(bb::cascades::Container *screen) {
    if (m_screens) m_screens->showOnly(screen);
}

bb::cascades::Container *DuVezudOzoda::visibleScreen() const { return m_screens ? m_screens->visible() : nullptr; }

void DuVezudOzoda::buildScreens() {
    // Each part builds its own screen.
    createParts();
    m_screens = std::make_unique<ScreenStack>();
    loginScreen = m_screens->add(loginPart().screen());
    chatListScreen = m_screens->add(chatListPart().screen());
    chatScreen = m_screens->add(conversationPart().chatScreen().chatScreen);
    chatInfoScreen = m_screens->add(chatInfoPart().screen());
    userInfoScreen = m_screens->add(userInfoPart().screen());
    accountScreen = m_screens->add(sideMenuPart().accountScreen());
    interfaceScreen = m_screens->add(interfacePart().screen());
    filesCacheScreen = m_screens->add(filesPart().filesCachePage().screen());
    proxyScreen = m_screens->add(proxyPart().screen());
    photoViewerScreen = m_screens->add(filesPart().photoViewer().screen());
    videoViewerScreen = m_screens->add(filesPart().videoViewer().screen());
    m_screens->addBelow(m_uiLog->view());

    // Not logged in yet: the login screen comes first.
    showOnlyScreen(loginScreen);

    // The application owns the scene it shows; without one the controller owns the page. The
    // side menu's tabbed pane holds the root page and is the scene.
    m_rootPage = m_screens->makePage(m_application ? nullptr : this);
    bb::cascades::TabbedPane *pane = sideMenuPart().buildPane(m_rootPage, m_application ? nullptr : this);
    // The menu's pages, once the pane's tabs exist.
    m_menuPages = std::make_unique<MenuPages>(*this, *m_parts);
    if (m_application) m_application->setScene(pane);
}

// -- The event dispatcher and the login and connection events.

void DuVezudOzoda::registerEventHandler(corvid::Event type, EventHandler handler) {
    if (handler) m_eventHandlers[std::size_t(type)].append(std::move(handler));
}

void DuVezudOzoda::registerLoginResetHandler(std::function<void(bool realLogout)> handler) {
    if (handler) m_loginResetHandlers.append(std::move(handler));
}

void DuVezudOzoda::registerBackendRestartedHandler(std::function<void()> handler) {
    if (handler) m_backendRestartedHandlers.append(std::move(handler));
}

void DuVezudOzoda::handleEventMap(const QVariantMap &event) {
    // Types outside the catalog are ignored without a log line.
    const std::optional<corvid::Event> type = corvid::eventType(event);
    if (!type) return;

    switch (*type) {
        case corvid::Event::BackendReady:
            setStatus(QStringLiteral("Backend ready"));
            break;
        case corvid::Event::AuthState:
            handleAuthState(event);
            break;
        case corvid::Event::BackendRun:
            // Every backend announces its start; one that starts while the user is logged in
            // replaces one that ended.
            if (authorized) m_newBackendWhileLoggedIn = true;
            m_link->backendAnnounced(corvid::eventInt64(event, corvid::EventMember::Pid));
            break;
        case corvid::Event::Need:
            setStatus(QStringLiteral("Need: ") + corvid::eventText(event, corvid::EventMember::What));
            break;
        case corvid::Event::CodeInfo:
            m_loginFlow->handleCodeInfo(event);
            break;
        case corvid::Event::TdError:
            m_loginFlow->handleTdError(event);
            break;
        case corvid::Event::ConnectionState:
            handleConnectionState(event);
            break;
        case corvid::Event::SendOk:
            appendLog(QStringLiteral("[event] send_ok"));
            break;
        case corvid::Event::TdClosed:
            setStatus(QStringLiteral("ZUVov closed"));
            break;
        default:
            break;
    }
    // "hub_notify_message" is for the service; other types go to the parts that registered
    // for them. A copy: a handler may register further handlers.
    const QVector<EventHandler> run = m_eventHandlers[std::size_t(*type)];
    for (const EventHandler &handler : run) handler(event);
}

void DuVezudOzoda::handleAuthState(const QVariantMap &event) {
    const QString state = corvid::eventText(event, corvid::EventMember::State);
    setStatus(QStringLiteral("Auth: ") + state);
    // A backend started again after its predecessor ended while logged in (here, or by the
    // service) passes through these on its way to Ready: nothing of the session or the screen
    // is dropped for them; only the downloads wait for the new backend.
    const bool restarting = m_link->restartingAfterEnd() || m_newBackendWhileLoggedIn;
    if (restarting && (state == QLatin1String("Unknown") || state == QLatin1String("WaitZuvovParameters"))) {
        m_files->holdForRestartedBackend();
        return;
    }
    m_newBackendWhileLoggedIn = false;
    const bool wasAuthorized = authorized;
    authorized = state == QLatin1String("Ready");

    if (authorized) m_link->loginReady();
    if (!authorized) {
        // A real logout ends this account's session: the next login may be another account,
        // which must not see these chats, users or a chat list that is never reloaded.
        const bool realLogout = state == QLatin1String("WaitPhoneNumber") || state == QLatin1String("Closed") ||
                                state == QLatin1String("LoggingOut");
        m_link->loginLost(realLogout);
        dropPerLoginState();
        if (realLogout && (wasAuthorized || chatsRequested)) {
            forgetAccountChats();
            chatsRequested = false;
        }
        const auto resetHandlers = m_loginResetHandlers;
        for (const auto &reset : resetHandlers) reset(realLogout);
    }

    // One screen at a time: whatever page was open (interface, proxy, viewers, chat info)
    // is hidden, not left stacked over the login or chat list. A restarted backend's Ready
    // leaves the user on the screen they are on.
    if (!(restarting && authorized && wasAuthorized)) {
        bb::cascades::Container *target =
            !authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen);
        showOnlyScreen(target);
    }
    if (chatsList)
        chatsList->setScrollRole(chatListScreen && chatListScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                               : bb::cascades::ScrollRole::None);
    if (messagesList)
        messagesList->setScrollRole(chatScreen && chatScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                          : bb::cascades::ScrollRole::None);

    // The links part sends a pending user name's "resolve" after this, in its own handler.
    if (authorized) requestChatsOnce();
    if (restarting && authorized && wasAuthorized) {
        const auto restartedHandlers = m_backendRestartedHandlers;
        for (const auto &restarted : restartedHandlers) restarted();
    }
}

void DuVezudOzoda::handleConnectionState(const QVariantMap &event) {
    connectionState = corvid::eventText(event, corvid::EventMember::State);
    if (connectionState.isEmpty()) connectionState = QStringLiteral("unknown");
    // The message history redraws the pending rows with it (its own handler runs next).
    set_list_connection_state(messagesList, connectionState);
}

// -- The login screen's actions (LoginFlow does the work).

void DuVezudOzoda::onSendPhone() { m_loginFlow->sendPhone(phoneField); }
void DuVezudOzoda::onSendCode() { m_loginFlow->sendCode(codeField ? codeField->text() : QString()); }
void DuVezudOzoda::onResendCode() { m_loginFlow->resendCode(); }
void DuVezudOzoda::onSendPassword() { m_loginFlow->sendPassword(passwordField ? passwordField->text() : QString()); }

// -- Forwarded to the helpers (most forwards are in the header).

void DuVezudOzoda::onBackendFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    m_link->onFinished(exitCode, exitStatus);
}

void DuVezudOzoda::onInitNotifications() {
    // The links part logs a failed start as it does every invocation's answer.
    if (bb::system::InvokeTargetReply *reply = m_link->startService(m_invokeManager))
        connect(reply, &bb::system::InvokeTargetReply::finished, &linksPart(), &Invocations::onInvokeFinished);
}

void DuVezudOzoda::onInvoked(const bb::system::InvokeRequest &request) {
    if (linksPart().onInvoked(request) != Invocations::Route::Call) return;
    // "corvid://call": the call part answers it.
    callsPart().handleCallInvocation(request);
}

void DuVezudOzoda::onChildCardDone(const bb::system::CardDoneMessage &) {}

// The poll tick: the local backend's output, the events file and, while the log view is open,
// the backend's own log; any of them sets the pace of the next ticks. The marker files due for
// their refresh are rewritten in the same wake-up.
void DuVezudOzoda::onPoll() {
    m_markers->pollTick(m_events->tickInterval());
    bool activity = m_link->drainOutput();
    if (m_events->dispatchNewLines()) activity = true;
    if (m_uiLog->viewOpen() && m_uiLog->tailBackendLog()) activity = true;
    m_events->settleInterval(activity, backgroundMode());
}

void DuVezudOzoda::onToggleDebugLog() {
    if (m_uiLog->toggleView()) m_events->keepActive();
}

void DuVezudOzoda::showToast(const QString &text) {
    auto *toast = new bb::system::SystemToast(this);
    toast->setBody(text);
    // Released once it has been shown, so toasts do not pile up for the life of the program.
    connect(toast, &bb::system::SystemToast::finished, toast, &QObject::deleteLater);
    toast->show();
}

void DuVezudOzoda::onLowMemory(bb::LowMemoryWarningLevel::Type level) { m_lifecycle->lowMemory(int(level)); }

// -- The parts (InterfaceParts creates and connects them) and what reaches the controller.

void DuVezudOzoda::createParts() {
    m_parts = std::make_unique<InterfaceParts>(*this, *m_look, !bubblesDisabled);
    LoginScreen &login = m_parts->login();
    login.setStatus(m_statusText);
    phoneField = login.phoneField;
    codeField = login.codeField;
    passwordField = login.passwordField;
    m_loginFlow = std::make_unique<LoginFlow>(*this);
    connect(login.phoneButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendPhone);
    connect(login.codeButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendCode);
    connect(login.resendButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onResendCode);
    connect(login.passwordButton, &bb::cascades::Button::clicked, this, &DuVezudOzoda::onSendPassword);
    messagesList = conversationPart().messagesList();
    // Texts sent to a backend that ended before it took them go back to their chats.
    connect(m_link.get(), &BackendLink::childFinished, &conversationPart(), &ConversationController::onBackendGone);
    // Texts and edits held for a backend are its own once the link has passed them on.
    connect(m_link.get(), &BackendLink::heldLinesHandedOver, &conversationPart(),
            &ConversationController::onHeldLinesHandedOver);
    chatsList = chatListPart().listView();
    chatsModel = chatListPart().rows();
    chatList = chatListPart().model();
    chatItemProvider = chatListPart().itemProvider();
    // After the parts whose "user" handlers run first (the information tables, the chat
    // header, the message rows, the user information screen).
    m_ownAccount = std::make_unique<OwnAccount>(*this, *m_uiLog);
    connect(m_ownAccount.get(), &OwnAccount::changed, &sideMenuPart(), &SideMenu::setOwnUser);
    connect(&interfacePart(), &InterfacePage::themeChangeRequested, this, &DuVezudOzoda::applyTheme);
    connect(&linksPart(), &Invocations::chatListWanted, this, &DuVezudOzoda::requestChatsOnce);
}

void DuVezudOzoda::requestChatsOnce() {
    if (chatsRequested) return;
    chatsRequested = true;
    // The chat list follows its loads: one a backend's end cuts short is asked again.
    chatListPart().loadChats();
}

void DuVezudOzoda::registerStartupStep(StartupStep step, std::function<void()> action) {
    m_startupSteps.add(step, std::move(action));
}

// -- After a menu page closes.

void DuVezudOzoda::showMainScreenAfterMenu() {
    showOnlyScreen(!authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen));
}

void DuVezudOzoda::applyTheme() { m_look->apply(m_application ? m_application->themeSupport() : nullptr); }

// -- The open chat and the tracked call; parts built before their owners see none.

const OpenChat &DuVezudOzoda::openChat() const {
    static const OpenChat none;
    return m_parts ? conversationPart().openChat() : none;
}

const ActiveCallState &DuVezudOzoda::activeCall() const {
    static const ActiveCallState none;
    return m_parts ? callsPart().activeCall() : none;
}

qint64 DuVezudOzoda::currentChatId() const { return conversationPart().openChat().currentChatId; }
void DuVezudOzoda::openChatFromRow(const QVariantMap &row) { conversationPart().openChatFromRow(row); }
void DuVezudOzoda::openChatById(qint64 chatId, const QString &titleHint) {
    conversationPart().openChatById(chatId, titleHint);
}

// -- The chat list (ChatListController and its model do the work).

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

void DuVezudOzoda::onLoadChats() { chatListPart().loadChats(); }
void DuVezudOzoda::forgetAccountChats() { chatListPart().forgetAccountChats(); }
void DuVezudOzoda::setAvatarPathForFile(qint64 fileId, const QString &path) {
    chatListPart().setAvatarPathForFile(fileId, path);
}

QString DuVezudOzoda::ensureRoundedAvatarPng(qint64 fileId, const QString &sourcePath) {
    return ensure_rounded_avatar_png_in(dataFile(m_dataDir, corvid::data_folder::kAvatarCacheDir), fileId, sourcePath);
}
