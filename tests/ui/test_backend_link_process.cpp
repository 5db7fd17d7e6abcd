// The corvid program with a stand-in backend in a temporary package tree: start-up, the
// child's environment, status lines, held login lines, refused lines and the retry rules.
#include "support/shell_harness.h"
#include "support/wait_until.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Codes the program's probe returns for a shell_send. They are compared with sendLine's integer
// and, in the batch test, with the integers inside the returned JSON array, so each value has to
// match the number the probe reports.
enum SendResultCode { Sent = 0, Held = 1, NotRunning = 2, Refused = 3 };

// The probe's answer carries the outcome under "result"; -1 stands for a missing or non-integer
// result, and it equals none of the codes, so a failed probe fails any comparison.
int sendLine(CorvidRun &run, const QString &line) {
    return run.probe(QJsonObject{{"cmd", "shell_send"}, {"line", line}}).value("result").toInt(-1);
}

QStringList fakeLines(CorvidRun &run) {
    QStringList lines;
    for (const QString &line : run.readFile(run.fakeLogPath()).split('\n'))
        if (line.startsWith("line ")) lines.append(line.mid(5));
    return lines;
}

int fakeStarts(CorvidRun &run) { return run.readFile(run.fakeLogPath()).count("start pid="); }

TEST(BackendLinkProcess, StartsWithMarkersAndTheRealBackend) {
    CorvidRun run;
    run.installRealBackend();
    // Taken before the start, so the marker stamps must come from this run and not from an older
    // file.
    const qint64 before = nowMs();
    ASSERT_TRUE(run.start());
    EXPECT_TRUE(wait_until([&] { return QFile::exists(run.dataFile("ui_running.txt")); }, 2000));
    EXPECT_GE(readMarkerStamp(run.dataFile("ui_running.txt")), before);
    EXPECT_GE(readMarkerStamp(run.dataFile("ui_alive.txt")), before);
    EXPECT_TRUE(run.standardError().startsWith("Nimbo: starting\n"));
    // The backend reports its login state through the events file.
    EXPECT_TRUE(wait_until([&] { return run.status() == "Need: phone"; }, 8000)) << run.status().toStdString();
    EXPECT_TRUE(run.quit());
}

TEST(BackendLinkProcess, ChildEnvironmentAndSharedSettings) {
    CorvidRun run;
    run.installFakeBackend();
    const QString settings = run.dataDir() + "/../device/accounts/1000/shared/misc/larkfield";
    QDir().mkpath(settings);
    QFile file(settings + "/tg_api.env");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One key is expected to pass through, one to be refused and logged, and one to lose to the
    // program's own value: the later checks expect BACKEND_EVENTS_FILE to point into the data
    // folder, not to this file's path.
    file.write("TG_API_HASH=fromsettings\nLD_PRELOAD=/tmp/evil.so\nBACKEND_EVENTS_FILE=/tmp/elsewhere\n");
    file.close();
    ASSERT_TRUE(run.start(QProcessEnvironment()));
    ASSERT_TRUE(wait_until([&] { return fakeLines(run).contains("ping"); }, 5000));
    const QStringList env = run.readFile(run.fakeLogPath() + ".env").split('\n');
    const QString data = QDir::cleanPath(run.dataDir());
    EXPECT_TRUE(env.contains("BACKEND_EVENTS_FILE=" + data + "/backend_events.jsonl"));
    EXPECT_TRUE(env.contains("BACKEND_EVENTS_APPEND=1"));
    EXPECT_TRUE(env.contains("ZUVOV_DB_DIR=" + data + "/zuvov-db"));
    EXPECT_TRUE(env.contains("ZUVOV_FILES_DIR=" + data + "/cache/zuvov-files"));
    EXPECT_TRUE(env.contains("ZUVOV_LOG_FILE=" + data + "/zuvov.log"));
    EXPECT_TRUE(env.contains("LD_LIBRARY_PATH=" + QDir::cleanPath(run.programDir())));
    EXPECT_TRUE(env.contains("TG_AUTO_SEND_PHONE=0"));
    EXPECT_TRUE(env.contains("TG_API_ID=12345"));
    EXPECT_TRUE(env.contains("TG_API_HASH=fromsettings"));
    for (const QString &entry : env) EXPECT_FALSE(entry.startsWith("LD_PRELOAD=")) << entry.toStdString();
    EXPECT_TRUE(run.shell().value("log").toString().contains("key LD_PRELOAD not allowed"));
}

TEST(BackendLinkProcess, StatusLinesFromStandardOutput) {
    CorvidRun run;
    run.installFakeBackend();
    QProcessEnvironment env;
    env.insert("FAKE_BACKEND_STDOUT", "OK chats\\n  AUTH_STATE WaitCode\\nBACKEND_READY");
    // The events file is read as soon as it changes: the answer to "ping" would replace the
    // status taken from standard output before it could be seen.
    env.insert("FAKE_BACKEND_NO_READY", "1");
    ASSERT_TRUE(run.start(env));
    EXPECT_TRUE(wait_until([&] { return run.status() == "Auth: WaitCode"; }, 5000)) << run.status().toStdString();
}

TEST(BackendLinkProcess, LoginLinesWaitForTheBackendOthersAreReportedNotSent) {
    CorvidRun run;
    run.installFakeBackend();
    const QString exitFile = run.dataFile("fake_exit");
    QFile file(exitFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // While this file exists, each start logs itself and exits with code 1.
    file.write("1");
    file.close();
    QProcessEnvironment env;
    env.insert("FAKE_BACKEND_EXIT_FILE", exitFile);
    ASSERT_TRUE(run.start(env));
    ASSERT_TRUE(wait_until([&] { return run.status() == "Backend finished"; }, 5000)) << run.status().toStdString();

    // The next start (scheduled by the first line) succeeds.
    QFile::remove(exitFile);
    // Sent in one turn of the event loop, before the scheduled start runs.
    const QJsonArray results =
        run.probe(
               QJsonObject{{"cmd", "shell_send"},
                           {"lines", QJsonArray{"code 11111", "code 22222", "send64 1 aGVsbG8=", "phone +15550100"}}})
            .value("results")
            .toArray();
    // Both code lines and the phone line are held for the coming backend, while the
    // chat-independent send64 is reported as not sent. The backend then reads only "code 22222",
    // so a later held code replaces the earlier one, and the held lines arrive before the link's
    // "ping".
    EXPECT_EQ(results, (QJsonArray{Held, Held, NotRunning, Held}));
    ASSERT_TRUE(wait_until([&] { return fakeLines(run).contains("ping"); }, 5000));
    EXPECT_EQ(fakeLines(run), (QStringList{"code 22222", "phone +15550100", "ping"}));
    // Secrets stay out of the log.
    const QString log = run.shell().value("log").toString();
    EXPECT_FALSE(log.contains("22222"));
    EXPECT_FALSE(log.contains("5550100"));
    EXPECT_FALSE(run.readFile(run.dataFile("ui_debug.log")).contains("22222"));
    // Once a backend runs, an ordinary line goes straight to it.
    EXPECT_EQ(sendLine(run, "chats 60"), Sent);
    EXPECT_TRUE(wait_until([&] { return fakeLines(run).contains("chats 60"); }, 3000));
}

TEST(BackendLinkProcess, LinesWithControlCharactersAreRefused) {
    CorvidRun run;
    run.installFakeBackend();
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_until([&] { return fakeLines(run).contains("ping"); }, 5000));
    // The embedded newline would reach the backend as a second command. The whole line is refused,
    // and the check below confirms that no "delete_chat" arrived.
    EXPECT_EQ(sendLine(run, "resolve x\ndelete_chat 123"), Refused);
    EXPECT_EQ(sendLine(run, "password a\rb"), Refused);
    EXPECT_EQ(sendLine(run, "resolve durov"), Sent);
    ASSERT_TRUE(wait_until([&] { return fakeLines(run).contains("resolve durov"); }, 3000));
    for (const QString &line : fakeLines(run)) EXPECT_FALSE(line.contains("delete_chat")) << line.toStdString();
    EXPECT_FALSE(run.shell().value("log").toString().contains("a\rb"));
}

TEST(BackendLinkProcess, MissingBackendIsRetriedFiveTimesAndTheInterfaceKeepsRunning) {
    CorvidRun run;  // no wirehost in the program folder
    ASSERT_TRUE(run.start());
    // A missing program fails every start; five retries follow the first attempt.
    ASSERT_TRUE(wait_until([&] { return run.shell().value("retryCount").toInt() == 5; }, 10000));
    EXPECT_TRUE(wait_until([&] { return run.status() == "Backend failed to start"; }, 5000))
        << run.status().toStdString();
    const QString log = run.shell().value("log").toString();
    // Each retry waits 250 ms longer than the one before: 250, 500, 750, 1000, 1250. The next
    // step, 1500, never appears because retries stop after five.
    for (int delay : {250, 500, 750, 1000, 1250})
        EXPECT_TRUE(log.contains(QString("backend: retry in %1 ms").arg(delay))) << delay;
    EXPECT_FALSE(log.contains("retry in 1500 ms"));
    // Six failures in all: the first start plus five retries.
    EXPECT_EQ(log.count("backend: failed to start"), 6);
    EXPECT_TRUE(run.shell().value("ok").toBool());
    EXPECT_TRUE(run.quit());
}

// The lock's holder is gone by the time it is looked for: the user is told all the same.
TEST(BackendLinkProcess, LockedDatabaseIsRetriedTenTimesThenTheUserIsTold) {
    CorvidRun run;
    run.installFakeBackend();
    QProcessEnvironment env;
    // Every start exits with code 9, which the program treats as a locked database, judging by its
    // "tdlib db locked" log entries.
    env.insert("FAKE_BACKEND_EXIT", "9");
    // Shortens the test-mode delays further, so that ten retries fit within the wait.
    env.insert("CORVID_UI_TEST_TIME_SCALE", "0.05");
    ASSERT_TRUE(run.start(env));
    const QString told = "The data is in use by another program. Close it, then try again.";
    // Eleven starts: the first and ten retries.
    ASSERT_TRUE(wait_until([&] { return fakeStarts(run) == 11 && run.status() == told; }, 10000))
        << fakeStarts(run) << " " << run.status().toStdString();
    EXPECT_TRUE(run.readFile(run.dataFile("trace.jsonl")).contains(told));
    const QString log = run.shell().value("log").toString();
    EXPECT_EQ(log.count("backend: tdlib db locked, retry in"), 10);
    EXPECT_EQ(run.shell().value("retryCount").toInt(), 10);
    // Nothing more is scheduled on its own.
    QThread::msleep(300);
    EXPECT_EQ(fakeStarts(run), 11);
}

TEST(BackendLinkProcess, EventsFileIsTailedAndBadLinesAreLogged) {
    CorvidRun run;
    run.installFakeBackend();
    {
        QFile events(run.dataFile("backend_events.jsonl"));
        ASSERT_TRUE(events.open(QIODevice::WriteOnly));
        // Left over from an earlier run. The later check that it never reaches the log shows that
        // content present before start is not processed.
        events.write("{\"type\":\"auth_state\",\"state\":\"OldRunIgnored\"}\n");
    }
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_until([&] { return run.status() == "Backend ready"; }, 5000)) << run.status().toStdString();
    QFile events(run.dataFile("backend_events.jsonl"));
    ASSERT_TRUE(events.open(QIODevice::Append));
    // A non-JSON line, a JSON array, a blank line and the first half of an object. The pause below
    // lets the half line be read before the rest arrives. Only one parse error is expected, so the
    // array, the blank line and the split object must not count as errors.
    events.write("not json\n[1,2]\n   \n{\"type\":\"auth_state\",");
    events.flush();
    QThread::msleep(400);
    // Completes the split object with a CRLF ending, then adds an object without "type", which
    // must also be passed over without a parse error.
    events.write("\"state\":\"WaitCode\"}\r\n{\"no_type\":1}\n{\"type\":\"need\",\"what\":\"code\"}\n");
    events.flush();
    ASSERT_TRUE(wait_until([&] { return run.status() == "Need: code"; }, 5000)) << run.status().toStdString();
    const QString log = run.shell().value("log").toString();
    EXPECT_EQ(log.count("[event] json parse error"), 1);
    EXPECT_FALSE(log.contains("OldRunIgnored"));
    EXPECT_TRUE(run.shell().value("ok").toBool());
}

TEST(BackendLinkProcess, OversizedEventsFileIsEmptiedBeforeALocalStart) {
    CorvidRun run;
    run.installFakeBackend();
    {
        QFile events(run.dataFile("backend_events.jsonl"));
        ASSERT_TRUE(events.open(QIODevice::WriteOnly));
        const QByteArray line = "{\"type\":\"chat_unread\",\"chat_id\":1,\"unread_count\":0}\n";
        // 16384 copies per write; the loop stops only once the file passes 17 MiB.
        const QByteArray block = line.repeated(1 << 14);
        while (events.size() <= 17 * 1024 * 1024) events.write(block);
    }
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(wait_until([&] { return run.status() == "Backend ready"; }, 5000)) << run.status().toStdString();
    // Under 4096 bytes after start means the oversized file was emptied rather than read through.
    EXPECT_LT(QFileInfo(run.dataFile("backend_events.jsonl")).size(), 4096);
    EXPECT_TRUE(run.shell().value("log").toString().contains("events file emptied before backend start"));
}

}  // namespace
