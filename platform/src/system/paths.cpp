#include "corvid/platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace corvid::platform {

namespace {

QString envPath(const char* name) {
    const QString v = QString::fromLocal8Bit(qgetenv(name));
    return v.isEmpty() ? QString() : QDir::cleanPath(QDir(v).absolutePath());
}

// A file name may hold any character but NUL and "/" (a line feed or a tab included: a file
// the user keeps under such a name is still theirs to open or send). A NUL would end the name
// early where the path meets the system.
bool hasNul(const QString& s) { return s.contains(QChar(0)); }

}  // namespace

QString programDir() {
    // /proc/self/exe works before (and without) a QCoreApplication.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    return QFileInfo(exe.canonicalFilePath()).absolutePath();
}

QString dataDir() {
    const QString fromEnv = envPath("CORVID_DATA_DIR");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir::cleanPath(programDir() + QStringLiteral("/../../data"));
}

QString deviceRoot() {
    const QString fromEnv = envPath("CORVID_DEVICE_ROOT");
    if (!fromEnv.isEmpty()) return fromEnv;
    return QDir::cleanPath(dataDir() + QStringLiteral("/../device"));
}

QString devicePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')) || hasNul(path)) return QString();
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QString();
    if (parts.first() != QLatin1String("accounts") && parts.first() != QLatin1String("pps")) return QString();
    QStringList kept;
    for (const QString& part : parts) {
        if (part == QLatin1String("..")) return QString();
        if (part != QLatin1String(".")) kept.append(part);
    }
    return deviceRoot() + QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

}  // namespace corvid::platform
