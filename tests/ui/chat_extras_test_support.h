#pragma once
// What the tests of the conversation's extras (reactions, pinned panel, chat actions) share:
// a widget application for the stand-in's controls and dialogs, and a way to let the
// dialogs' finished notifications arrive.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QVariantMap>

namespace extras_test {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "ui_chat_extras_tests";
    static char *argv[] = {name, nullptr};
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

}  // namespace extras_test
