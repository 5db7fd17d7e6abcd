// corvid: the touch interface. The controller builds every screen and starts the backend;
// the event loop runs everything on this one thread.
#include "app/controller.h"
#include "ui_kit/app_fonts.h"

// control.h first: the pane header needs the complete Control type.
#include <bb/cascades/control.h>
#include <bb/cascades/application.h>

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int) {
    const char byte = 1;
    ssize_t ignored = ::write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}

// A terminate or interrupt request ends the event loop the orderly way, so the markers are
// deleted and the backend child gets "quit" instead of being left running with its lock.
void quitOnTerminateSignals(QCoreApplication &app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        ssize_t ignored = ::read(g_signalPipe[0], &byte, 1);
        (void)ignored;
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    std::fputs("Nimbo: starting\n", stderr);
    std::fflush(stderr);
    bb::cascades::Application app(argc, argv);
    use_application_fonts();
    quitOnTerminateSignals(app);
    int code = 0;
    {
        DuVezudOzoda controller(&app);
        code = app.exec();
    }
    return code;
}
