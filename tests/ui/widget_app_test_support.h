#pragma once
// What the widget-based interface tests share: a widget application (or the toolkit's own
// application, with a temporary data folder of the program's own where a test wants one) for
// the stand-in's controls and dialogs, a way to let dialogs' notifications,
// deferred deletes and layout arrive, events as the parser gives them, and the folder for
// pictures a test leaves behind.
#include <bb/cascades/application.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QJsonDocument>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

#include <initializer_list>
#include <utility>

namespace widget_test {

// `name` must outlive the application (a string literal does).
inline void ensureWidgetApp(const char *name) {
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVID_TOAST_TIMEOUT_MS", "0");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// The toolkit's application on the offscreen platform, made by the first call with `settings`
// (data folder, device root, trace file, ...) in its environment; later calls return it.
// `name` must outlive the application (a string literal does).
inline bb::cascades::Application *ensureCascadesApp(const char *name,
                                                    std::initializer_list<std::pair<const char *, QString>> settings) {
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    static bb::cascades::Application *instance = [&] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        for (const auto &setting : settings) qputenv(setting.first, setting.second.toUtf8());
        return new bb::cascades::Application(argc, argv);
    }();
    return instance;
}

// The test program's data folder: a temporary folder made on first use, gone when the program
// ends.
inline QTemporaryDir &testDataDir() {
    static QTemporaryDir dir;
    return dir;
}

// The toolkit's application as above, its data folder (CORVID_DATA_DIR) testDataDir().
inline bb::cascades::Application *ensureCascadesAppWithDataDir(const char *name) {
    return ensureCascadesApp(name, {{"CORVID_DATA_DIR", testDataDir().path()}});
}

// Lets layout passes and the events they cause settle.
inline void settleLayout() {
    for (int i = 0; i < 4; ++i) {
        bb::cascades::flushLayout();
        QCoreApplication::processEvents();
    }
}

// Where a test leaves pictures for a person to look at: artifacts/ in the build folder.
inline QString artifactsDir() {
    const QString dir = qEnvironmentVariable("CORVID_BINARY_DIR", QDir::currentPath()) + QStringLiteral("/artifacts");
    QDir().mkpath(dir);
    return dir;
}

inline void drainEvents() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Events arrive as parsed JSON lines, numbers as the parser gives them.
inline QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

}  // namespace widget_test
