/*
 * Holds the application object, its theme and the single top-level window. Application registers
 * metatypes so these types can pass through queued connections and QVariant. It then creates the
 * ThemeSupport and the Window and starts the probe. setScene hands a pane to the Window, which
 * replaces the old scene, invalidates layout and is shown on first use. The Window paints the
 * theme's background and turns its native window's left-button mouse events into touchinput calls.
 */
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <unistd.h>

#include "bb/cascades/application.h"
#include "bb/cascades/datamodel.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/pane.h"
#include "bb/cascades/themesupport.h"
#include "bb/cascades/touchinput.h"
#include "bb/device/DisplayInfo.h"
#include "corvid/probe/probe.h"
#include "layout_scheduler.h"

namespace bb::cascades {

void flushLayout() { layout::flush(); }

// --- theme -------------------------------------------------------------------

void ThemeSupport::setVisualStyle(VisualStyle::Type style) {
    // Values other than Bright and Dark are ignored. Every widget repaints even when the style is
    // unchanged, but the signal goes out only on a change.
    if (style != VisualStyle::Bright && style != VisualStyle::Dark) return;
    const bool differs = style != m_style;
    m_style = style;
    for (QWidget* w : QApplication::allWidgets()) w->update();
    if (differs) emit visualStyleChanged(style);
}

QColor ThemeSupport::defaultTextColor() const {
    return m_style == VisualStyle::Dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x26, 0x26, 0x26);
}

QColor ThemeSupport::windowColorOf(VisualStyle::Type style) {
    return style == VisualStyle::Dark ? QColor(0x12, 0x12, 0x12) : QColor(0xf8, 0xf8, 0xf8);
}

// Without an Application or a theme, Dark is assumed, matching the window's fallback colour.
VisualStyle::Type currentVisualStyle() {
    Application* app = Application::instance();
    return app && app->themeSupport() ? app->themeSupport()->visualStyle() : VisualStyle::Dark;
}

QColor themeTextColor() {
    return currentVisualStyle() == VisualStyle::Dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x26, 0x26, 0x26);
}

// --- window ------------------------------------------------------------------

Window::Window(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("corvid_main_window"));
    // The group id carries the process id, so each running process gets its own.
    m_groupId = QStringLiteral("corvid-group-%1").arg(::getpid());
    resize(corvid::platform::applicationWindowSize());
    // The window is registered with the layout scheduler from construction on.
    layout::addWindow(this);
}

void Window::setScene(AbstractPane* pane) {
    if (pane == m_scene) return;
    if (m_scene) {
        // The old scene leaves the window at once (nothing finds or draws it) and
        // is deleted when control returns to the event loop.
        m_scene->hide();
        m_scene->setParent(nullptr);
        m_scene->deleteLater();
    }
    m_scene = pane;
    if (pane) pane->attachTo(this);
    // The new scene is laid out by the scheduler's next pass instead of here.
    layout::invalidate();
}

void Window::arrangeScene() {
    if (!m_scene) return;
    // Geometry is set only when it differs, avoiding a needless resize on each arrangement.
    if (m_scene->geometry() != rect()) m_scene->setGeometry(rect());
    // Layout runs on every call, even when the geometry is unchanged.
    m_scene->layoutPane();
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout::invalidate();
}

void Window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The filter goes on the QWindow, which exists only once shown. The flag keeps later show
    // events from installing it again.
    if (!m_filterInstalled && windowHandle()) {
        windowHandle()->installEventFilter(this);
        m_filterInstalled = true;
    }
    layout::invalidate();
}

void Window::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Application* app = Application::instance();
    p.fillRect(rect(), app && app->themeSupport() ? app->themeSupport()->windowColor()
                                                  : ThemeSupport::windowColorOf(VisualStyle::Dark));
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    // Mouse input on the desktop becomes touches; Qt still delivers it afterwards
    // so text fields get focus and selections.
    if (watched == windowHandle()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                auto* e = static_cast<QMouseEvent*>(event);
                // Only the left button becomes a touch. localPos is relative to the window, as
                // touchinput expects.
                if (e->button() == Qt::LeftButton) touchinput::press(this, e->localPos());
                break;
            }
            case QEvent::MouseMove: {
                auto* e = static_cast<QMouseEvent*>(event);
                // Moves count only while the left button is held, so hovering sends nothing.
                if (e->buttons() & Qt::LeftButton) touchinput::move(e->localPos());
                break;
            }
            case QEvent::MouseButtonRelease: {
                auto* e = static_cast<QMouseEvent*>(event);
                if (e->button() == Qt::LeftButton) touchinput::release(e->localPos());
                break;
            }
            default:
                break;
        }
    }
    // The base filter does not consume the event, so Qt still delivers it normally.
    return QWidget::eventFilter(watched, event);
}

// --- application -------------------------------------------------------------

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    qRegisterMetaType<bb::cascades::TapEvent*>("bb::cascades::TapEvent*");
    qRegisterMetaType<bb::cascades::TouchEvent*>("bb::cascades::TouchEvent*");
    qRegisterMetaType<QSharedPointer<bb::cascades::IndexMapper>>("QSharedPointer<bb::cascades::IndexMapper>");
    qRegisterMetaType<bb::cascades::DataModelChangeType::Type>("bb::cascades::DataModelChangeType::Type");
    qRegisterMetaType<bb::cascades::SidebarState::Type>("bb::cascades::SidebarState::Type");
    qRegisterMetaType<bb::cascades::VisualStyle::Type>("bb::cascades::VisualStyle::Type");
    qRegisterMetaType<bb::cascades::TouchType::Type>("bb::cascades::TouchType::Type");
    qRegisterMetaType<bb::cascades::ScrollPosition::Type>("bb::cascades::ScrollPosition::Type");
    qRegisterMetaType<bb::cascades::Control*>("bb::cascades::Control*");
    m_theme = new ThemeSupport(this);
    // The window has no parent and is deleted by the destructor.
    m_window = new Window;
    corvid::probe::installToolkitCommands();
    corvid::probe::startServerFromEnvironment();
}

Application::~Application() {
    // The probe server is stopped before the window goes.
    corvid::probe::stopServer();
    delete m_window;
}

// Null when the running application object is not an Application.
Application* Application::instance() { return qobject_cast<Application*>(QCoreApplication::instance()); }

void Application::setScene(AbstractPane* pane) {
    m_window->setScene(pane);
    // The window is shown the first time a scene is set.
    if (!m_window->isVisible()) m_window->show();
}

AbstractPane* Application::scene() const { return m_window->scene(); }

}  // namespace bb::cascades
