// corvid in service mode with the real corvid-service (its backend the interface's stand-in
// wirehost, which logs the lines it reads): the service ends, by whatever signal, and another
// program binds its port at once. That program gets challenges only, nothing holding the
// install's token and nothing the user typed; the user is told; the text waits, and reaches a
// backend once a service that proves itself holds the port again.
#include "service_stand_in.h"
#include "support/shell_harness.h"
#include "support/wait_until.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// The running processes whose program is `path`.
QList<pid_t> processesOf(const QString &path) {
    QList<pid_t> pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (number && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() == path)
            pids.append(pid);
    }
    return pids;
}

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

struct SignalCase {
    const char *name;
    int signal;
};

class ServicePortHandover : public testing::TestWithParam<SignalCase> {};

TEST_P(ServicePortHandover, TheNewcomerGetsNoTokenAndNoTextAndTheTextWaitsForARealService) {
    const quint16 port = freeUdpPort();
    CorvidRun run;
    run.installFakeBackend();
    run.installPackaged("corvid-service");
    const QString servicePath = QFileInfo(run.programDir() + "/corvid-service").canonicalFilePath();
    QProcessEnvironment env;
    env.insert("UI_USE_SERVICE_BACKEND", "1");
    env.insert("CORVID_SERVICE_PORT", QString::number(port));
    env.insert("CORVID_UI_TEST_TIME_SCALE", "0.2");  // challenges 150 ms apart, asked again after 1 s
    env.insert("CORVID_SERVICE_TIME_SCALE", "0.1");
    // The service's backend logs in on its first line, as wirehost on a logged-in account.
    env.insert("FAKE_BACKEND_LOGIN", "1");
    ASSERT_TRUE(run.start(env));
    const auto backendGot = [&](const QString &line) {
        return run.readFile(run.fakeLogPath()).split('\n').count("line " + line);
    };
    // START brings the service up; "state" then starts its backend; a text reaches it.
    ASSERT_TRUE(wait_until([&] { return backendGot("state") > 0; }, 20000)) << run.standardError().toStdString();
    ASSERT_TRUE(wait_until([&] { return run.shell().value("authorized").toBool(); }, 10000))
        << run.status().toStdString();
    const QString before = QStringLiteral("send64 1005 ") + QString::fromLatin1(QByteArray("before").toBase64());
    run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{before}}});
    ASSERT_TRUE(wait_until([&] { return backendGot(before) == 1; }, 10000))
        << run.shell().value("log").toString().toStdString();
    const QList<pid_t> services = processesOf(servicePath);
    ASSERT_EQ(services.size(), 1);

    // The service ends; a newcomer binds its port as soon as it is free.
    ASSERT_EQ(::kill(services.first(), GetParam().signal), 0);
    QUdpSocket newcomer;
    ASSERT_TRUE(wait_until([&] { return newcomer.bind(QHostAddress(QHostAddress::LocalHost), port); }, 5000));
    ASSERT_TRUE(wait_until([&] { return processesOf(servicePath).isEmpty(); }, 5000));

    const QByteArray secret = "meet me at the old mill";
    const QString text = QStringLiteral("send64 1005 ") + QString::fromLatin1(secret.toBase64());
    EXPECT_EQ(run.probe(QJsonObject{{"cmd", "shell_send"}, {"lines", QJsonArray{text}}}).value("results").toArray(),
              QJsonArray{1})
        << "held for a proof";
    QList<QByteArray> seen;
    QElapsedTimer clock;
    clock.start();
    while (!run.status().contains("not answering") && clock.elapsed() < 15000)
        while (newcomer.waitForReadyRead(50)) seen.append(newcomer.receiveDatagram().data());
    while (newcomer.waitForReadyRead(300)) seen.append(newcomer.receiveDatagram().data());

    const QByteArray token = stand_in_token(run.dataFile("service.token"));
    ASSERT_EQ(token.size(), 32);
    ASSERT_FALSE(seen.isEmpty());
    for (const QByteArray &d : seen) {
        EXPECT_TRUE(corvid::parse_service_challenge(d).has_value()) << d.toStdString();
        EXPECT_FALSE(d.contains(token)) << d.toStdString();
        EXPECT_FALSE(d.contains(secret.toBase64())) << d.toStdString();
    }
    EXPECT_EQ(run.status(), "Backend: service not answering");
    EXPECT_TRUE(run.shownToasts().contains("The background service does not answer"));
    EXPECT_EQ(backendGot(text), 0);
    EXPECT_EQ(run.shell().value("serviceWaitingWords").toArray(), QJsonArray{"send64"}) << "the text is kept";

    // The newcomer leaves and the install's service comes back: the text goes, once.
    newcomer.close();
    TestChildProcess service;
    QProcessEnvironment serviceEnv = QProcessEnvironment::systemEnvironment();
    serviceEnv.insert("CORVID_SERVICE_PORT", QString::number(port));
    serviceEnv.insert("CORVID_SERVICE_TIME_SCALE", "0.1");
    serviceEnv.insert("FAKE_BACKEND_LOG", run.fakeLogPath());
    serviceEnv.insert("FAKE_BACKEND_LOGIN", "1");
    serviceEnv.insert("CORVID_DEVICE_ROOT", QFileInfo(run.dataDir()).path() + "/device");
    service.setProcessEnvironment(serviceEnv);
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service.start(servicePath, QStringList{});
    ASSERT_TRUE(service.waitForStarted(5000));
    EXPECT_TRUE(wait_until([&] { return backendGot(text) == 1; }, 15000))
        << run.shell().value("log").toString().toStdString();
    // A new run of the service: the text waited for its backend's login, as after a restart.
    const QString log = run.shell().value("log").toString();
    EXPECT_GT(log.lastIndexOf("proved itself (a new run of it)"), log.lastIndexOf("no corvid-service answers"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("backend: restarting (held send64)")) << log.toStdString();
    EXPECT_TRUE(run.readFile(run.dataFile("ui_debug.log")).contains("backend: restarted; sending held cmds=1"));
    EXPECT_NE(run.status(), "Backend: service not answering");
    ASSERT_TRUE(run.quit());
    service.kill();
    service.waitForFinished(5000);
    EXPECT_EQ(backendGot(text), 1);
}

INSTANTIATE_TEST_SUITE_P(Signals, ServicePortHandover,
                         testing::Values(SignalCase{"SIGKILL", SIGKILL}, SignalCase{"SIGTERM", SIGTERM}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
