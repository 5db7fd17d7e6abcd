/*
 * Records each notification action as one JSON line appended to a trace file, in place of posting
 * it. Notification defaults are kept in a small JSON settings file. post and remove each append a
 * compact line with the kind, the time in milliseconds and the process id. applyDefaults appends a
 * trace line and then rewrites the settings file with the same policies plus "alerts" set to 1.
 * readSettings reads that file back, returning a default view when the file cannot be opened.
 */
#include "service_main/trace_notification_sink.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <fcntl.h>
#include <unistd.h>

namespace corvid::service {

namespace {
// Returns false on an empty path, an open failure or a short write. The file is opened in append
// mode for each line, and a file it creates gets mode 0600.
bool appendTrace(const QString &path, const QString &kind, QJsonObject fields) {
    if (path.isEmpty()) return false;
    fields.insert(QStringLiteral("kind"), kind);
    fields.insert(QStringLiteral("ts"), QDateTime::currentMSecsSinceEpoch());
    fields.insert(QStringLiteral("pid"), qint64(::getpid()));
    QByteArray line = QJsonDocument(fields).toJson(QJsonDocument::Compact) + '\n';
    int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, line.constData(), size_t(line.size())) == line.size();
    ::close(fd);
    return ok;
}
} // namespace

TraceNotificationSink::TraceNotificationSink(QString trace, QString settings)
    : tracePath(std::move(trace)), settingsPath(std::move(settings)) {}

int TraceNotificationSink::post(const HubPost &p) {
    QJsonObject f;
    f.insert(QStringLiteral("key"), p.key);
    f.insert(QStringLiteral("type"), p.type);
    f.insert(QStringLiteral("title"), p.title);
    f.insert(QStringLiteral("body"), p.body);
    f.insert(QStringLiteral("timestamp"), p.timestampSec);
    f.insert(QStringLiteral("invoke_target"), p.invokeTarget);
    f.insert(QStringLiteral("invoke_action"), p.invokeAction);
    f.insert(QStringLiteral("invoke_uri"), p.invokeUri);
    appendTrace(tracePath, QStringLiteral("notification_post"), f);
    // Returns 0 whether or not the trace line was written.
    return 0;
}

void TraceNotificationSink::remove(const QString &key) {
    QJsonObject f;
    f.insert(QStringLiteral("key"), key);
    appendTrace(tracePath, QStringLiteral("notification_remove"), f);
}

int TraceNotificationSink::applyDefaults(const NotificationDefaults &d) {
    QJsonObject f;
    f.insert(QStringLiteral("sound"), d.soundPolicy);
    f.insert(QStringLiteral("vibrate"), d.vibratePolicy);
    f.insert(QStringLiteral("led"), d.ledPolicy);
    f.insert(QStringLiteral("preview"), d.previewPolicy);
    f.insert(QStringLiteral("vibrate_count"), d.vibrateCount);
    appendTrace(tracePath, QStringLiteral("notification_defaults_apply"), f);
    QFile file(settingsPath);
    // By the time the settings file fails to open, the trace line has already been written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // "alerts" is added after the trace line, so only the settings file carries it.
    f.insert(QStringLiteral("alerts"), 1);
    file.write(QJsonDocument(f).toJson(QJsonDocument::Compact));
    return 0;
}

NotificationSettingsView TraceNotificationSink::readSettings() {
    NotificationSettingsView v;
    QFile file(settingsPath);
    if (!file.open(QIODevice::ReadOnly)) return v;
    // At most 4096 bytes are read. Unparsable content gives an empty object, so every field reads
    // as 0.
    const QJsonObject o = QJsonDocument::fromJson(file.read(4096)).object();
    v.alertsEnabled = o.value(QStringLiteral("alerts")).toInt();
    v.sound = o.value(QStringLiteral("sound")).toInt();
    v.vibrate = o.value(QStringLiteral("vibrate")).toInt();
    v.led = o.value(QStringLiteral("led")).toInt();
    v.preview = o.value(QStringLiteral("preview")).toInt();
    return v;
}

} // namespace corvid::service
