#pragma once
// What the widget-based interface tests share: a widget application for the stand-in's controls
// and dialogs, a way to let dialogs' notifications and deferred deletes arrive, and events as
// the parser gives them.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QVariantMap>

namespace widget_test {

// `name` must outlive the application (a string literal does).
inline void ensureWidgetApp(const char *name) {
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVID_TOAST_TIMEOUT_MS", "0");
    if (!QCoreApplication::instance()) new QApplication(argc, argv);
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
