/*
 * Decides whether an invocation came from the program's own service by comparing the canonical
 * executable path of the sending process, read through /proc/<pid>/exe, with the canonical path of
 * corvid-service in the program folder.
 */
#include "calls/own_service.h"

#include <bb/system/InvokeRequest>

#include <QDir>
#include <QFileInfo>

bool invocationFromOwnService(const bb::system::InvokeRequest &request, const QString &appDir) {
    const qint64 pid = request.source().groupId();
    // A process id below 1 names no process, so it is not ours.
    if (pid < 1) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
    const QString service =
        QFileInfo(QDir(appDir).absoluteFilePath(QStringLiteral("corvid-service"))).canonicalFilePath();
    // A path that cannot be resolved canonicalizes to empty, so an unreadable sender never
    // matches, even when the service file is also absent.
    return !exe.isEmpty() && exe == service;
}
