// The push relay client on its own, against a relay in this process: what it asks, what it
// reports and in which order, what it logs, its cursor file, and how STOP, the interface and
// the network hold it back.
#include "service_main/push_relay_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/marker_file.h"

using namespace corvid::service;

namespace {

// The token is put in the poll URL. One test reads it back as a query item, and another checks
// that no log line contains it.
const QString kToken = QStringLiteral("s3cr3t-token");

// Answers each poll with the next scripted reply; with the script used up it holds the poll
// open, as a long-polling relay does. The first `trickled` polls get a reply that never ends:
// its head at once, then one byte of its body a second.
class Relay : public QObject {
public:
    // A scripted answer: the status code for the status line, and a body sent as is with a
    // matching Content-Length.
    struct Reply {
        int status;
        QByteArray body;
    };
    // Replies are consumed from the front, one per poll. Once the script is empty, polls get no
    // answer and stay open.
    QList<Reply> script;
    // One entry is added per request, so its size counts the polls sent, and query() reads their
    // items.
    QStringList targets;  // path and query of each request, in order
    QStringList agents;
    // How many of the next polls get the endless reply. It is checked before the script, so a
    // trickled poll consumes no scripted reply.
    int trickled = 0;
    int trickledBytes = 0;  // body bytes sent to trickled polls

    Relay() {
        // Port 0 lets the system pick a free port, and url() reads the one chosen.
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // Each socket deletes itself once the client hangs up, and that also ends any
                // trickle timer parented to it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/poll?token=%2").arg(server.serverPort()).arg(kToken);
    }
    QString query(int request, const char *key) const {
        return QUrlQuery(QUrl(targets.value(request)).query()).queryItemValue(QLatin1String(key));
    }

private:
    void read(QTcpSocket *socket) {
        // A request can arrive over several readyRead calls, so its bytes are kept on the socket
        // until the blank line ending the head is there. The seen flag counts each request only
        // once.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n") || socket->property("seen").toBool()) return;
        socket->setProperty("seen", true);
        const QList<QByteArray> lines = request.split('\n');
        // The target is the request line's second word, which holds its path and query.
        targets.append(QString::fromUtf8(lines.value(0).split(' ').value(1)));
        for (const QByteArray &line : lines)
            if (line.toLower().startsWith("user-agent:")) agents.append(QString::fromUtf8(line.mid(11).trimmed()));
        if (trickled > 0) {
            --trickled;
            trickle(socket);
            return;
        }
        // The socket is left open without an answer, so the poll lasts until the client's own
        // deadline or until the client gives it up.
        if (script.isEmpty()) return;
        const Reply reply = script.takeFirst();
        // Connection: close and the disconnect end the exchange, so each poll uses a new
        // connection.
        socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                      " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                      QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
        socket->disconnectFromHost();
    }

    void trickle(QTcpSocket *socket) {
        // The head announces 100000 body bytes, but only one byte is sent each second, so the
        // reply never completes within a test.
        socket->write("HTTP/1.1 200 X\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n");
        // The timer is parented to the socket, so it is deleted with it after the client drops the
        // connection.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            socket->write(" ");
            ++trickledBytes;
        });
        timer->start(1000);
    }

    QTcpServer server;
};

class PushRelayClientTest : public ::testing::Test {
protected:
    // Serves as the client's data directory, where the cursor file and the interface marker are
    // read and written.
    QTemporaryDir data;
    Relay relay;
    QNetworkAccessManager network;
    QStringList log;
    std::unique_ptr<PushRelayClient> client;

    // Design waits are scaled by `timeScale`, as CORVID_SERVICE_TIME_SCALE does.
    void make(double timeScale) {
        // timeoutMs goes out as timeout_ms. A zero delay after events lets the next poll go out at
        // once.
        HeraldConfig config;
        config.pollUrl = relay.url();
        config.timeoutMs = 2000;
        config.pollDelayOnEventsMs = 0;
        ServiceConfig service;
        service.dataDir = data.path();
        service.timeScale = timeScale;
        // Each test calls make() before start(). The log callback collects every line the client
        // writes.
        client = std::make_unique<PushRelayClient>(config, service, &network,
                                                   [this](const QString &line) { log.append(line); });
    }

    // Runs a nested event loop, so sockets, the relay and the client's timers make progress while
    // the test waits.
    static void spin(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Checks the condition between 10 ms spins and returns false once timeoutMs of wall time has
    // passed, 15 s by default.
    static bool runUntil(const std::function<bool()> &condition, int timeoutMs = 15000) {
        QElapsedTimer clock;
        clock.start();
        while (!condition()) {
            if (clock.elapsed() > timeoutMs) return false;
            spin(10);
        }
        return true;
    }

    QString dataFile(const char *name) const { return data.filePath(QLatin1String(name)); }
    QByteArray cursorFile() const {
        QFile f(dataFile("herald_since.txt"));
        // An absent file reads as "(missing)", which no written cursor matches.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    void writeFile(const char *name, const QByteArray &text) const {
        QFile f(dataFile(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString logText() const { return log.join(QLatin1Char('\n')); }
    // The waits of the "herald backoff_ms=<base> next_poll_ms=<wait>" lines.
    QList<QPair<int, int>> backoffs() const {
        QList<QPair<int, int>> out;
        for (const QString &line : log) {
            int base = 0, wait = 0;
            // Only lines where sscanf fills both numbers count, so other log lines are skipped.
            if (std::sscanf(line.toUtf8().constData(), "herald backoff_ms=%d next_poll_ms=%d", &base, &wait) == 2)
                out.append({base, wait});
        }
        return out;
    }
};

TEST_F(PushRelayClientTest, EventsAreReportedAfterTheEventsFileReadAndTheCursorIsKept) {
    writeFile("herald_since.txt", "41\n");
    // Ids 50 and 52 are numbers and "60" is a string. The cursor goes to 52, not to next_since 45,
    // and two events are reported.
    relay.script = {{200, R"({"events":[{"id":50},{"id":52,"chat":{"id":9}},{"id":"60"}],"next_since":"45"})"}};
    make(0.01);
    QStringList order;
    QObject::connect(client.get(), &PushRelayClient::answered, [&] { order << QStringLiteral("answered"); });
    QObject::connect(client.get(), &PushRelayClient::eventsArrived,
                     [&](quint64 count) { order << QStringLiteral("events %1").arg(count); });
    client->start(false, true);
    // A second request shows that the first reply was handled and the cursor moved.
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() >= 2; })) << logText().toStdString();
    EXPECT_EQ(relay.query(0, "since"), QStringLiteral("41"));
    EXPECT_EQ(relay.query(0, "timeout_ms"), QStringLiteral("2000"));
    EXPECT_EQ(relay.query(0, "token"), kToken);
    EXPECT_EQ(relay.agents.value(0), QStringLiteral("nimbo-headless/0.1"));
    EXPECT_EQ(relay.query(1, "since"), QStringLiteral("52")) << "the highest id raised the cursor";
    // answered comes before eventsArrived for the same reply.
    EXPECT_EQ(order, QStringList({QStringLiteral("answered"), QStringLiteral("events 2")}));
    // Written 5000 design ms after the raise.
    ASSERT_TRUE(runUntil([&] { return cursorFile() == "52\n"; })) << cursorFile().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("herald since loaded=41"))) << logText().toStdString();
    // The first stats line comes before any reply, with the loaded since=41 and all counters at
    // zero.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "herald stats reason=first_poll started=1 ok=0 timeout=0 err=0 events=0 hub=0 since=41 backoff_ms=0 "
        "last_http=0 last_net=0 last_dur_ms=0 timeout_ms=2000")))
        << logText().toStdString();
}

TEST_F(PushRelayClientTest, FailuresBackOffAndTheTokenStaysOutOfTheLog) {
    // A server error, an unreadable body, then an empty event list. The fourth poll is held, which
    // ends the wait below.
    relay.script = {{500, "oops"}, {200, "not json"}, {200, R"({"events":[]})"}};
    make(0.01);
    QList<quint64> reported;
    QObject::connect(client.get(), &PushRelayClient::eventsArrived, [&](quint64 count) { reported << count; });
    client->start(false, true);
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() >= 4; })) << logText().toStdString();
    const QList<QPair<int, int>> waits = backoffs();
    // Only the two failures back off, and the empty success writes no backoff line. The base
    // doubles from 5000 to 10000.
    ASSERT_EQ(waits.size(), 2) << logText().toStdString();
    EXPECT_EQ(waits[0].first, 5000);
    EXPECT_EQ(waits[1].first, 10000);
    // Each actual wait lies within 10 % of its base: a base of 5000 allows 4500 to 5500, by
    // integer arithmetic.
    for (const auto &w : waits) EXPECT_TRUE(w.second >= w.first * 9 / 10 && w.second <= w.first * 11 / 10) << w.second;
    EXPECT_TRUE(logText().contains(QStringLiteral("herald poll failed http=500 err=")));
    EXPECT_TRUE(log.contains(QStringLiteral("herald poll invalid json (not json)")));
    // The stats line of a failure goes out before its backoff step.
    EXPECT_TRUE(logText().contains(QStringLiteral(
        "herald stats reason=poll_error started=1 ok=0 timeout=0 err=1 events=0 hub=0 since=0 backoff_ms=0 "
        "last_http=500 last_net=")))
        << logText().toStdString();
    EXPECT_FALSE(logText().contains(kToken)) << logText().toStdString();
    EXPECT_TRUE(reported.isEmpty());
    // No event raised the cursor, so no cursor file is written.
    EXPECT_EQ(cursorFile(), QByteArray("(missing)"));
}

TEST_F(PushRelayClientTest, StopWritesARaisedCursorAtOnceAndResumeAsksOnFromIt) {
    relay.script = {{200, R"({"events":[{"id":12}]})"}};
    make(1.0);  // the cursor's write would wait five seconds
    // The client stops on the first answer, so the raised cursor must reach the file through
    // stop() rather than through the delayed write.
    QObject::connect(client.get(), &PushRelayClient::answered, [&] { client->stop(); });
    client->start(false, true);
    ASSERT_TRUE(runUntil([&] { return cursorFile() == "12\n"; })) << cursorFile().toStdString();
    spin(300);
    EXPECT_EQ(relay.targets.size(), 1) << "a stopped client sends nothing";
    // The handler is dropped before resume(), or the next answer would stop the client again.
    QObject::disconnect(client.get(), &PushRelayClient::answered, nullptr, nullptr);
    client->resume();
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() == 2; }));
    EXPECT_EQ(relay.query(1, "since"), QStringLiteral("12"));
}

TEST_F(PushRelayClientTest, AnAliveInterfaceAndAnOfflineDeviceHoldThePolls) {
    const std::string alive = dataFile("ui_alive.txt").toStdString();
    // A marker stamped now counts as an alive interface, and for 300 ms it keeps every poll back.
    ASSERT_TRUE(corvid::write_marker_file(alive, corvid::wall_clock_ms()));
    make(0.01);
    QList<bool> changes;
    QObject::connect(client.get(), &PushRelayClient::uiAliveChanged, [&](bool a) { changes << a; });
    client->start(true, true);
    client->followUiAlive();
    spin(300);
    EXPECT_TRUE(relay.targets.isEmpty());
    EXPECT_TRUE(changes.isEmpty()) << "no change while the marker stays fresh";

    // Without the marker, followUiAlive() reports false within the call, and polling starts.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(alive)));
    client->followUiAlive();
    EXPECT_EQ(changes, QList<bool>({false}));
    EXPECT_TRUE(log.contains(QStringLiteral("ui_alive_recent=0")));
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() == 1; }));  // held by the relay

    client->setOnline(false);  // the held poll is given up; retries wait for the network
    spin(1000);
    EXPECT_EQ(relay.targets.size(), 1);
    client->setOnline(true);
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() == 2; }));

    ASSERT_TRUE(corvid::write_marker_file(alive, corvid::wall_clock_ms()));
    client->followUiAlive();
    EXPECT_EQ(changes, QList<bool>({false, true}));
    EXPECT_TRUE(log.contains(QStringLiteral("ui_alive_recent=1")));
}

TEST_F(PushRelayClientTest, ATrickledReplyEndsAtThePollsDeadlineAndTheNextPollStarts) {
    // The first poll gets the endless reply, and later polls find an empty script and are held.
    relay.trickled = 1;
    make(0.01);  // the deadline: the relay's 2000 ms and 1 % of the 30 s grace
    client->start(false, true);
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() >= 2; })) << logText().toStdString();
    // Bytes still arriving do not stretch the deadline: the poll fails as http=200 err=4 and takes
    // the first backoff step.
    EXPECT_GE(relay.trickledBytes, 1) << "the reply kept coming while the poll was out";
    EXPECT_TRUE(logText().contains(
        QStringLiteral("herald poll failed http=200 err=4 (no complete reply by the poll's deadline)")))
        << logText().toStdString();
    ASSERT_EQ(backoffs().size(), 1);
    EXPECT_EQ(backoffs()[0].first, 5000);
}

TEST_F(PushRelayClientTest, StartBeginsThePollChainAgainWithoutTheBackoff) {
    relay.script = {{500, "a"}, {500, "b"}, {500, "c"}};  // then the relay holds the fourth poll
    make(0.01);
    client->start(false, true);
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() == 4; })) << logText().toStdString();
    ASSERT_EQ(backoffs().size(), 3);
    EXPECT_EQ(backoffs()[2].first, 20000);
    // restart() resets the chain, so the next failure starts again at 5000 rather than 40000.
    client->restart();
    // The held poll ends at its deadline; its failure is the first of a new chain.
    ASSERT_TRUE(runUntil([&] { return backoffs().size() == 4; })) << logText().toStdString();
    EXPECT_EQ(backoffs()[3].first, 5000);
}

TEST_F(PushRelayClientTest, OfflineAtTheStartNothingIsSentUntilTheNetworkIsBack) {
    make(0.01);  // an offline retry every 0.54 to 0.66 s
    client->start(false, false);
    // 1500 ms spans at least two offline retries, and none of them sends a poll.
    spin(1500);
    EXPECT_TRUE(relay.targets.isEmpty());
    client->setOnline(true);
    ASSERT_TRUE(runUntil([&] { return relay.targets.size() == 1; })) << logText().toStdString();
}

}  // namespace

int main(int argc, char **argv) {
    // Sockets, timers and nested event loops in the tests need a core application, made before any
    // test runs.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
