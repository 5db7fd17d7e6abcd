// Event intake of the interface, in-process and offscreen: prints numbers, asserts nothing.
//  1. Start to chat list drawn: a load of 200 chats ("chats_begin", 200 "chat", "chats_end")
//     is in the events file; time from the controller's construction until the list has its
//     rows and the window has been painted once.
//  2. Burst: 1,000 chat-list events ("chat_last_message", "chat_unread", "chat_position" over
//     the 200 chats) appended at once; events dispatched per second through the real poll
//     timer, and the longest stall of the UI thread (the largest gap between ticks of a 1 ms
//     heartbeat timer while the burst is read).
#include "app/controller.h"

#include "support/temp_dir.h"

#include <bb/cascades/application.h>
#include <bb/cascades/control.h>
#include <bb/cascades/datamodel.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

QByteArray chatLoad(int chats) {
    QByteArray text = "{\"type\":\"chats_begin\"}\n";
    for (int i = 1; i <= chats; ++i)
        text += QStringLiteral(
                    "{\"type\":\"chat\",\"id\":%1,\"title\":\"Chat %1\",\"chat_type\":\"private\","
                    "\"order\":%2,\"unread_count\":%3,\"last_text\":\"Hello %1\","
                    "\"last_content_type\":\"messageText\",\"last_date\":%4,\"last_message_id\":%5}\n")
                    .arg(i)
                    .arg(9000000000000LL - i * 1000)
                    .arg(i % 7)
                    .arg(1700000000 + i)
                    .arg(i * 1048576)
                    .toUtf8();
    text += "{\"type\":\"chats_end\"}\n";
    return text;
}

QByteArray burst(int events, int chats) {
    QByteArray text;
    for (int i = 0; i < events; ++i) {
        const int chat = 1 + (i * 37) % chats;
        switch (i % 3) {
            case 0:
                text += QStringLiteral(
                            "{\"type\":\"chat_last_message\",\"chat_id\":%1,\"message_id\":%2,\"date\":%3,"
                            "\"content_type\":\"messageText\",\"text\":\"burst %4\",\"outgoing\":false}\n")
                            .arg(chat)
                            .arg(2000000000LL + i)
                            .arg(1800000000 + i)
                            .arg(i)
                            .toUtf8();
                break;
            case 1:
                text += QStringLiteral("{\"type\":\"chat_unread\",\"chat_id\":%1,\"unread_count\":%2}\n")
                            .arg(chat)
                            .arg(i % 50)
                            .toUtf8();
                break;
            default:
                text += QStringLiteral("{\"type\":\"chat_position\",\"chat_id\":%1,\"order\":%2}\n")
                            .arg(chat)
                            .arg(9100000000000LL + i)
                            .toUtf8();
        }
    }
    return text;
}

void append(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    file.open(QIODevice::Append);
    file.write(bytes);
}

}  // namespace

int main(int argc, char **argv) {
    TempDir dir;
    const QString data = QString::fromStdString(dir.file("data"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("CORVID_DATA_DIR", data.toUtf8());
    qputenv("CORVID_DEVICE_ROOT", QByteArray::fromStdString(dir.file("device")));
    // No backend: lines go to a service port nobody listens on.
    qputenv("UI_USE_SERVICE_BACKEND", "1");
    qputenv("CORVID_SERVICE_PORT", "9");
    QDir().mkpath(data);
    const QString events = data + "/backend_events.jsonl";
    bb::cascades::Application app(argc, argv);

    // 1. Start to chat list drawn, with 200 chats waiting in the file after the start.
    QElapsedTimer sinceStart;
    sinceStart.start();
    DuVezudOzoda ui(&app);
    ui.handleEventMap({{"type", "auth_state"}, {"state", "Ready"}});
    append(events, chatLoad(200));
    const qint64 constructedMs = sinceStart.elapsed();
    int dispatched = 0;
    QElapsedTimer burstClock;
    qint64 firstNs = -1, lastNs = -1;
    for (corvid::Event type : {corvid::Event::Chat, corvid::Event::ChatsEnd, corvid::Event::ChatLastMessage,
                               corvid::Event::ChatUnread, corvid::Event::ChatPosition})
        ui.registerEventHandler(type, [&](const QVariantMap &) {
            ++dispatched;
            if (burstClock.isValid()) {
                if (firstNs < 0) firstNs = burstClock.nsecsElapsed();
                lastNs = burstClock.nsecsElapsed();
            }
        });
    while (dispatched < 201) app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (app.mainWindow()) app.mainWindow()->show();
    bb::cascades::flushLayout();
    if (app.mainWindow()) app.mainWindow()->grab();
    const qint64 drawnMs = sinceStart.elapsed();
    const int rows = ui.chatsModel ? ui.chatsModel->size() : -1;
    std::printf("start_to_chat_list_drawn_ms=%lld (construction %lld ms, first poll waits up to 1000 ms) rows=%d\n",
                static_cast<long long>(drawnMs), static_cast<long long>(constructedMs), rows);

    // 2. Burst of 1,000 chat-list events through the running poll timer.
    qint64 longestGapNs = 0;
    QElapsedTimer heartbeat;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longestGapNs = qMax(longestGapNs, heartbeat.nsecsElapsed());
        heartbeat.restart();
    });
    dispatched = 0;
    append(events, burst(1000, 200));
    burstClock.start();
    heartbeat.start();
    beat.start(1);
    while (dispatched < 1000 && burstClock.elapsed() < 10000) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double totalSec = burstClock.nsecsElapsed() / 1e9;
    // Let the heartbeat see the gap the burst left.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 50) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    beat.stop();
    const double dispatchSec = (lastNs - firstNs) / 1e9;
    std::printf("burst_events=%d appended_to_all_dispatched_ms=%.1f (includes waiting for the next poll tick)\n",
                dispatched, totalSec * 1000);
    std::printf("events_per_second_including_poll_wait=%.0f\n", dispatched / totalSec);
    std::printf("dispatch_ms=%.1f events_per_second_dispatching=%.0f\n", dispatchSec * 1000,
                dispatchSec > 0 ? (dispatched - 1) / dispatchSec : 0.0);
    std::printf("longest_ui_thread_stall_ms=%.1f (one poll tick reads and dispatches the whole burst)\n",
                longestGapNs / 1e6);
    ui.onAppAboutToQuit();
    return 0;
}
