#pragma once
// What the tests of the information screens and the searches share: a widget application for
// the stand-in's controls and dialogs, a way to let dialogs' notifications arrive, and events
// as the parser gives them.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonDocument>
#include <QVariantMap>

namespace info_test {

inline void ensureApp() {
    static int argc = 1;
    static char name[] = "ui_info_search_tests";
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

inline QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

}  // namespace info_test
