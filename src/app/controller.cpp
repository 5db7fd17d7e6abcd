// Start-up of the controller and the containers of its screens.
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
#include "app/service_datagram.h"
#include "app/ui_timing.h"

#include "common/app_paths.h"
#include "common/shared_settings.h"

#include <bb/cascades/application.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/pane.h>
#include <bb/cascades/tabbedpane.h>
#include <bb/cascades/textcontrols.h>
#include <bb/system/InvokeManager.h>
#include <corvid/platform/paths.h>

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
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

}  // namespace

DuVezudOzoda::DuVezudOzoda(bb::cascades::Application *application) : QObject(nullptr), m_application(application) {
    // Folders: the data folder is "../../data" from the program's own folder (the platform
    // layer lets CORVID_DATA_DIR move it, as it does for every program of the package).
    m_appDir = QCoreApplication::applicationDirPath();
    m_dataDir = qEnvironmentVariableIsEmpty("CORVID_DATA_DIR")
                    ? QString::fromStdString(corvid::app_data_dir_for(m_appDir.toStdString()))
                    : corvid::platform::dataDir();

    // Markers first, so they exist even when a later step stops the start-up.
    m_foreground = true;
    writeUiRunningMarker();
    m_runningMarkerTimer = new QTimer(this);
    connect(m_runningMarkerTimer, &QTimer::timeout, this, &DuVezudOzoda::onUiRunningMarkerTick);
    m_runningMarkerTimer->start(ui_timing::runningMarkerIntervalMs());
    m_alive = true;
    writeUiAliveMarker();
    m_aliveMarkerTimer = new QTimer(this);
    connect(m_aliveMarkerTimer, &QTimer::timeout, this, &DuVezudOzoda::onUiAliveMarkerTick);
    m_aliveMarkerTimer->start(ui_timing::aliveMarkerIntervalMs());

    loadUiPerfSettings();

    // The files' owner registers for "file" before any part, so every part hears of an
    // arrival after the queues and the path tables have taken it in.
    m_files = std::make_unique<FileTransfers>(*this);
    m_infoTables = std::make_unique<InfoTables>(*this);

    // Backend mode, fixed for the life of the process.
    const QByteArray useService = qgetenv("UI_USE_SERVICE_BACKEND");
    if (!useService.isEmpty())
        m_serviceMode = useService == "1";
    else
        m_serviceMode = qgetenv("UI_USE_LOCAL_BACKEND") == "0";
    m_servicePort = service_command_port();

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
    registerProbeCommands();

    if (m_application) {
        connect(m_application, &bb::cascades::Application::thumbnail, this, &DuVezudOzoda::onAppThumbnailed);
        connect(m_application, &bb::cascades::Application::fullscreen, this, &DuVezudOzoda::onAppFullscreen);
        connect(m_application, &bb::cascades::Application::invisible, this, &DuVezudOzoda::onAppInvisible);
        connect(m_application, &bb::cascades::Application::asleep, this, &DuVezudOzoda::onAppAsleep);
        connect(m_application, &bb::cascades::Application::awake, this, &DuVezudOzoda::onAppAwake);
        connect(m_application, &QCoreApplication::aboutToQuit, this, &DuVezudOzoda::onAppAboutToQuit);
    }

    m_retryTimer = new QTimer(this);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, &DuVezudOzoda::onBackendRetryTimeout);
    m_retryCount = 0;

    startBackendAttempt();

    m_pollIdleInterval = 1000;
    m_pollCurrentInterval = 1000;
    m_pollActiveInterval = 200;
    m_pollActivityCountdown = 0;
    m_pollTimer = new QTimer(this);
    connect(m_pollTimer, &QTimer::timeout, this, &DuVezudOzoda::onPoll);
    restartPollTimer(m_pollCurrentInterval);
    startEventsWatch();

    QTimer::singleShot(500, this, &DuVezudOzoda::onInitNotifications);
    // The steps later parts complete (opening a chat from the Hub, a pending share).
    QTimer::singleShot(0, this, &DuVezudOzoda::runStartupSteps);
}

// Members are released in reverse order; the process object kills a child that still runs.
// The orderly shutdown (markers, "quit", socket) happens in onAppAboutToQuit.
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

void DuVezudOzoda::buildShell() {
    setStatus(QStringLiteral("Starting\u2026"));
    m_logView = new bb::cascades::TextArea();
    m_logView->setObjectName(QStringLiteral("debug_log"));
    m_logView->setEditable(false);
    m_logView->setText(QString());
    m_logView->setPreferredHeight(220);
    m_logView->setVisible(false);
}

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
    m_rootContainer->add(m_logView);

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
