// The backend link in-process, its child the interface's stand-in backend: the lines held for a
// backend being started again (local mode) or for a service that has not proven itself
// (service mode) are kept up to their bound and a line beyond it is refused aloud, never one
// dropped later; the held lines go to the backend that runs once it is logged in, and a Ready
// read from a backend that has ended meanwhile sends none of them. The calls that the
// controller makes on events ("backend_run", "auth_state") are made here in a chosen order.
#include "app/backend_link.h"
#include "app/events_pump.h"
#include "app/ui_log.h"
#include "support/pump_until.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

constexpr int kBound = 200;

struct HeldLinesFixture : ::testing::Test {
    TempDir dir;
    QString appDir = QString::fromStdString(dir.file("app/native"));
    QString dataDir = QString::fromStdString(dir.file("data"));
    QString fakeLog = QString::fromStdString(dir.file("data/fake.log"));
    std::unique_ptr<UiLog> log;
    std::unique_ptr<EventsPump> events;
    std::unique_ptr<BackendLink> link;
    QStringList toasts;
    int handOvers = 0;

    void SetUp() override {
        QDir().mkpath(appDir);
        QDir().mkpath(dataDir);
        const QString program = appDir + "/wirehost";
        ASSERT_TRUE(QFile::copy(QStringLiteral(UI_FAKE_WIREHOST_PATH), program));
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("FAKE_BACKEND_LOG", fakeLog.toLocal8Bit());
        qputenv("FAKE_BACKEND_LOGIN", "1");
        // The backends stop before "Ready": what they are told shows in their log only.
        qputenv("FAKE_BACKEND_LOGIN_GATE", dir.file("no-gate").c_str());
        qputenv("CORVID_DEVICE_ROOT", dir.file("device").c_str());
        qputenv("CORVID_UI_TEST_MODE", "1");
        qputenv("CORVID_UI_TEST_TIME_SCALE", "0.1");
    }

    void TearDown() override {
        if (link) link->stopForQuit();
        link.reset();
        events.reset();
        log.reset();
        for (const char *name : {"UI_USE_SERVICE_BACKEND", "CORVID_SERVICE_PORT"}) qunsetenv(name);
    }

    void makeLink() {
        log = std::make_unique<UiLog>(dataDir);
        events = std::make_unique<EventsPump>(dataDir, *log);
        link = std::make_unique<BackendLink>(appDir, dataDir, *log, *events);
        QObject::connect(link.get(), &BackendLink::toastRequested, [this](const QString &t) { toasts.append(t); });
        QObject::connect(link.get(), &BackendLink::heldLinesHandedOver, [this] { ++handOvers; });
    }

    QString fakeText() const {
        QFile file(fakeLog);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList linesRead() const {
        QStringList lines;
        for (const QString &line : fakeText().split('\n'))
            if (line.startsWith("line ")) lines.append(line.mid(5));
        return lines;
    }
    QList<qint64> pids() const {
        QList<qint64> found;
        for (const QString &line : fakeText().split('\n'))
            if (line.startsWith("start pid=")) found.append(line.mid(10).toLongLong());
        return found;
    }
    // Sends `beyond` lines more than the bound: the first kBound are held, each one after them
    // is refused and told with `refusal`.
    void sendPastTheBound(int beyond, const QString &refusal) {
        QList<SendResult> results;
        for (int i = 0; i < kBound + beyond; ++i) results.append(link->sendLine(sendLine(i)));
        for (int i = 0; i < kBound + beyond; ++i)
            EXPECT_EQ(results.at(i), i < kBound ? SendResult::Held : SendResult::Refused) << i;
        QCoreApplication::processEvents();
        EXPECT_EQ(toasts.count(refusal), beyond) << toasts.join(" | ").toStdString();
    }
    static QString sendLine(int i) {
        return QStringLiteral("send64 42 %1")
            .arg(QString::fromLatin1(QStringLiteral("text %1").arg(i).toUtf8().toBase64()));
    }
};

TEST_F(HeldLinesFixture, HeldLinesAreBoundedByRefusalAndGoToTheBackendThatRunsOnceReady) {
    makeLink();
    link->startAttempt();
    ASSERT_TRUE(pump_until([&] { return linesRead().count("ping") == 1; }, 10000)) << fakeText().toStdString();
    const qint64 first = pids().value(0);
    link->backendAnnounced(first);
    link->loginReady();

    // The backend ends while logged in: the link starts another at once.
    ::kill(static_cast<pid_t>(first), SIGKILL);
    ASSERT_TRUE(pump_until([&] { return linesRead().count("ping") == 2; }, 10000)) << fakeText().toStdString();
    ASSERT_TRUE(link->restartingAfterEnd());
    const qint64 second = pids().value(1);
    ASSERT_NE(second, first);

    sendPastTheBound(5, QStringLiteral("Not sent: too much is waiting for the backend"));
    ASSERT_EQ(link->heldUntilReady().size(), kBound);
    EXPECT_EQ(link->heldUntilReady().first(), sendLine(0));

    // A Ready read after the new backend started, from the one that ended (the last
    // announcement read is still the ended one's): the new one is not logged in, nothing goes.
    link->loginReady();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(link->restartingAfterEnd());
    EXPECT_EQ(handOvers, 0);
    EXPECT_EQ(link->heldUntilReady().size(), kBound);
    EXPECT_FALSE(linesRead().contains(sendLine(0)));

    // The new backend's own announcement, then its Ready: every held line goes to it, in order.
    link->backendAnnounced(second);
    link->loginReady();
    EXPECT_EQ(handOvers, 1);
    EXPECT_FALSE(link->restartingAfterEnd());
    EXPECT_TRUE(link->heldUntilReady().isEmpty());
    ASSERT_TRUE(pump_until([&] { return linesRead().contains(sendLine(kBound - 1)); }, 10000));
    const QStringList read = linesRead();
    const int at = read.indexOf(sendLine(0));
    ASSERT_GE(at, 0);
    for (int i = 0; i < kBound; ++i) EXPECT_EQ(read.value(at + i), sendLine(i)) << i;
    for (int i = kBound; i < kBound + 5; ++i) EXPECT_FALSE(read.contains(sendLine(i))) << i;
}

// Service mode with nothing on the service's port: the lines wait for a proof that does not
// come, up to their bound; the next one is refused aloud.
TEST_F(HeldLinesFixture, LinesWaitingForTheServicesProofAreBoundedByRefusal) {
    qputenv("UI_USE_SERVICE_BACKEND", "1");
    qputenv("CORVID_SERVICE_PORT", "1");
    makeLink();
    sendPastTheBound(3, QStringLiteral("Not sent: too much is waiting for the background service"));
}

}  // namespace
