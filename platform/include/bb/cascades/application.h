#pragma once
// The UI application: a QApplication that shows one scene (a pane) in its main
// window and reports the device's life-cycle changes as signals.
//
// The window is 768 x 1280 unless CORVID_UI_WINDOW_SIZE says otherwise ("WxH").
// When CORVID_UI_CONTROL names a path the test probe listens there (see
// corvid/probe/probe.h).

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "pane.h"

namespace bb::cascades {

class AbstractPane;
class ThemeSupport;

class Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(QWidget* parent = nullptr);
    // The window group other processes' windows (video, camera) join.
    QString groupId() const { return m_groupId; }
    QString windowId() const { return objectName(); }
    void setScene(AbstractPane* pane);
    AbstractPane* scene() const { return m_scene; }
    // Lays out the whole scene to the window's size.
    void arrangeScene();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_groupId;
    QPointer<AbstractPane> m_scene;
    bool m_filterInstalled = false;
};

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* instance();

    // Shows the pane in the main window (the application owns it).
    void setScene(AbstractPane* pane);
    AbstractPane* scene() const;
    Window* mainWindow() const { return m_window; }
    // May be null on devices without theme support; here always present.
    ThemeSupport* themeSupport() const { return m_theme; }

    // Emit the life-cycle signals (the probe and tests use these).
    void emitThumbnail() { emit thumbnail(); }
    void emitFullscreen() { emit fullscreen(); }
    void emitInvisible() { emit invisible(); }
    void emitAsleep() { emit asleep(); }
    void emitAwake() { emit awake(); }

signals:
    void thumbnail();
    void fullscreen();
    void invisible();
    void asleep();
    void awake();
    // aboutToQuit() is QCoreApplication's own signal.

private:
    Window* m_window = nullptr;
    ThemeSupport* m_theme = nullptr;
};

// Runs a pending layout pass (and its layout frame reports) at once.
void flushLayout();

}  // namespace bb::cascades
