#pragma once
// The device's memory monitor. lowMemory() fires when the system runs short;
// here that happens when a test fires it (probe "lowMemory" or
// corvid::platform::fireLowMemory), for every MemoryInfo of the process.

#include <QObject>

namespace bb {

class LowMemoryWarningLevel {
    Q_GADGET
public:
    enum Type { Undefined = 0, LowPriority = 1, HighPriority = 2 };
    Q_ENUM(Type)
};

class MemoryInfo : public QObject {
    Q_OBJECT
public:
    explicit MemoryInfo(QObject* parent = nullptr);
    // Bytes, from /proc/meminfo; -1 when unknown.
    qint64 availableDeviceMemory() const;
    qint64 totalDeviceMemory() const;

Q_SIGNALS:
    void lowMemory(bb::LowMemoryWarningLevel::Type level);
};

}  // namespace bb

namespace corvid::platform {
void fireLowMemory(bb::LowMemoryWarningLevel::Type level);
}
