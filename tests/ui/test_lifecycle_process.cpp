// The corvid program's life cycle in a temporary package tree: marker files through the
// application's state signals, the poll timing in the background, low memory, the quit
// sequence with the backend child, and service mode's command datagrams.
#include "service_stand_in.h"
#include "support/shell_harness.h"
#include "support/wait_until.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <fstream>
#include <unistd.h>

#include "common/backend_lifetime.h"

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

// Runs and is not a zombie waiting for a parent that does not reap (an orphan's new one may not).
bool runs(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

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

// Processes a test started outside any program's care, ended however the test ends.
struct EndOnExit {
    QList<qint64> pids;
    ~EndOnExit() {
        for (qint64 pid : pids)
            if (runs(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
};

// Whatever ends the interface, its backend ends with it: the orderly terminate request, and
// signals it cannot answer (SIGKILL) or does not (SIGHUP, its terminal gone).
TEST(BackendLifetime, NoBackendOutlivesTheInterfaceWhateverSignalEndsIt) {
    for (int sig : {SIGKILL, SIGHUP, SIGTERM}) {
        CorvidRun run;
        run.installFakeBackend();
        ASSERT_TRUE(run.start(scaledTimers()));
        ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("line ping"); }, 5000));
        const QList<qint64> pids = fakePids(run);
        ASSERT_EQ(pids.size(), 1);
        ::kill(static_cast<pid_t>(run.process().processId()), sig);
        ASSERT_TRUE(run.process().waitForFinished(8000)) << sig;
        EXPECT_TRUE(wait_until([&] { return !runs(pids.first()); }, 3000)) << "backend outlived signal " << sig;
    }
}

// A process that holds the database lock, started outside corvid's care: `program` (in the
// program folder, the stand-in backend under that name) run by a shell copied under the name
// `parent`, or orphaned when there is none. Its pid once it holds the lock (0 when it never
// does); it and its starter end with `started`.
qint64 startLockHolder(CorvidRun &run, const char *program, const char *parent, EndOnExit &started) {
    const QString db = run.dataFile("zuvov-db");
    QDir().mkpath(db);
    const QString holder = run.programDir() + "/" + program;
    if (holder != run.programDir() + "/wirehost") QFile::copy(run.programDir() + "/wirehost", holder);
    QProcess earlier;
    QProcessEnvironment env;
    env.insert("FAKE_BACKEND_LOCK", "1");
    env.insert("ZUVOV_DB_DIR", db);
    env.insert("FAKE_BACKEND_LOG", run.dataFile("earlier.log"));
    earlier.setProcessEnvironment(env);
    // Not the test's own output: a holder left running must not keep the test's pipes open.
    earlier.setStandardOutputFile(QProcess::nullDevice());
    earlier.setStandardErrorFile(QProcess::nullDevice());
    qint64 starter = 0;
    if (parent) {
        const QString shell = run.programDir() + "/" + parent;
        QFile::copy(QFileInfo("/bin/sh").canonicalFilePath(), shell);
        QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        earlier.setProgram(shell);
        earlier.setArguments({"-c", "'" + holder + "' </dev/null & wait"});
    } else {
        earlier.setProgram(holder);
    }
    // Started detached: its starter ends at once, so without a parent it is an orphan.
    if (!earlier.startDetached(&starter)) return 0;
    started.pids.append(starter);
    qint64 pid = 0;
    wait_until(
        [&] {
            pid = corvid::backend_lock_holder(corvid::backend_lock_path(db.toStdString()));
            return pid > 0;
        },
        5000);
    if (pid > 0) started.pids.append(pid);
    return pid;
}

// A process holding the database lock when corvid starts: a backend an earlier run left
// (ours, its program gone) is ended and the new one starts; one that is not this package's
// backend, and one whose program still runs (here a service), are left alone.
TEST(BackendLifetime, OnlyABackendLeftByAnEarlierRunIsEnded) {
    struct Case {
        const char *name;
        const char *program;  // in the program folder
        const char *parent;   // a shell copied under this name runs it; none: it is orphaned
        bool ended;
    };
    const Case cases[] = {
        {"ours, orphaned", "wirehost", nullptr, true},
        {"another program", "other-backend", nullptr, false},
        {"ours, its service runs", "wirehost", "corvid-service", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CorvidRun run;
        run.installFakeBackend();
        EndOnExit started;
        const qint64 pid = startLockHolder(run, c.program, c.parent, started);
        ASSERT_GT(pid, 0);

        QProcessEnvironment withLock = scaledTimers();
        withLock.insert("FAKE_BACKEND_LOCK", "1");
        ASSERT_TRUE(run.start(withLock));
        if (c.ended) {
            ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("line ping"); }, 5000));
            EXPECT_TRUE(run.readFile(run.fakeLogPath()).contains("locked\n"));
            EXPECT_FALSE(runs(pid));
            EXPECT_TRUE(run.shell().value("log").toString().contains(
                "backend: ending the backend that holds the database lock: pid " + QString::number(pid)));
        } else {
            ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("locked out"); }, 5000));
            EXPECT_TRUE(runs(pid));
            EXPECT_TRUE(run.shell().value("log").toString().contains("backend: database lock held: pid " +
                                                                     QString::number(pid)))
                << run.shell().value("log").toString().toStdString();
        }
    }
}

// The data held by a program rightly left alone: the login form says which program (the one
// the user can close: the holder, or the corvid-service that runs it) and what to do, while
// it waits and once the waits are over; a phone number typed meanwhile is kept, and goes to
// the backend that starts once the program has let go.
TEST(BackendLifetime, DataHeldByAnotherProgramIsNamedAndTheLoginWaitsForIt) {
    struct Case {
        const char *name;
        const char *program;
        const char *parent;
        const char *named;  // the program the user is told of
    };
    const Case cases[] = {
        {"another program", "other-backend", nullptr, "other-backend"},
        {"a backend that a running service runs", "wirehost", "corvid-service", "corvid-service"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CorvidRun run;
        run.installFakeBackend();
        EndOnExit started;
        const qint64 holder = startLockHolder(run, c.program, c.parent, started);
        ASSERT_GT(holder, 0);
        // The one named: the holder, or the shell standing in for the service that runs it.
        const qint64 named = c.parent ? started.pids.first() : holder;

        QProcessEnvironment env;
        env.insert("CORVID_UI_TEST_TIME_SCALE", "0.2");  // ten waits take 2.75 s
        env.insert("FAKE_BACKEND_LOCK", "1");
        ASSERT_TRUE(run.start(env));
        const QString who = QStringLiteral("%1 (pid %2)").arg(QLatin1String(c.named)).arg(named);
        const QString waiting = QStringLiteral("Data in use by another program: %1; waiting ").arg(who);
        ASSERT_TRUE(wait_until([&] { return run.status().startsWith(waiting); }, 5000)) << run.status().toStdString();
        const QString final =
            QStringLiteral("The data is in use by another program: %1. Close it, then try again.").arg(who);
        ASSERT_TRUE(wait_until([&] { return run.status() == final; }, 10000)) << run.status().toStdString();
        EXPECT_EQ(run.control("status_label").value("text").toString(), final);
        EXPECT_TRUE(run.control("login_screen").value("visible").toBool());
        EXPECT_TRUE(run.readFile(run.dataFile("trace.jsonl")).contains(final));

        // A phone number typed now starts another round of waits, and waits with it.
        EXPECT_EQ(run.probe(QJsonObject{{"cmd", "shell_send"}, {"line", "phone +15550100"}}).value("result").toInt(),
                  1);
        ASSERT_TRUE(wait_until([&] { return run.status().startsWith(waiting); }, 5000)) << run.status().toStdString();
        // The user closes the program: the number reaches the backend that gets the data.
        for (qint64 pid : started.pids) ::kill(static_cast<pid_t>(pid), SIGKILL);
        ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("line phone +15550100"); }, 10000))
            << run.status().toStdString();
    }
}

// A backend that ends while the user is logged in is started again at once; its states before
// "Ready" keep the screen the user is on, lines that need a login wait for it and go to it
// once it is logged in, and the status line says what happened.
TEST(BackendLifetime, ABackendEndingWhileLoggedInIsRestartedAndGetsTheHeldLines) {
    CorvidRun run;
    run.installFakeBackend();
    const QString gate = run.dataFile("login-gate");
    QFile(gate).open(QIODevice::WriteOnly);
    QProcessEnvironment env = scaledTimers();
    env.insert("FAKE_BACKEND_LOGIN", "1");
    env.insert("FAKE_BACKEND_LOGIN_GATE", gate);
    ASSERT_TRUE(run.start(env));
    ASSERT_TRUE(wait_until([&] { return run.control("chat_list_screen").value("visible").toBool(); }, 5000))
        << run.status().toStdString();
    const QList<qint64> first = fakePids(run);
    ASSERT_EQ(first.size(), 1);

    // The next backend stops before "Ready" until the gate is back.
    QFile::remove(gate);
    ::kill(static_cast<pid_t>(first.first()), SIGKILL);
    ASSERT_TRUE(wait_until([&] { return fakePids(run).size() == 2; }, 3000)) << "no backend started again";
    ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).count("line ping") == 2; }, 3000));
    // Its "WaitZuvovParameters" and, after it, its answer to "ping" have been read: the chat
    // list still shows.
    ASSERT_TRUE(wait_until([&] { return run.status() == "Backend ready"; }, 3000)) << run.status().toStdString();
    EXPECT_TRUE(run.shell().value("log").toString().contains("backend: ended unexpectedly (it crashed or was killed)"));
    EXPECT_TRUE(run.control("chat_list_screen").value("visible").toBool());
    EXPECT_FALSE(run.control("login_screen").value("visible").toBool());

    const QJsonArray results =
        run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"history 42 30", "history 43 30"}}})
            .value("results")
            .toArray();
    EXPECT_EQ(results, (QJsonArray{1, 1}));  // held
    EXPECT_FALSE(run.readFile(run.fakeLogPath()).contains("line history"));

    QFile(gate).open(QIODevice::WriteOnly);
    run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"state"}}});
    ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).contains("line history 43 30"); }, 5000))
        << run.readFile(run.fakeLogPath()).toStdString();
    const QString log = run.readFile(run.fakeLogPath());
    EXPECT_LT(log.lastIndexOf("line state"), log.indexOf("line history 42 30"));
    EXPECT_LT(log.indexOf("line history 42 30"), log.indexOf("line history 43 30"));
    EXPECT_TRUE(run.control("chat_list_screen").value("visible").toBool());
    EXPECT_EQ(run.status(), "Backend restarted (the last one ended: it crashed or was killed)");
}

// A backend that ends again soon after a restart is told again, with the count of ends in a
// row; "ui_debug.log", which each start empties, keeps why the backends ended.
TEST(BackendLifetime, EveryRestartIsToldAndItsReasonStaysInTheLog) {
    CorvidRun run;
    run.installFakeBackend();
    QProcessEnvironment env = scaledTimers();
    env.insert("FAKE_BACKEND_LOGIN", "1");
    ASSERT_TRUE(run.start(env));
    ASSERT_TRUE(wait_until([&] { return run.control("chat_list_screen").value("visible").toBool(); }, 5000))
        << run.status().toStdString();

    const QStringList told{"Backend ended unexpectedly; restarting\u2026",
                           "Backend ended unexpectedly again (2 times in a row); restarting\u2026",
                           "Backend ended unexpectedly again (3 times in a row); restarting\u2026"};
    for (int end = 1; end <= 3; ++end) {
        SCOPED_TRACE(end);
        const QList<qint64> before = fakePids(run);
        ASSERT_EQ(before.size(), end);
        ::kill(static_cast<pid_t>(before.last()), SIGKILL);
        // The new backend is logged in again ("Ready" after its "ping") before the next end.
        ASSERT_TRUE(wait_until([&] { return run.readFile(run.fakeLogPath()).count("line ping") == end + 1; }, 5000))
            << "no backend started again";
        ASSERT_TRUE(wait_until(
            [&] { return run.status().startsWith("Backend restarted") || run.status() == "Backend ready"; }, 5000))
            << run.status().toStdString();
        EXPECT_TRUE(wait_until([&] { return run.shownToasts().contains(told.at(end - 1)); }, 3000))
            << run.shownToasts().join('|').toStdString();
        const QString file = run.readFile(run.dataFile("ui_debug.log"));
        EXPECT_EQ(file.count("backend: ended unexpectedly (it crashed or was killed)"), end) << file.toStdString();
        EXPECT_TRUE(file.contains("backend: starting ")) << "written by the new start: " << file.toStdString();
    }
    EXPECT_FALSE(run.shownToasts().contains("Starting backend\u2026")) << "the restart's own toast says so";
    EXPECT_TRUE(run.control("chat_list_screen").value("visible").toBool());
}

// The service is started half a second after the interface; when that fails (here: no
// corvid-service in the tree), the answer to the invocation is logged.
TEST_F(LifecycleFixture, AFailedServiceStartIsLogged) {
    startWithFake();
    EXPECT_TRUE(wait_until([&] { return run.shell().value("log").toString().contains("ui: invoke error="); }, 10000))
        << run.shell().value("log").toString().toStdString();
}

TEST(ServiceMode, DatagramsAreSealedAndStateIsAskedForAfterStart) {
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

    const QString tokenPath = run.dataFile("service.token");
    QByteArray datagram;
    while (datagram.isEmpty() && sinceStart.elapsed() < 8000) {
        const QList<QByteArray> got = service_stand_in_receive(listener, tokenPath, 100);
        if (!got.isEmpty()) datagram = got.first();
    }
    const qint64 arrivedAfterMs = sinceStart.elapsed();
    ASSERT_FALSE(datagram.isEmpty());
    RecordProperty("state_after_ms", static_cast<int>(arrivedAfterMs));
    const QByteArray token = run.readFile(run.dataFile("service.token")).trimmed().toUtf8();
    EXPECT_EQ(token.size(), 32);
    EXPECT_EQ(datagram, "state");
    QFile tokenFile(run.dataFile("service.token"));
    EXPECT_EQ(tokenFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // Login lines wait for the proof only; a line too long for one datagram is refused whole.
    const QJsonArray results =
        run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"code 12345", QString(70000, 'x')}}})
            .value("results")
            .toArray();
    EXPECT_EQ(results, (QJsonArray{1, 3}));
    QList<QByteArray> lines;
    QElapsedTimer clock;
    clock.start();
    while (lines.isEmpty() && clock.elapsed() < 3000) lines += service_stand_in_receive(listener, tokenPath, 100);
    EXPECT_EQ(lines, QList<QByteArray>{"code 12345"});
    EXPECT_TRUE(service_stand_in_receive(listener, tokenPath, 300).isEmpty());

    ASSERT_TRUE(run.quit());
    EXPECT_FALSE(run.readFile(run.fakeLogPath()).contains("start pid="));
    EXPECT_FALSE(QFile::exists(run.dataFile("ui_alive.txt")));
}

// Another program holds the service's port: silent, or answering with a proof it cannot make
// without the install's token. It gets challenges only (nothing of the token, no command line),
// the user is told, and the lines wait; once this install's service answers, they go out in order.
TEST(ServiceMode, AProgramOnThePortThatCannotProveItselfGetsNothing) {
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a wrong proof" : "silent");
        QUdpSocket squatter;
        ASSERT_TRUE(squatter.bind(QHostAddress(QHostAddress::LocalHost), 0));
        CorvidRun run;
        run.installFakeBackend();
        QProcessEnvironment env;
        env.insert("UI_USE_SERVICE_BACKEND", "1");
        env.insert("CORVID_SERVICE_PORT", QString::number(squatter.localPort()));
        env.insert("CORVID_UI_TEST_TIME_SCALE", "0.2");  // challenges 150 ms apart
        ASSERT_TRUE(run.start(env));
        const QJsonArray results =
            run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"phone +15550001234", "code 12345"}}})
                .value("results")
                .toArray();
        EXPECT_EQ(results, (QJsonArray{1, 1})) << "held, not sent";

        QList<QByteArray> seen;
        QElapsedTimer clock;
        clock.start();
        while (!run.status().contains("not answering") && clock.elapsed() < 10000) {
            while (squatter.waitForReadyRead(50)) {
                const QNetworkDatagram d = squatter.receiveDatagram();
                seen.append(d.data());
                if (answers)
                    squatter.writeDatagram(
                        "corvid-proof\n" + d.data().mid(17) + "\n" + kStandInRun + "\n" + QByteArray(64, 'a'),
                        d.senderAddress(), quint16(d.senderPort()));
            }
        }
        EXPECT_EQ(run.status(), "Backend: service not answering");
        EXPECT_TRUE(run.shownToasts().contains("The background service does not answer"))
            << run.shownToasts().join('|').toStdString();
        const QByteArray token = run.readFile(run.dataFile("service.token")).trimmed().toUtf8();
        ASSERT_EQ(token.size(), 32);
        ASSERT_FALSE(seen.isEmpty());
        for (const QByteArray &d : seen) {
            EXPECT_TRUE(corvid::parse_service_challenge(d).has_value()) << d.toStdString();
            EXPECT_FALSE(d.contains(token));
            EXPECT_FALSE(d.contains("12345"));
        }
        if (answers) {
            EXPECT_TRUE(run.shell().value("log").toString().contains("is not this install's service"));
        }

        // The install's service takes the port: the next line asks again, and everything waiting
        // goes, in order ("state" after the start may have joined the login lines).
        run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{"state"}}});
        QList<QByteArray> lines;
        clock.restart();
        while (lines.size() < 3 && clock.elapsed() < 5000)
            lines += service_stand_in_receive(squatter, run.dataFile("service.token"), 300);
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.mid(0, 2), (QList<QByteArray>{"phone +15550001234", "code 12345"}));
        for (const QByteArray &line : lines.mid(2)) EXPECT_EQ(line, "state");
        EXPECT_EQ(run.status(), "Backend: service");
        ASSERT_TRUE(run.quit());
    }
}

// The service may end and its port change hands at any time: every batch of lines (those sent
// while one proof is asked for) waits for a proof of its own, and goes out in order on it.
TEST(ServiceMode, EachBatchOfLinesWaitsForAProofOfItsOwn) {
    QUdpSocket service;
    ASSERT_TRUE(service.bind(QHostAddress(QHostAddress::LocalHost), 0));
    CorvidRun run;
    run.installFakeBackend();
    QProcessEnvironment env;
    env.insert("UI_USE_SERVICE_BACKEND", "1");
    env.insert("CORVID_SERVICE_PORT", QString::number(service.localPort()));
    env.insert("CORVID_UI_TEST_TIME_SCALE", "0.2");  // challenges 150 ms apart
    ASSERT_TRUE(run.start(env));
    const QString tokenPath = run.dataFile("service.token");
    QList<QByteArray> lines;
    QElapsedTimer clock;
    clock.start();
    while (!lines.contains("state") && clock.elapsed() < 8000)
        lines += service_stand_in_receive(service, tokenPath, 100);
    ASSERT_TRUE(lines.contains("state"));
    const QByteArray token = stand_in_token(tokenPath);
    const auto send = [&](const QJsonArray &batch) {
        return run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", batch}}).value("results").toArray();
    };
    // The datagrams of one batch: a challenge first, then, once it is answered, the lines.
    const auto nextDatagram = [&] {
        return service.waitForReadyRead(3000) ? service.receiveDatagram() : QNetworkDatagram();
    };
    for (const QJsonArray &batch : {QJsonArray{"chats 10"}, QJsonArray{"chats 20", "chats 30"}}) {
        EXPECT_EQ(send(batch), batch.size() == 1 ? QJsonArray{1} : (QJsonArray{1, 1})) << "held for a proof";
        const QNetworkDatagram challenge = nextDatagram();
        const auto nonce = corvid::parse_service_challenge(challenge.data());
        ASSERT_TRUE(nonce.has_value()) << challenge.data().toStdString();
        // Nothing but the challenge's own tries goes before the proof.
        QElapsedTimer unanswered;
        unanswered.start();
        while (unanswered.elapsed() < 300) {
            if (!service.waitForReadyRead(50)) continue;
            EXPECT_EQ(corvid::parse_service_challenge(service.receiveDatagram().data()), nonce);
        }
        service.writeDatagram(corvid::service_proof_datagram(token, *nonce, kStandInRun), challenge.senderAddress(),
                              quint16(challenge.senderPort()));
        for (const QJsonValue &line : batch) {
            QByteArray datagram = nextDatagram().data();
            while (corvid::parse_service_challenge(datagram) == nonce) datagram = nextDatagram().data();
            EXPECT_EQ(stand_in_open(datagram, token), line.toString().toUtf8());
        }
    }

    // A challenge left unanswered: the line waits; the next try is answered and the line goes.
    EXPECT_EQ(send(QJsonArray{"chats 40"}), QJsonArray{1});
    ASSERT_TRUE(corvid::parse_service_challenge(nextDatagram().data()).has_value());
    clock.restart();
    lines.clear();
    while (lines.isEmpty() && clock.elapsed() < 3000) lines += service_stand_in_receive(service, tokenPath, 100);
    EXPECT_EQ(lines, QList<QByteArray>{"chats 40"});
    EXPECT_EQ(run.status(), "Backend: service");
    ASSERT_TRUE(run.quit());
}

}  // namespace
