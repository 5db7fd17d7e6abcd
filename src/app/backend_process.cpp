#include "app/backend_process.h"

#include "common/backend_lifetime.h"

#include <unistd.h>

BackendProcess::BackendProcess(QObject *parent) : QProcess(parent), m_parentPid(::getpid()) {}

void BackendProcess::setupChildProcess() {
    // The interface ended between the fork and here: the child must not start a backend.
    if (!corvid::end_with_parent(static_cast<pid_t>(m_parentPid))) ::_exit(127);
}
