// The controller's helpers on their own: the log's output channels and its file's run
// boundary, the events reader's order under a handler that runs an event loop and its read of
// unread events before an oversized file is emptied, the marker files' refresh on the poll's
// ticks, and the online state asked again when the host's addresses change.
#include "app/events_pump.h"
#include "app/life_markers.h"
#include "app/online_state_refresh.h"
#include "app/ui_log.h"

#include "support/loopback_alias.h"
#include "support/pump_until.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QNetworkConfigurationManager>
QT_WARNING_POP

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

QString path(const TempDir &dir, const char *name) { return QString::fromStdString(dir.file(name)); }

void append(const QString &file, const QByteArray &bytes) {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::Append));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// A half line on one channel never joins a line of the other one; only "FATAL " lines are
// logged, and each status reaches the login screen's connection.
TEST(UiLogChannels, EachChannelKeepsItsOwnHalfLine) {
    TempDir dir;
    UiLog log(QString::fromStdString(dir.path()));
    QStringList shown;
    QObject::connect(&log, &UiLog::statusChanged, [&](const QString &text) { shown << text; });
    log.takeStdout("AUTH_STA");
    log.takeStderr("NEED code\n");
    EXPECT_EQ(log.statusText(), "Need: code");
    log.takeStdout("TE WaitCode\nFATAL disk full\n");
    EXPECT_EQ(log.statusText(), "FATAL disk full");
    EXPECT_EQ(shown, (QStringList{"Need: code", "Auth: WaitCode", "FATAL disk full"}));
    EXPECT_EQ(log.logText(), "FATAL disk full\n");
}

// "ui_debug.log" belongs to one backend run: nothing is written before the first start, and
// each start empties what an earlier run wrote.
TEST(UiLogFile, EachBackendRunStartsAnEmptyFile) {
    TempDir dir;
    const QString file = path(dir, "ui_debug.log");
    UiLog log(QString::fromStdString(dir.path()));
    log.appendToFile("before any start");
    EXPECT_FALSE(QFileInfo::exists(file));
    log.beginBackendRun();
    log.appendToFile("first run");
    log.beginBackendRun();
    log.appendToFile("second run\n");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(in.readAll());
    EXPECT_FALSE(text.contains("first run"));
    EXPECT_TRUE(text.endsWith(" second run\n")) << text.toStdString();
    EXPECT_EQ(text.count('\n'), 1);
}

// Why a backend ended is kept over the start that follows (which empties the file), with the
// time it happened; the last kKeptFileLines of such lines are kept, and other lines are not.
TEST(UiLogFile, KeptLinesOutliveTheNextStarts) {
    TempDir dir;
    const QString file = path(dir, "ui_debug.log");
    UiLog log(QString::fromStdString(dir.path()));
    log.beginBackendRun();
    log.appendToFile("first run");
    log.appendToFileKept("backend: ended unexpectedly (first)");
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray keptLine = in.readAll().split('\n').value(1) + '\n';
    in.close();
    ASSERT_TRUE(keptLine.endsWith(" backend: ended unexpectedly (first)\n")) << keptLine.toStdString();

    log.beginBackendRun();
    log.appendToFile("second run");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray second = in.readAll();
    in.close();
    EXPECT_TRUE(second.startsWith(keptLine)) << "kept with its own time: " << second.toStdString();
    EXPECT_FALSE(second.contains("first run"));
    EXPECT_TRUE(second.endsWith(" second run\n"));

    for (int i = 0; i < UiLog::kKeptFileLines + 2; ++i) log.appendToFileKept(QStringLiteral("end %1").arg(i));
    log.beginBackendRun();
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString third = QString::fromUtf8(in.readAll());
    EXPECT_EQ(third.count('\n'), UiLog::kKeptFileLines);
    EXPECT_FALSE(third.contains("(first)"));
    EXPECT_FALSE(third.contains(" end 1\n"));
    EXPECT_TRUE(third.contains(" end 2\n"));
    EXPECT_TRUE(third.endsWith(QStringLiteral(" end %1\n").arg(UiLog::kKeptFileLines + 1)));
}

struct EventsPumpFixture : ::testing::Test {
    TempDir dir;
    UiLog log{QString::fromStdString(dir.path())};
    EventsPump pump{QString::fromStdString(dir.path()), log};
    QStringList seen;

    QString eventsFile() const { return path(dir, "backend_events.jsonl"); }
    static QByteArray need(const char *what) { return QByteArray("{\"type\":\"need\",\"what\":\"") + what + "\"}\n"; }
};

// A handler that runs an event loop (a dialog, a wait) while the file changes again: the
// next event waits until that handler has returned, and none is handled twice.
TEST_F(EventsPumpFixture, AHandlerRunningAnEventLoopKeepsTheOrder) {
    append(eventsFile(), need("old"));
    pump.prepareForBackendStart(false);
    pump.start();
    bool inHandler = false;
    QObject::connect(&pump, &EventsPump::eventRead, [&](const QVariantMap &event) {
        const QString what = event.value("what").toString();
        seen << (inHandler ? "nested:" + what : what);
        if (what != "a") return;
        inHandler = true;
        append(eventsFile(), need("d"));
        EXPECT_FALSE(pump.dispatchNewLines());  // a read from inside waits for the outer one
        QCoreApplication::processEvents();
        inHandler = false;
    });
    append(eventsFile(), need("a") + need("b") + need("c"));
    EXPECT_TRUE(pump.dispatchNewLines());
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 4; }, 5000)) << seen.join(' ').toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, (QStringList{"a", "b", "c", "d"}));
}

// Before a local start a file over the limit is emptied, but only after what was still
// unread in it has been dispatched; without leave to empty it the file stays as it is.
TEST_F(EventsPumpFixture, AnOversizedFileIsReadToItsEndBeforeItIsEmptied) {
    QObject::connect(&pump, &EventsPump::eventRead,
                     [&](const QVariantMap &event) { seen << event.value("what").toString(); });
    pump.prepareForBackendStart(true);  // the first start: what the file holds is not this run's
    append(eventsFile(), need("unread"));
    // Lines too long to be events make the file large without costing a parse each.
    const QByteArray junk = QByteArray(5 << 20, 'x') + '\n';
    for (qint64 size = 0; size <= EventsPump::kTrimBytes; size += junk.size()) append(eventsFile(), junk);
    const qint64 before = QFileInfo(eventsFile()).size();

    pump.prepareForBackendStart(false);
    EXPECT_EQ(QFileInfo(eventsFile()).size(), before);
    EXPECT_TRUE(seen.isEmpty());

    pump.prepareForBackendStart(true);
    EXPECT_EQ(seen, QStringList{"unread"});
    EXPECT_EQ(QFileInfo(eventsFile()).size(), 0);
    EXPECT_TRUE(log.logText().contains(
        QStringLiteral("ui: events file emptied before backend start (%1 bytes)\n").arg(before)));
    // The next run's events are read from the top of the emptied file.
    append(eventsFile(), need("next"));
    pump.dispatchNewLines();
    EXPECT_EQ(seen, (QStringList{"unread", "next"}));
}

// The markers on a clock the test moves: each tick of the poll is one step of the clock, and
// a marker counts as rewritten on a tick when the file, removed before the tick, is back.
struct MarkersFixture : ::testing::Test {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<LifeMarkers> markers;
    qint64 now = 0;
    std::vector<qint64> runningWrites;
    std::vector<qint64> aliveWrites;

    MarkersFixture() { startProcess(); }
    void startProcess() {
        markers.reset();
        dir = std::make_unique<TempDir>();
        now = 0;
        runningWrites.clear();
        aliveWrites.clear();
        markers = std::make_unique<LifeMarkers>(QString::fromStdString(dir->path()), [this] { return now; });
    }
    QString running() const { return path(*dir, "ui_running.txt"); }
    QString alive() const { return path(*dir, "ui_alive.txt"); }

    // Poll ticks every tickMs from now, each jitterMs late or early in turn, while they come
    // before untilMs.
    void tick(int tickMs, qint64 untilMs, int jitterMs = 0) {
        const qint64 base = now;
        for (int n = 1; base + qint64(n) * tickMs + jitterMs <= untilMs; ++n) {
            QFile::remove(running());
            QFile::remove(alive());
            now = base + qint64(n) * tickMs + (n % 2 ? jitterMs : -jitterMs);
            markers->pollTick(tickMs);
            if (QFile::exists(running())) runningWrites.push_back(now);
            if (QFile::exists(alive())) aliveWrites.push_back(now);
        }
    }
};

// Whatever the poll's pace (active, idle, low memory, background, ticks a little late or
// early), the running marker is rewritten every 5 s and the alive marker every 15 s, each on
// the tick nearest its time: the n-th rewrite lies within half a tick of n intervals.
TEST_F(MarkersFixture, TheRefreshKeepsItsCadenceAtAnyPollPace) {
    struct Pace {
        int tickMs;
        int jitterMs;
    };
    for (const Pace pace :
         {Pace{1000, 0}, Pace{1000, 40}, Pace{200, 10}, Pace{2000, 0}, Pace{2500, 100}, Pace{700, 0}}) {
        SCOPED_TRACE(::testing::Message() << "tick " << pace.tickMs << " jitter " << pace.jitterMs);
        startProcess();
        // Ends before the next deadlines (65 s and 75 s) come within half a tick.
        tick(pace.tickMs, 62500, pace.jitterMs);
        const qint64 bound = pace.tickMs / 2 + pace.jitterMs;
        ASSERT_EQ(runningWrites.size(), 12u);
        for (size_t i = 0; i < runningWrites.size(); ++i)
            EXPECT_LE(std::llabs(runningWrites[i] - qint64(i + 1) * 5000), bound) << "running rewrite " << i + 1;
        ASSERT_EQ(aliveWrites.size(), 4u);
        for (size_t i = 0; i < aliveWrites.size(); ++i)
            EXPECT_LE(std::llabs(aliveWrites[i] - qint64(i + 1) * 15000), bound) << "alive rewrite " << i + 1;
    }
}

// Out of front the running marker stays away while the alive marker goes on; back in front it
// is written at once and refreshed 5 s from then, the alive marker keeping its own times;
// after the quit neither comes back.
TEST_F(MarkersFixture, TheStatesDecideWhichMarkersTheTicksRewrite) {
    markers->leaveFront();
    EXPECT_FALSE(QFile::exists(running()));
    tick(2500, 30000);
    EXPECT_TRUE(runningWrites.empty());
    EXPECT_EQ(aliveWrites, (std::vector<qint64>{15000, 30000}));

    now = 31200;
    markers->enterFront();
    EXPECT_TRUE(QFile::exists(running()));
    aliveWrites.clear();
    tick(1000, 46200);
    EXPECT_EQ(runningWrites, (std::vector<qint64>{36200, 41200, 46200}));
    EXPECT_EQ(aliveWrites, (std::vector<qint64>{45200}));

    markers->quit();
    EXPECT_FALSE(QFile::exists(running()));
    EXPECT_FALSE(QFile::exists(alive()));
    runningWrites.clear();
    aliveWrites.clear();
    tick(1000, 80000);
    EXPECT_TRUE(runningWrites.empty());
    EXPECT_TRUE(aliveWrites.empty());
}

// A thread that was busy for longer than an interval rewrites both markers on its next tick,
// once, and goes on from there instead of catching up on every following tick.
TEST_F(MarkersFixture, AfterALongStallEachMarkerIsRewrittenOnceThenEveryInterval) {
    tick(1000, 3000);
    now = 40000;
    tick(1000, 52000);
    EXPECT_EQ(runningWrites, (std::vector<qint64>{41000, 46000, 51000}));
    EXPECT_EQ(aliveWrites, (std::vector<qint64>{41000}));
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
// The network access manager's online state comes from Qt's bearer management, whose own poll
// is slowed to a safety net: a change of the host's addresses makes it look again at once.
// Changing addresses needs the network admin right; without it the case is skipped.
TEST(OnlineStateRefresh, AChangeOfTheHostsAddressesAsksForTheOnlineStateAgain) {
    OnlineStateRefresh refresh;
    ASSERT_TRUE(refresh.followsLinkNotices());
    QNetworkConfigurationManager manager;
    int updates = 0;
    QObject::connect(&manager, &QNetworkConfigurationManager::updateCompleted, [&] { ++updates; });
    // Whatever the start-up itself asked for has come in.
    pump_until([] { return false; }, 500);
    const int before = updates;
    if (!set_loopback_alias(88, true)) GTEST_SKIP() << "may not change the loopback link's addresses here";
    const bool asked = pump_until([&] { return updates > before; }, 5000);
    set_loopback_alias(88, false);
    EXPECT_TRUE(asked);
}
QT_WARNING_POP

}  // namespace
