/*
 * Reads device memory figures from /proc/meminfo and passes low-memory events raised inside the
 * process on to bb::MemoryInfo objects. fireLowMemory traces the level and emits it through one
 * process-wide hub. Each MemoryInfo connects its lowMemory signal to that hub when it is built, so
 * one call reaches every live instance. The two memory queries return the named meminfo figure in
 * bytes, or -1 when the file or the line can't be read.
 */
#include <bb/MemoryInfo.h>

#include "corvid/platform/trace.h"

#include <QFile>

namespace corvid::platform {

namespace {

// Relays one low-memory event to every MemoryInfo of the process.
class LowMemoryHub : public QObject {
    Q_OBJECT
public:
    static LowMemoryHub* instance() {
        // Created on first use and never deleted here, so the hub outlives every MemoryInfo
        // connected to it.
        static LowMemoryHub* hub = new LowMemoryHub;
        return hub;
    }
Q_SIGNALS:
    void fired(bb::LowMemoryWarningLevel::Type level);
};

qint64 meminfoBytes(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Requiring the colon stops a key from matching a line whose name only begins with it.
        if (line.startsWith(key + ':')) {
            // Example: "MemTotal:   16384 kB" becomes ["16384", "kB"], so the first part is the
            // count in kilobytes and 16384 * 1024 = 16777216 bytes is returned.
            const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
            bool ok = false;
            const qint64 kb = parts.value(0).toLongLong(&ok);
            return ok ? kb * 1024 : -1;
        }
    }
    return -1;
}

}  // namespace

void fireLowMemory(bb::LowMemoryWarningLevel::Type level) {
    trace(QStringLiteral("low_memory"), {{"level", int(level)}});
    Q_EMIT LowMemoryHub::instance()->fired(level);
}

}  // namespace corvid::platform

namespace bb {

MemoryInfo::MemoryInfo(QObject* parent) : QObject(parent) {
    // Registering under this name lets the level travel through queued connections.
    qRegisterMetaType<LowMemoryWarningLevel::Type>("bb::LowMemoryWarningLevel::Type");
    connect(corvid::platform::LowMemoryHub::instance(), &corvid::platform::LowMemoryHub::fired, this,
            &MemoryInfo::lowMemory);
}

qint64 MemoryInfo::availableDeviceMemory() const { return corvid::platform::meminfoBytes("MemAvailable"); }

qint64 MemoryInfo::totalDeviceMemory() const { return corvid::platform::meminfoBytes("MemTotal"); }

}  // namespace bb

#include "memory_info.moc"
