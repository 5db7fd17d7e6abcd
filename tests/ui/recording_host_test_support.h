#pragma once
// A PartHost that records what a part does with it: the lines it sends, its toasts and log,
// and every handler it registers, so that a test can dispatch events and fire the login
// reset, foreground and low-memory handlers itself. showOnlyScreen shows the one screen of
// `screens` and hides the others. The files live in a folder made for the host unless the
// test names others.
#include "ui_kit/part_host.h"

#include <bb/cascades/container.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QVector>

#include <functional>

namespace host_test {

class RecordingHost : public PartHost {
public:
    RecordingHost() = default;
    RecordingHost(const QString &dataDir, const QString &appDir) : m_dataDir(dataDir), m_appDir(appDir) {}

    SendResult sendLine(const QString &line) override {
        lines.append(line);
        return SendResult::Sent;
    }
    void showToast(const QString &text) override { toasts.append(text); }
    void appendLog(const QString &text) override { log += text; }
    void registerEventHandler(const QString &type, EventHandler handler) override {
        handlers[type].append(std::move(handler));
    }
    void registerLoginResetHandler(std::function<void(bool)> handler) override { loginResets.append(handler); }
    void registerForegroundHandler(std::function<void(bool)> handler) override { foreground.append(handler); }
    void registerLowMemoryHandler(std::function<void()> handler) override { lowMemory.append(handler); }
    void showOnlyScreen(bb::cascades::Container *screen) override {
        for (bb::cascades::Container *each : screens)
            if (each) each->setVisible(each == screen);
    }
    QString dataDir() const override { return m_dataDir.isEmpty() ? dir.path() : m_dataDir; }
    QString appDir() const override { return m_appDir.isEmpty() ? dir.path() : m_appDir; }

    void dispatch(const QVariantMap &event) {
        const auto run = handlers.value(event.value("type").toString());
        for (const auto &handler : run) handler(event);
    }
    QStringList takeLines() {
        QStringList out;
        out.swap(lines);
        return out;
    }
    QStringList takeToasts() {
        QStringList out;
        out.swap(toasts);
        return out;
    }

    QTemporaryDir dir;
    QStringList lines, toasts;
    QString log;
    QHash<QString, QVector<EventHandler>> handlers;
    QVector<std::function<void(bool)>> loginResets, foreground;
    QVector<std::function<void()>> lowMemory;
    QList<bb::cascades::Container *> screens;

private:
    QString m_dataDir, m_appDir;
};

}  // namespace host_test
