#pragma once
// The one stand-in for the controller that interface tests hand a part: it records what the
// part does with its context (the lines it sends, its toasts and log, every handler it
// registers, in order, as the controller keeps them) so that a test can dispatch events and
// fire the login reset, foreground and low-memory handlers itself. showOnlyScreen shows the
// one screen of `screens` and hides the others. The files live in a folder made for the
// context unless the test names others.
#include "common/event_catalog.h"
#include "ui_kit/active_call_state.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"
#include "ui_kit/look.h"
#include "ui_kit/open_chat.h"
#include "ui_kit/part_context.h"

#include <bb/cascades/container.h>

#include <QDateTime>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QVector>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class FakePartContext : public PartContext {
public:
    FakePartContext() { makeFiles(); }
    FakePartContext(const QString &dataDir, const QString &appDir) : m_dataDir(dataDir), m_appDir(appDir) {
        makeFiles();
    }

    SendResult sendLine(const QString &line) override {
        lines.append(line);
        return sendResult;
    }
    void showToast(const QString &text) override { toasts.append(text); }
    void appendCompleteLogLine(const QString &line) override {
        log += line;
        logLines.append(line);
    }
    void appendUiFileLog(const QString &text) override { uiFileLog.append(text); }
    void registerEventHandler(corvid::Event type, EventHandler handler) override {
        handlers[std::size_t(type)].append(std::move(handler));
    }
    void registerLoginResetHandler(std::function<void(bool)> handler) override { loginResets.append(handler); }
    void registerForegroundHandler(std::function<void(bool)> handler) override { foreground.append(handler); }
    void registerLowMemoryHandler(std::function<void()> handler) override { lowMemory.append(handler); }
    void registerBackendRestartedHandler(std::function<void()> handler) override { backendRestarted.append(handler); }
    void showOnlyScreen(bb::cascades::Container *screen) override {
        for (bb::cascades::Container *each : screens)
            if (each) each->setVisible(each == screen);
    }
    QString dataDir() const override { return m_dataDir.isEmpty() ? dir.path() : m_dataDir; }
    QString appDir() const override { return m_appDir.isEmpty() ? dir.path() : m_appDir; }
    FileTransfers &files() override { return *m_files; }
    const InfoTables &infoTables() const override { return *m_tables; }
    const OpenChat &openChat() const override { return openChatOf ? *openChatOf : chat; }
    QVariantMap chatRow(qint64 chatId) const override {
        for (const QVariantMap &row : chatRows())
            if (row.value(QStringLiteral("id")).toString().toLongLong() == chatId) return row;
        return {};
    }
    QList<QVariantMap> chatRows() const override { return chatRowsOf ? chatRowsOf() : rows; }
    const ActiveCallState &activeCall() const override { return call; }
    Look &look() override {
        if (!m_look) m_look = std::make_unique<Look>(appDir(), dataDir());
        return *m_look;
    }
    QNetworkAccessManager &network() override {
        if (!m_network) m_network = std::make_unique<QNetworkAccessManager>();
        return *m_network;
    }
    bb::cascades::Container *visibleScreen() const override {
        for (bb::cascades::Container *each : screens)
            if (each && each->isVisible()) return each;
        return nullptr;
    }
    // Shows mainScreen (when the test named one) and counts the calls.
    void showMainScreen() override {
        ++mainScreenShown;
        if (mainScreen) showOnlyScreen(mainScreen);
    }
    QString filesDir() const override { return filesFolder; }
    bool isAuthorized() const override { return authorized; }

    // Runs the handlers of the event's "type", in registration order; a type outside the
    // catalog reaches none, as in the controller.
    void dispatch(const QVariantMap &event) {
        const std::optional<corvid::Event> type =
            corvid::event_type_from_name(event.value(QStringLiteral("type")).toString().toStdString());
        if (!type) return;
        const QVector<EventHandler> run = handlers[std::size_t(*type)];
        for (const auto &handler : run) handler(event);
    }
    int handlerCount(corvid::Event type) const { return handlers[std::size_t(type)].size(); }
    void fireLoginReset(bool realLogout) {
        for (const auto &reset : QVector<std::function<void(bool)>>(loginResets)) reset(realLogout);
    }
    void fireForeground(bool on) {
        for (const auto &handler : QVector<std::function<void(bool)>>(foreground)) handler(on);
    }
    void fireLowMemory() {
        for (const auto &handler : QVector<std::function<void()>>(lowMemory)) handler();
    }
    // A backend that started again while logged in reports Ready.
    void fireBackendRestarted() {
        for (const auto &handler : QVector<std::function<void()>>(backendRestarted)) handler();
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
    SendResult sendResult = SendResult::Sent;
    QStringList lines, toasts;
    // The log as one text, and as the texts of the calls one by one; the debug file's lines.
    QString log;
    QStringList logLines;
    QStringList uiFileLog;
    std::array<QVector<EventHandler>, corvid::kEventTypeCount> handlers;
    QVector<std::function<void(bool)>> loginResets, foreground;
    QVector<std::function<void()>> lowMemory, backendRestarted;
    QList<bb::cascades::Container *> screens;
    // The clock of the files' retry rule (ms) and of the status texts; tests move them.
    qint64 nowMs = 0;
    QDateTime now;
    // The open chat the parts read: `chat`, which tests set, or the open chat of a real
    // conversation under test (openChatOf).
    OpenChat chat;
    const OpenChat *openChatOf = nullptr;
    // The chat rows the parts read: `rows`, or those of a real chat list under test.
    QList<QVariantMap> rows;
    std::function<QList<QVariantMap>()> chatRowsOf;
    // The tracked call the parts read.
    ActiveCallState call;
    bb::cascades::Container *mainScreen = nullptr;
    int mainScreenShown = 0;
    bool authorized = false;
    QString filesFolder;

private:
    // Registers the handlers of the files and the information tables first, as the
    // controller does.
    void makeFiles() {
        m_files = std::make_unique<FileTransfers>(*this, [this] { return nowMs; });
        m_tables =
            std::make_unique<InfoTables>(*this, [this] { return now.isValid() ? now : QDateTime::currentDateTime(); });
    }

    QString m_dataDir, m_appDir;
    std::unique_ptr<FileTransfers> m_files;
    std::unique_ptr<InfoTables> m_tables;
    std::unique_ptr<Look> m_look;
    std::unique_ptr<QNetworkAccessManager> m_network;
};
