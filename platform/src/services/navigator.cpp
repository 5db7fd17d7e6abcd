/*
 * Keeps the device lock state in a one-line file under the data directory. setDeviceLockState
 * writes the number atomically, and navigator_get_device_lock_state reads it back and traces it,
 * reporting unlocked when no file exists and -1 when the file can't be read as a number.
 * bps_initialize and bps_shutdown only report success.
 */
#include <bps/bps.h>
#include <bps/navigator.h>

#include "corvid/platform/paths.h"
#include "corvid/platform/trace.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvid::platform {

QString deviceLockStatePath() { return dataDir() + QStringLiteral("/device_lock_state.txt"); }

bool setDeviceLockState(int state) {
    QDir().mkpath(dataDir());
    QSaveFile f(deviceLockStatePath());
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QByteArray::number(state) + '\n');
    return f.commit();
}

}  // namespace corvid::platform

extern "C" int bps_initialize(void) { return BPS_SUCCESS; }

extern "C" void bps_shutdown(void) {}

extern "C" int navigator_get_device_lock_state(void) {
    int state = NAVIGATOR_DEVICE_LOCK_STATE_UNLOCKED;
    QFile f(corvid::platform::deviceLockStatePath());
    if (f.exists()) {
        bool ok = false;
        // If the file exists but can't be opened, ok stays false, so the state becomes -1 rather
        // than unlocked.
        const int v = f.open(QIODevice::ReadOnly) ? f.readLine(64).trimmed().toInt(&ok) : 0;
        state = ok ? v : -1;
    }
    corvid::platform::trace(QStringLiteral("device_lock"), {{"state", state}});
    return state;
}
