// Latency of the interface and the service, in-process and offscreen for the interface:
// prints "name value" lines for run_bench.py, asserts nothing.
//   event_to_model_fg / _bg   a "chat" event appended to the events file until its row is in
//                             the chat list model (median and p95 over 30 runs; the p95 also
//                             less the time the thread waited for a processor), after a
//                             first run shown apart (_first: the list's first such row)
//   burst_stall               the longest gap of a 1 ms heartbeat while 1,000 chat-list events
//                             appended at once are dispatched
//   start_to_first_row        the controller started on the demo account (real wirehost and
//                             the simulated library, logged in by an earlier run) until the
//                             chat list holds a row and the window has drawn
//   idle_wakeups_service      the same for corvid-service with its stand-in backend
#include "app/controller.h"

#include "chats/chat_list_model.h"

#include "support/temp_dir.h"
#include "support/service_harness.h"

#include <QApplication>
#include <bb/cascades/datamodel.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long blocksOf(const std::string &statusPath) {
    std::ifstream in(statusPath);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return 0;
}

// Blocking waits of every thread of a process.
long processBlocks(pid_t pid) {
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        total += blocksOf(tasks.filePath(tid).toStdString() + "/status");
    return total;
}

bool spinUntil(const std::function<bool()> &done, int limitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void waitIdle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, ms - int(t.elapsed()));
}

struct Stats {
    double median = 0, p95 = 0;
};
Stats stats(std::vector<double> v) {
    Stats s;
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.median = v[v.size() / 2];
    s.p95 = v[std::min(v.size() - 1, (v.size() * 95) / 100)];
    return s;
}

void appendTo(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (f.open(QIODevice::Append)) f.write(bytes);
}

// The interface in service mode with a socket standing in for the service.
struct InterfaceRun {
    TempDir dir;
    QUdpSocket service;
    std::unique_ptr<DuVezudOzoda> ui;
    QString events;

    InterfaceRun() {
        service.bind(QHostAddress(QHostAddress::LocalHost), 0);
        qputenv("CORVID_DATA_DIR", QByteArray::fromStdString(dir.file("data")));
        qputenv("CORVID_DEVICE_ROOT", QByteArray::fromStdString(dir.file("device")));
        qputenv("UI_USE_SERVICE_BACKEND", "1");
        qputenv("CORVID_SERVICE_PORT", QByteArray::number(service.localPort()));
        QDir().mkpath(QString::fromStdString(dir.file("data")));
        events = QString::fromStdString(dir.file("data/backend_events.jsonl"));
        ui = std::make_unique<DuVezudOzoda>(nullptr);
        ui->onAppFullscreen();
    }
    ~InterfaceRun() { qunsetenv("UI_USE_SERVICE_BACKEND"); }
};

// Nanoseconds this thread has spent runnable but waiting for a processor (the second field
// of its schedstat): on a busy machine, the part of a latency that is not the program's.
long long runQueueWaitNs() {
    std::ifstream in("/proc/thread-self/schedstat");
    long long onCpu = 0, waiting = 0;
    in >> onCpu >> waiting;
    return waiting;
}

void eventToModel(InterfaceRun &run, bool background, const char *name) {
    if (background) run.ui->onAppThumbnailed();
    std::vector<double> ms, msLessWait;
    // The first run is the list's first row of this kind: it pays once for what later rows
    // reuse (the placeholder picture drawn and saved to the picture cache, an image plug-in
    // loaded). It is shown apart, so the p95 is that of a running interface.
    double first = -1;
    for (int i = -1; i < 30; ++i) {
        waitIdle(300);  // the poll back at its idle interval
        const qint64 id = 5000 + i + (background ? 1000 : 0);
        const long long waitBefore = runQueueWaitNs();
        QElapsedTimer t;
        t.start();
        appendTo(run.events, QStringLiteral("{\"type\":\"chat\",\"id\":%1,\"title\":\"c\",\"order\":\"%2\"}\n")
                                 .arg(id)
                                 .arg(id)
                                 .toUtf8());
        if (!spinUntil([&] { return run.ui->chatList->findChatIndexById(id) >= 0; }, 10000)) break;
        const double wall = double(t.nsecsElapsed()) / 1e6;
        if (i < 0) {
            first = wall;
            continue;
        }
        ms.push_back(wall);
        msLessWait.push_back(std::max(0.0, wall - double(runQueueWaitNs() - waitBefore) / 1e6));
    }
    const Stats s = stats(ms);
    std::printf("%s_median_ms %.2f\n%s_p95_ms %.2f\n", name, s.median, name, s.p95);
    // The same without the time the interface thread waited for a processor.
    std::printf("%s_p95_less_runqueue_ms %.2f\n%s_first_ms %.2f\n", name, stats(msLessWait).p95, name, first);
    if (background) run.ui->onAppFullscreen();
}

void burstStall(InterfaceRun &run) {
    QByteArray load = "{\"type\":\"chats_begin\"}\n";
    for (int i = 1; i <= 200; ++i)
        load += QStringLiteral("{\"type\":\"chat\",\"id\":%1,\"title\":\"Chat %1\",\"order\":\"%2\"}\n")
                    .arg(i)
                    .arg(9000000 - i)
                    .toUtf8();
    load += "{\"type\":\"chats_end\"}\n";
    appendTo(run.events, load);
    spinUntil([&] { return run.ui->chatList->findChatIndexById(200) >= 0; }, 10000);
    waitIdle(300);

    QByteArray burst;
    for (int i = 0; i < 1000; ++i)
        burst += QStringLiteral("{\"type\":\"chat_unread\",\"chat_id\":%1,\"unread_count\":%2}\n")
                     .arg(1 + (i * 37) % 200)
                     .arg(i)
                     .toUtf8();
    burst += "{\"type\":\"chat\",\"id\":999999,\"title\":\"last\",\"order\":\"1\"}\n";
    QElapsedTimer beat;
    qint64 last = 0, longest = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = beat.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    beat.start();
    heartbeat.start(1);
    appendTo(run.events, burst);
    QElapsedTimer total;
    total.start();
    spinUntil([&] { return run.ui->chatList->findChatIndexById(999999) >= 0; }, 30000);
    const double all = double(total.nsecsElapsed()) / 1e6;
    heartbeat.stop();
    std::printf("burst_stall_ms %.2f\nburst_total_ms %.2f\n", double(longest) / 1e6, all);
}

// The steps of a start, seen from outside: the controller built, the status texts it
// shows, and the first event lines of each kind the backend appends.
const std::vector<const char *> kStartMarks = {
    "controller built",   "status Backend started", "event backend_ready", "event auth_state",
    "status Auth: Ready", "event chats_begin",      "event chat",          "event chats_end",
};

struct StartSplit {
    StartSplit(std::string path, const QElapsedTimer &clock) : path(std::move(path)), clock(clock) {
        std::ifstream in(this->path, std::ios::binary | std::ios::ate);
        offset = in ? static_cast<std::size_t>(in.tellg()) : 0;
        at.assign(kStartMarks.size(), -1.0);
    }
    void mark(const std::string &name) {
        if (trace && name != last)
            std::fprintf(stderr, "    %8.1f ms %s\n", double(clock.nsecsElapsed()) / 1e6, name.c_str());
        last = name;
        for (std::size_t m = 0; m < kStartMarks.size(); ++m)
            if (name == kStartMarks[m] && at[m] < 0) at[m] = double(clock.nsecsElapsed()) / 1e6;
    }
    void sample(const QString &status) {
        mark("status " + status.toStdString());
        std::ifstream in(path, std::ios::binary);
        if (!in) return;
        in.seekg(static_cast<std::streamoff>(offset));
        std::string line;
        while (std::getline(in, line)) {
            if (in.eof()) break;  // an unfinished line: read again next time
            offset += line.size() + 1;
            const auto start = line.find("\"type\":\"");
            if (start == std::string::npos) continue;
            const auto end = line.find('"', start + 8);
            mark("event " + line.substr(start + 8, end - start - 8));
        }
    }
    std::string path;
    const QElapsedTimer &clock;
    std::size_t offset = 0;
    std::vector<double> at;
    bool trace = !qEnvironmentVariableIsEmpty("CORVID_LATENCY_TRACE_START");
    std::string last;
};

// wirehost and the simulated library sit beside this program (copied there by the build), so
// the controller starts them as it starts the package's.
void startToFirstRow() {
    TempDir dir;
    qunsetenv("UI_USE_SERVICE_BACKEND");
    qputenv("CORVID_DATA_DIR", QByteArray::fromStdString(dir.file("data")));
    qputenv("CORVID_DEVICE_ROOT", QByteArray::fromStdString(dir.file("device")));
    qputenv("ZUVOV_SIM_SCENARIO", "demo");
    qputenv("ZUVOV_SIM_LATENCY_MS", "0");
    qputenv("TG_API_ID", "12345");
    qputenv("TG_API_HASH", "0123456789abcdef0123456789abcdef");
    QDir().mkpath(QString::fromStdString(dir.file("data")));
    {
        // First run: log in, so the next start finds a session.
        DuVezudOzoda ui(nullptr);
        ui.onAppFullscreen();
        if (!spinUntil([&] { return ui.statusText().contains(QStringLiteral("phone")); }, 20000)) {
            std::printf("start_to_first_row_ms -1\n");
            return;
        }
        ui.sendLine(QStringLiteral("phone +1 555 0100"));
        spinUntil([&] { return ui.statusText().contains(QStringLiteral("code")); }, 20000);
        ui.sendLine(QStringLiteral("code 12345"));
        spinUntil([&] { return ui.chatList->model() && ui.chatList->model()->size() > 0; }, 20000);
        waitIdle(1500);
        ui.onAppAboutToQuit();
    }
    std::vector<double> ms;
    std::vector<std::vector<double>> marks(kStartMarks.size());
    const std::string events = dir.file("data") + "/backend_events.jsonl";
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        StartSplit split(events, t);
        DuVezudOzoda ui(nullptr);
        const double built = double(t.nsecsElapsed()) / 1e6;
        ui.onAppFullscreen();
        const bool shown = spinUntil(
            [&] {
                split.sample(ui.statusText());
                auto *rows = ui.chatList->model();
                return rows && rows->size() > 0;
            },
            20000);
        QCoreApplication::processEvents();  // the frame with the row
        if (shown) ms.push_back(double(t.nsecsElapsed()) / 1e6);
        split.at[0] = built;
        for (std::size_t m = 0; m < kStartMarks.size(); ++m) marks[m].push_back(split.at[m]);
        ui.onAppAboutToQuit();
    }
    const Stats s = stats(ms);
    std::printf("start_to_first_row_ms %.1f\n", ms.empty() ? -1.0 : s.median);
    // Where the start-up time goes: the median time at which each step was first seen.
    for (std::size_t m = 0; m < kStartMarks.size(); ++m)
        std::printf("  start split %-28s %8.1f ms\n", kStartMarks[m], stats(marks[m]).median);
}

void serviceIdle(int seconds) {
    ServiceHarness h;
    const pid_t pid = h.start({"CORVID_SERVICE_TIME_SCALE=1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long before = processBlocks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long after = processBlocks(pid);
    std::printf("idle_wakeups_service %.2f\n", double(after - before) / seconds);
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int idleSeconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QApplication app(argc, argv);
    {
        InterfaceRun run;
        eventToModel(run, false, "event_to_model_fg");
        eventToModel(run, true, "event_to_model_bg");
        burstStall(run);
    }
    startToFirstRow();
    serviceIdle(idleSeconds);
    return 0;
}
