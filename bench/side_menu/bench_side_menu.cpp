// The side menu and the share picker, in-process and offscreen, with 500 chats in the list:
// prints numbers, asserts nothing. Each time runs from the probe's tap (or the invocation's
// arrival) until the window has been laid out and painted once.
//  1. share: a text share invocation until "Share to" is shown with the 500 chats (goal under
//     150 ms).
//  2. menu: a tap on the chat list's menu button until the sidebar is drawn (goal under 50 ms).
//  3. account: a tap on the sidebar's "Account" entry until the account page is drawn (goal
//     under 50 ms).
#include "app/controller.h"
#include "links/invocations.h"

#include "support/temp_dir.h"

#include <bb/cascades/application.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemListDialog.h>
#include <corvid/probe/probe.h>

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChats = 500;
constexpr int kRounds = 30;

void drawn(bb::cascades::Application &app) {
    app.processEvents();
    bb::cascades::flushLayout();
    if (app.mainWindow()) app.mainWindow()->grab();
}

void report(const char *what, std::vector<double> ms, double goal) {
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    std::printf("%-8s median %.2f ms  p90 %.2f ms  slowest %.2f ms  (goal under %.0f ms, %zu rounds)\n", what, median,
                ms[ms.size() * 9 / 10], ms.back(), goal, ms.size());
}

bool tap(const QJsonObject &request) { return corvid::probe::call("tap", request).value("ok").toBool(); }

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
    bb::cascades::Application app(argc, argv);
    DuVezudOzoda ui(&app);
    ui.handleEventMap({{"type", "auth_state"}, {"state", "Ready"}});
    ui.handleEventMap({{"type", "me"},
                       {"id", 1000},
                       {"first_name", "Alex"},
                       {"last_name", "Morgan"},
                       {"username", "alexm"},
                       {"phone", "15550001000"}});
    ui.handleEventMap({{"type", "chats_begin"}});
    for (int i = 1; i <= kChats; ++i)
        ui.handleEventMap({{"type", "chat"},
                           {"id", i},
                           {"title", QStringLiteral("Chat %1").arg(i)},
                           {"chat_type", "private"},
                           {"order", 9000000000000LL - i * 1000},
                           {"last_text", QStringLiteral("Hello %1").arg(i)},
                           {"last_date", 1700000000 + i}});
    ui.handleEventMap({{"type", "chats_end"}});
    if (app.mainWindow()) app.mainWindow()->show();
    drawn(app);
    std::printf("chats in the list: %d\n", ui.chatsModel ? ui.chatsModel->size() : -1);

    std::vector<double> share, menu, account;
    QElapsedTimer clock;
    for (int round = 0; round < kRounds; ++round) {
        bb::system::InvokeRequest request;
        request.setAction(QStringLiteral("bb.action.SHARE"));
        request.setMimeType(QStringLiteral("text/plain"));
        request.setData(QByteArrayLiteral("Hello from another application"));
        clock.start();
        ui.linksPart().onInvoked(request);
        drawn(app);
        share.push_back(clock.nsecsElapsed() / 1e6);
        if (!ui.linksPart().share().dialog() ||
            ui.linksPart().share().dialog()->property("share_chat_ids").toList().size() != kChats) {
            std::fprintf(stderr, "no share picker with %d chats\n", kChats);
            return 1;
        }
        ui.linksPart().share().dialog()->cancel();
        drawn(app);

        clock.start();
        if (!tap({{"path", QJsonArray{"chat_list_header", "menu_button"}}})) return 1;
        drawn(app);
        menu.push_back(clock.nsecsElapsed() / 1e6);

        clock.start();
        if (!tap({{"name", "sidebar_tab_0"}})) return 1;
        drawn(app);
        account.push_back(clock.nsecsElapsed() / 1e6);
        if (!ui.accountScreen->isVisible()) {
            std::fprintf(stderr, "the account page did not open\n");
            return 1;
        }
        ui.onCloseMenu();
        drawn(app);
    }
    report("share", share, 150);
    report("menu", menu, 50);
    report("account", account, 50);
    return 0;
}
