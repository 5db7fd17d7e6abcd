// The corvid program's life cycle in a temporary package tree: marker files through the
// application's state signals, the poll timing in the background, low memory, the quit
// sequence with the backend child, and service mode's command datagrams.
#include "support/shell_harness.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool fire(CorvidRun &run, const char *signal) {
    return run.probe(QJsonObject{{"cmd", "signal"}, {"name", signal}}).value("ok").toBool();
}

QProcessEnvironment scaledTimers() {
    QProcessEnvironment env;
    env.insert("CORVID_UI_TEST_TIME_SCALE", "0.1");  // markers every 500 ms and 1500 ms
    return env;
}

QList<qint64> fakePids(CorvidRun &run) {
    QList<qint64> pids;
    for (const QString &line : run.readFile(run.fakeLogPath()).split('\n'))
        if (line.startsWith("start pid=")) pids.append(line.mid(10).toLongLong());
    return pids;
}

bool alive(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0; }

struct LifecycleFixture : ::testing::Test {
    CorvidRun run;
    QString running() { return run.dataFile("ui_running.txt"); }
    QString aliveMarker() { return run.dataFile("ui_alive.txt"); }
    void startWithFake(QProcessEnvironment env = scaledTimers()) {
        run.installFakeBackend();
        ASSERT_TRUE(run.start(env));
        ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("line ping"); }, 5000));
    }
};

TEST_F(LifecycleFixture, ThumbnailDeletesRunningMarkerAndKeepsAliveFresh) {
    startWithFake();
    ASSERT_TRUE(fire(run, "thumbnail"));
    EXPECT_FALSE(QFile::exists(running()));
    const QJsonObject shell = run.shell();
    EXPECT_TRUE(shell.value("background").toBool());
    EXPECT_GE(shell.value("pollInterval").toInt(), 2500);
    const qint64 aliveBefore = readMarkerStamp(aliveMarker());
    // Three running-marker periods and the next alive refresh.
    EXPECT_TRUE(wait_until([&] { return readMarkerStamp(aliveMarker()) > aliveBefore; }, 4000));
    EXPECT_FALSE(QFile::exists(running()));

    ASSERT_TRUE(fire(run, "fullscreen"));
    EXPECT_TRUE(QFile::exists(running()));
    EXPECT_FALSE(run.shell().value("background").toBool());
    EXPECT_EQ(run.shell().value("pollCountdown").toInt() > 0, true);
}

TEST_F(LifecycleFixture, AwakeRestoresTheMarkerOnlyWhenInFront) {
    startWithFake();
    struct Step {
        const char *signal;
        bool runningAfter;
    };
    const Step steps[] = {
        {"thumbnail", false}, {"asleep", false}, {"awake", false},  // thumbnail stays a thumbnail
        {"fullscreen", true}, {"asleep", false}, {"awake", true},   // full screen comes back
        {"invisible", false}, {"awake", true},
    };
    for (const Step &step : steps) {
        ASSERT_TRUE(fire(run, step.signal));
        EXPECT_EQ(QFile::exists(running()), step.runningAfter) << step.signal;
    }
    EXPECT_TRUE(QFile::exists(aliveMarker()));
}

TEST_F(LifecycleFixture, LowMemoryEmptiesTheLogAndSlowsThePoll) {
    startWithFake();
    ASSERT_FALSE(run.shell().value("log").toString().isEmpty());
    ASSERT_TRUE(run.probe(QJsonObject{{"cmd", "lowMemory"}, {"level", 2}}).value("ok").toBool());
    const QJsonObject shell = run.shell();
    EXPECT_TRUE(shell.value("log").toString().isEmpty());
    EXPECT_EQ(shell.value("pollInterval").toInt(), 2000);
    EXPECT_TRUE(QFile::exists(running()));
}

TEST_F(LifecycleFixture, QuitWritesQuitEndsTheChildAndDeletesBothMarkers) {
    startWithFake();
    const QList<qint64> pids = fakePids(run);
    ASSERT_EQ(pids.size(), 1);
    ASSERT_TRUE(run.quit());
    EXPECT_EQ(run.process().exitCode(), 0);
    // "quit" is written first; the terminate request may end the child before it reads it.
    EXPECT_FALSE(QFile::exists(running()));
    EXPECT_FALSE(QFile::exists(aliveMarker()));
    EXPECT_TRUE(wait_until([&] { return !alive(pids.first()); }, 2000));
}

TEST_F(LifecycleFixture, ChildThatIgnoresQuitAndTerminateIsKilled) {
    QProcessEnvironment env = scaledTimers();
    env.insert("FAKE_BACKEND_IGNORE_QUIT", "1");
    env.insert("FAKE_BACKEND_IGNORE_TERM", "1");
    startWithFake(env);
    const QList<qint64> pids = fakePids(run);
    ASSERT_EQ(pids.size(), 1);
    ASSERT_TRUE(run.quit(8000));
    EXPECT_TRUE(run.readFile(run.fakeLogPath()).contains("line quit"));
    EXPECT_FALSE(alive(pids.first()));
    EXPECT_FALSE(QFile::exists(aliveMarker()));
}

TEST_F(LifecycleFixture, TerminateSignalQuitsTheOrderlyWay) {
    startWithFake();
    const QList<qint64> pids = fakePids(run);
    ::kill(static_cast<pid_t>(run.process().processId()), SIGTERM);
    ASSERT_TRUE(run.process().waitForFinished(8000));
    EXPECT_FALSE(QFile::exists(running()));
    EXPECT_TRUE(wait_until([&] { return !alive(pids.first()); }, 2000));
}

// The service is started half a second after the interface; when that fails (here: no
// corvid-service in the tree), the answer to the invocation is logged.
TEST_F(LifecycleFixture, AFailedServiceStartIsLogged) {
    startWithFake();
    EXPECT_TRUE(wait_until([&] { return run.shell().value("log").toString().contains("ui: invoke error="); }, 10000))
        << run.shell().value("log").toString().toStdString();
}

TEST(ServiceMode, DatagramsCarryTheTokenAndStateIsAskedForAfterStart) {
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CorvidRun run;
    run.installFakeBackend();  // must not be started in service mode
    QProcessEnvironment env;
    env.insert("UI_USE_SERVICE_BACKEND", "1");
    env.insert("CORVID_SERVICE_PORT", QString::number(listener.localPort()));
    QElapsedTimer sinceStart;
    sinceStart.start();
    ASSERT_TRUE(run.start(env));
    EXPECT_EQ(run.status(), "Backend: service");
    EXPECT_TRUE(run.shell().value("serviceMode").toBool());

    QByteArray datagram;
    while (datagram.isEmpty() && sinceStart.elapsed() < 8000)
        if (listener.waitForReadyRead(200)) datagram = listener.receiveDatagram().data();
    const qint64 arrivedAfterMs = sinceStart.elapsed();
    ASSERT_FALSE(datagram.isEmpty());
    RecordProperty("state_after_ms", static_cast<int>(arrivedAfterMs));
    const QByteArray token = run.readFile(run.dataFile("service.token")).trimmed().toUtf8();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(datagram, token + "\nstate");
    QFile tokenFile(run.dataFile("service.token"));
    EXPECT_EQ(tokenFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Login lines go out at once; a line too long for one datagram is refused whole.
    const QJsonArray results =
        run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"code 12345", QString(70000, 'x')}}})
            .value("results")
            .toArray();
    EXPECT_EQ(results, (QJsonArray{0, 3}));
    datagram.clear();
    while (datagram.isEmpty() && listener.waitForReadyRead(2000)) datagram = listener.receiveDatagram().data();
    EXPECT_EQ(datagram, token + "\ncode 12345");
    EXPECT_FALSE(listener.waitForReadyRead(300));

    ASSERT_TRUE(run.quit());
    EXPECT_FALSE(run.readFile(run.fakeLogPath()).contains("start pid="));
    EXPECT_FALSE(QFile::exists(run.dataFile("ui_alive.txt")));
}

}  // namespace
