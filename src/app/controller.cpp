// The controller's own job: the start-up order, the shell and the screens' containers, the
// event dispatcher with the login and connection events, the login screen's actions, and the
// members the design names, forwarded to the helper that does the work (UiLog, LifeMarkers,
// EventsPump, BackendLink).
#include "app/controller.h"

#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"

#include "chat_info/chat_info_page.h"
#include "search/chat_search.h"
#include "user_info/user_info_page.h"

#include "calls/calls_controller.h"
#include "chats/chat_list_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation/conversation_voice_video.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"
#include "login/login_screen.h"
#include "ui_kit/look.h"
#include "proxy/proxy_page.h"
#include "updates/update_checker.h"
#include "side_menu/side_menu.h"
#include "interface_page/interface_page.h"
#include "links/invocations.h"

#include "ui_kit/env_list.h"
#include "app/login_notices.h"
#include "app/shell_probe.h"

#include "common/app_paths.h"
#include "common/event_catalog.h"
#include "common/private_folder.h"
#include "common/shared_settings.h"
#include "event_link/command_lines.h"
#include "event_link/event_fields.h"

#include <bb/cascades/application.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>
#include <bb/cascades/textcontrols.h>
#include <bb/system/InvokeManager.h>
#include <bb/system/InvokeTargetReply.h>
#include <bb/system/SystemToast.h>
#include <corvid/platform/paths.h>

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QPixmapCache>
#include <QTimer>

namespace {

// A screen takes all the room the root stack has.
bb::cascades::Container *fillingScreen(bb::cascades::Container *screen) {
    using namespace bb::cascades;
    auto *props = new StackLayoutProperties();
    props->setSpaceQuota(1);
    screen->setLayoutProperties(props);
    screen->setHorizontalAlignment(HorizontalAlignment::Fill);
    screen->setVerticalAlignment(VerticalAlignment::Fill);
    return screen;
}

// The data folder is "../../data" from the program's own folder (the platform layer lets
// CORVID_DATA_DIR move it, as it does for every program of the package).
QString dataFolderFor(const QString &appDir) {
    return qEnvironmentVariableIsEmpty("CORVID_DATA_DIR")
               ? QString::fromStdString(corvid::app_data_dir_for(appDir.toStdString()))
               : corvid::platform::dataDir();
}

// Login actions: results other than Sent/Held leave the fields as typed and say so.
bool delivered(SendResult result) { return result == SendResult::Sent || result == SendResult::Held; }

}  // namespace

DuVezudOzoda::DuVezudOzoda(bb::cascades::Application *application)
    : QObject(nullptr),
      m_application(application),
      m_appDir(QCoreApplication::applicationDirPath()),
      m_dataDir(dataFolderFor(m_appDir)),
      m_uiLog(std::make_unique<UiLog>(m_dataDir)),
      m_statusText(m_uiLog->statusText()) {
    corvid::make_private_folder(QFile::encodeName(m_dataDir).toStdString());
    connect(m_uiLog.get(), &UiLog::statusChanged, this, [this](const QString &text) {
        if (m_loginPart) m_loginPart->setStatus(text);
    });
    // Markers first, so they exist even when a later step stops the start-up.
    m_markers = std::make_unique<LifeMarkers>(m_dataDir);

    loadUiPerfSettings();

    // The files' owner registers for "file" before any part, so every part hears of an
    // arrival after the queues and the path tables have taken it in.
    m_files = std::make_unique<FileTransfers>(*this);
    m_infoTables = std::make_unique<InfoTables>(*this);

    m_events = std::make_unique<EventsPump>(m_dataDir, *m_uiLog);
    connect(m_events.get(), &EventsPump::pollDue, this, &DuVezudOzoda::onPoll);
    connect(m_events.get(), &EventsPump::eventRead, this, &DuVezudOzoda::handleEventMap);
    // Backend mode, fixed for the life of the process.
    m_link = std::make_unique<BackendLink>(m_appDir, m_dataDir, *m_uiLog, *m_events);
    connect(m_link.get(), &BackendLink::toastRequested, this, &DuVezudOzoda::showToast);
    connect(m_link.get(), &BackendLink::phoneNumberFromSettings, this, [this](const QString &phone) {
        if (phoneField && phoneField->text().isEmpty()) phoneField->setText(phone);
    });

    m_memoryMonitor = new bb::MemoryInfo(this);
    connect(m_memoryMonitor, &bb::MemoryInfo::lowMemory, this, &DuVezudOzoda::onLowMemory);
    m_invokeManager = new bb::system::InvokeManager(this);
    connect(m_invokeManager, &bb::system::InvokeManager::invoked, this, &DuVezudOzoda::onInvoked);
    connect(m_invokeManager, &bb::system::InvokeManager::childCardDone, this, &DuVezudOzoda::onChildCardDone);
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
    return {loginScreen,     chatListScreen,   chatScreen,  chatInfoScreen,    userInfoScreen,   accountScreen,
            interfaceScreen, filesCacheScreen, proxyScreen, photoViewerScreen, videoViewerScreen};
}

void DuVezudOzoda::showOnlyScreen(bb::cascades::Container *screen) {
    for (bb::cascades::Container *each : allScreens())
        if (each) each->setVisible(each == screen);
}

void DuVezudOzoda::buildScreens() {
    using namespace bb::cascades;
    // One top-to-bottom stack under the root page: the screens (one visible at a time) and
    // the hidden debug log. Each part builds its own screen.
    createParts();
    m_rootContainer = new Container();
    m_rootContainer->setObjectName(QStringLiteral("root"));
    auto addScreen = [this](Container *screen) {
        screen->setVisible(false);
        m_rootContainer->add(screen);
        return screen;
    };
    loginScreen = addScreen(fillingScreen(m_loginPart->screen()));
    chatListScreen = addScreen(fillingScreen(m_chatListPart->screen()));
    chatScreen = addScreen(fillingScreen(m_conversationPart->chatScreen().chatScreen));
    chatInfoScreen = addScreen(fillingScreen(m_chatInfoPart->screen()));
    userInfoScreen = addScreen(fillingScreen(m_userInfoPart->screen()));
    accountScreen = addScreen(fillingScreen(m_sideMenuPart->accountScreen()));
    interfaceScreen = addScreen(fillingScreen(m_interfacePart->screen()));
    filesCacheScreen = addScreen(fillingScreen(m_filesPart->filesCachePage().screen()));
    proxyScreen = addScreen(fillingScreen(m_proxyPart->screen()));
    photoViewerScreen = addScreen(fillingScreen(m_filesPart->photoViewer().screen()));
    videoViewerScreen = addScreen(fillingScreen(m_filesPart->videoViewer().screen()));
    m_rootContainer->add(m_uiLog->view());

    // Not logged in yet: the login screen comes first.
    showOnlyScreen(loginScreen);

    // The application owns the scene it shows; without one the controller owns the page.
    m_rootPage = new Page(m_application ? nullptr : this);
    m_rootPage->setObjectName(QStringLiteral("root_page"));
    m_rootPage->setContent(m_rootContainer);
    m_rootPage->setActionBarVisibility(ChromeVisibility::Hidden);
    // The side menu's tabbed pane holds the root page and is the scene.
    bb::cascades::TabbedPane *pane = m_sideMenuPart->buildPane(m_rootPage, m_application ? nullptr : this);
    connectMenuParts();
    if (m_application) m_application->setScene(pane);
}

// -- The event dispatcher and the login and connection events.

void DuVezudOzoda::registerEventHandler(corvid::Event type, EventHandler handler) {
    if (handler) m_eventHandlers[std::size_t(type)].append(std::move(handler));
}

void DuVezudOzoda::registerLoginResetHandler(std::function<void(bool realLogout)> handler) {
    if (handler) m_loginResetHandlers.append(std::move(handler));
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
        case corvid::Event::Need:
            setStatus(QStringLiteral("Need: ") + corvid::eventText(event, corvid::EventMember::What));
            break;
        case corvid::Event::CodeInfo:
            handleCodeInfo(event);
            break;
        case corvid::Event::TdError:
            handleTdError(event);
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
    const bool wasAuthorized = authorized;
    authorized = state == QLatin1String("Ready");

    if (!authorized) {
        // A real logout ends this account's session: the next login may be another account,
        // which must not see these chats, users or a chat list that is never reloaded.
        const bool realLogout = state == QLatin1String("WaitPhoneNumber") || state == QLatin1String("Closed") ||
                                state == QLatin1String("LoggingOut");
        dropPerLoginState();
        if (realLogout && (wasAuthorized || chatsRequested)) {
            forgetAccountChats();
            chatsRequested = false;
        }
        const auto resetHandlers = m_loginResetHandlers;
        for (const auto &reset : resetHandlers) reset(realLogout);
    }

    // One screen at a time: whatever page was open (interface, proxy, viewers, chat info)
    // is hidden, not left stacked over the login or chat list.
    bb::cascades::Container *target = !authorized ? loginScreen : (currentChatId() == 0 ? chatListScreen : chatScreen);
    showOnlyScreen(target);
    if (chatsList)
        chatsList->setScrollRole(chatListScreen && chatListScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                               : bb::cascades::ScrollRole::None);
    if (messagesList)
        messagesList->setScrollRole(chatScreen && chatScreen->isVisible() ? bb::cascades::ScrollRole::Main
                                                                          : bb::cascades::ScrollRole::None);

    // The links part sends a pending user name's "resolve" after this, in its own handler.
    if (authorized) requestChatsOnce();
}

void DuVezudOzoda::dropPerLoginState() {
    ownUserId = 0;
    ownPhotoFileId = 0;
    ownName.clear();
    ownUsername.clear();
    ownPhone.clear();
}

void DuVezudOzoda::handleCodeInfo(const QVariantMap &event) {
    const QString delivery = corvid::eventText(event, corvid::EventMember::Delivery);
    appendLog(QStringLiteral("[event] code_info delivery=%1").arg(delivery));
    const QString toast = code_delivery_toast(delivery);
    if (!toast.isEmpty()) showToast(toast);
}

void DuVezudOzoda::handleTdError(const QVariantMap &event) {
    const TdErrorNotice error = read_td_error(corvid::eventText(event, corvid::EventMember::Json));
    if (error.message.isEmpty()) {
        appendLog(QStringLiteral("[event] td_error"));
        return;
    }
    if (error.concernsUser || !authorized) showToast(error.message);
    appendLog(QStringLiteral("[event] td_error extra=%1 message=%2").arg(error.extra, error.message));
}

void DuVezudOzoda::handleConnectionState(const QVariantMap &event) {
    connectionState = corvid::eventText(event, corvid::EventMember::State);
    if (connectionState.isEmpty()) connectionState = QStringLiteral("unknown");
    // The message history redraws the pending rows with it (its own handler runs next).
    if (messagesList) messagesList->setProperty("td_connection_state", connectionState);
}

// -- The login screen's actions.

void DuVezudOzoda::onSendPhone() {
    appendLog(QStringLiteral("ui: send phone"));
    if (!phoneField) return;
    const QString number = login_phone_number(phoneField->text());
    phoneField->setText(number);
    if (number.isEmpty()) {
        showToast(QStringLiteral("Enter phone (+E.164)"));
        return;
    }
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Phone, {number}))))
        showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onSendCode() {
    appendLog(QStringLiteral("ui: send code"));
    const QString code = codeField ? codeField->text() : QString();
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Code, {code})))) showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onResendCode() {
    appendLog(QStringLiteral("ui: resend code"));
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Resend)))) showToast(QStringLiteral("Not sent"));
}

void DuVezudOzoda::onSendPassword() {
    appendLog(QStringLiteral("ui: send password"));
    const QString password = passwordField ? passwordField->text() : QString();
    if (!delivered(sendLine(corvid::commandLine(corvid::Command::Password, {password}))))
        showToast(QStringLiteral("Not sent"));
}

// -- Forwarded to the helpers.

SendResult DuVezudOzoda::sendLine(const QString &line) { return m_link->sendLine(line); }
void DuVezudOzoda::onRequestBackendState() { m_link->requestState(); }
void DuVezudOzoda::onBackendRetryTimeout() { m_link->startAttempt(); }
void DuVezudOzoda::onStdout() { m_link->readStdout(); }
void DuVezudOzoda::onStderr() { m_link->readStderr(); }
void DuVezudOzoda::onBackendStateChanged(QProcess::ProcessState state) { m_link->onStateChanged(state); }
void DuVezudOzoda::onBackendError(QProcess::ProcessError error) { m_link->onError(error); }
void DuVezudOzoda::onBackendFinished(int exitCode, QProcess::ExitStatus exitStatus) {
    m_link->onFinished(exitCode, exitStatus);
}

void DuVezudOzoda::onInitNotifications() {
    // The links part logs a failed start as it does every invocation's answer.
    if (bb::system::InvokeTargetReply *reply = m_link->startService(m_invokeManager))
        connect(reply, &bb::system::InvokeTargetReply::finished, m_linksPart.get(), &Invocations::onInvokeFinished);
}

void DuVezudOzoda::onInvoked(const bb::system::InvokeRequest &request) {
    if (m_linksPart->onInvoked(request) != Invocations::Route::Call) return;
    // "corvid://call": the call part answers it.
    if (m_callsPart) m_callsPart->handleCallInvocation(request);
}

void DuVezudOzoda::onChildCardDone(const bb::system::CardDoneMessage &) {}

// The poll tick: the local backend's output, the events file and, while the log view is open,
// the backend's own log; any of them sets the pace of the next ticks.
void DuVezudOzoda::onPoll() {
    bool activity = m_link->drainOutput();
    if (m_events->dispatchNewLines()) activity = true;
    if (m_uiLog->viewOpen() && m_uiLog->tailBackendLog()) activity = true;
    m_events->settleInterval(activity, backgroundMode);
}

bool DuVezudOzoda::eventsFileWatched() const { return m_events->fileWatched(); }

void DuVezudOzoda::setStatus(const QString &text) { m_uiLog->setStatus(text); }
void DuVezudOzoda::appendCompleteLogLine(const QString &line) { m_uiLog->append(line); }
void DuVezudOzoda::appendUiFileLog(const QString &text) { m_uiLog->appendToFile(text); }
void DuVezudOzoda::handleOutput(const QString &text) { m_uiLog->takeStdout(text); }
bool DuVezudOzoda::tailZuvovLog() { return m_uiLog->tailBackendLog(); }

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

// -- The application's state: the markers, the poll's pace and the parts' handlers.

void DuVezudOzoda::onUiRunningMarkerTick() { m_markers->runningTick(); }
void DuVezudOzoda::onUiAliveMarkerTick() { m_markers->aliveTick(); }

void DuVezudOzoda::onAppFullscreen() {
    appendLog(QStringLiteral("app: fullscreen"));
    m_markers->enterFront();
    backgroundMode = false;
    m_events->cameToFront();
    for (const auto &handler : m_foregroundHandlers) handler(true);
}

void DuVezudOzoda::onAppThumbnailed() {
    appendLog(QStringLiteral("app: thumbnailed"));
    m_markers->leaveFront();
    for (const auto &handler : m_foregroundHandlers) handler(false);
    backgroundMode = true;
    m_events->wentToBackground();
}

void DuVezudOzoda::onAppInvisible() {
    appendLog(QStringLiteral("app: invisible"));
    m_markers->leaveFront();
}

void DuVezudOzoda::onAppAsleep() {
    appendLog(QStringLiteral("app: asleep"));
    m_markers->leaveFront();
}

void DuVezudOzoda::onAppAwake() {
    appendLog(QStringLiteral("app: awake"));
    m_markers->awake(!backgroundMode);
}

void DuVezudOzoda::onLowMemory(bb::LowMemoryWarningLevel::Type level) {
    for (const auto &handler : m_lowMemoryHandlers) handler();
    QPixmapCache::clear();
    m_uiLog->clear();
    m_events->slowForLowMemory();
    if (m_uiLog->viewOpen()) appendLog(QStringLiteral("app: low_memory level=%1").arg(int(level)));
}

void DuVezudOzoda::onAppAboutToQuit() {
    appendLog(QStringLiteral("app: aboutToQuit"));
    m_markers->quit();
    for (const auto &handler : m_foregroundHandlers) handler(false);
    m_link->stopForQuit();
}
