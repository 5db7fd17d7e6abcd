/*
 * Records posted notifications in a JSON Hub file keyed by notification key and traces every post
 * and delete. notify builds an entry from the notification's fields and stores it under its key
 * through editHub. editHub serialises readers and writers of the file with an flock on a sibling
 * .lock file. failNextNotification arms a one-shot error that the next notify reports instead of
 * writing. deleteFromInbox removes a key through the same locked edit.
 */
#include <bb/platform/Notification.h>

#include "corvid/platform/invoke_bus.h"
#include "corvid/platform/paths.h"
#include "corvid/platform/trace.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvid::platform {

namespace {

// One-shot error set by failNextNotification; the next notify takes it and resets it to None,
// whatever that call's outcome.
bb::platform::NotificationError::Type g_nextError = bb::platform::NotificationError::None;

// Read-modify-write of the Hub file under an exclusive lock, so the service
// and the interface never lose each other's entries.
bool editHub(const std::function<void(QJsonObject&)>& edit) {
    QDir().mkpath(dataDir());
    // The lock lives in a separate file because commit replaces the Hub file, so a lock held on
    // the Hub file itself would not cover the new file.
    const QByteArray lockPath = QFile::encodeName(hubStatePath() + QStringLiteral(".lock"));
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    ::flock(lock, LOCK_EX);
    QJsonObject hub;
    QFile in(hubStatePath());
    // A missing or unparsable Hub file gives an empty object, so the edit then starts from no
    // entries.
    if (in.open(QIODevice::ReadOnly)) hub = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    edit(hub);
    QSaveFile out(hubStatePath());
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
        // Only the owning user may read or write the stored notifications.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(QJsonDocument(hub).toJson(QJsonDocument::Compact));
        ok = out.commit();
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return ok;
}

}  // namespace

void failNextNotification(bb::platform::NotificationError::Type error) { g_nextError = error; }

QString hubStatePath() { return dataDir() + QStringLiteral("/hub_notifications.json"); }

}  // namespace corvid::platform

namespace bb::platform {

using namespace corvid::platform;

Notification::Notification(const QString& key, QObject* parent) : QObject(parent), m_key(key) {}

NotificationError::Type Notification::notify() {
    // A notification without a valid timestamp is stamped with the current time.
    const QDateTime when = m_timestamp.isValid() ? m_timestamp : QDateTime::currentDateTime();
    NotificationError::Type result = g_nextError;
    g_nextError = NotificationError::None;
    // An armed error takes precedence; otherwise a notification whose key, title and body are all
    // empty is refused.
    if (result == NotificationError::None && m_key.isEmpty() && m_title.isEmpty() && m_body.isEmpty())
        result = NotificationError::InvalidRequest;
    const QJsonObject entry{{"title", m_title},
                            {"body", m_body},
                            {"type", int(m_type)},
                            {"timestamp", double(when.toSecsSinceEpoch())},
                            {"invoke", invocationTraceFields(m_invoke)}};
    // Inserting under an existing key replaces that entry, so posting the same key twice leaves
    // one entry.
    if (result == NotificationError::None && !editHub([&](QJsonObject& hub) { hub.insert(m_key, entry); }))
        result = NotificationError::NoResources;
    // The trace line is written for failed posts too, carrying the key and the error code next to
    // the entry.
    QJsonObject line = entry;
    line.insert(QStringLiteral("key"), m_key);
    line.insert(QStringLiteral("error"), int(result));
    trace(QStringLiteral("notification_post"), line);
    return result;
}

NotificationError::Type Notification::deleteFromInbox() { return deleteFromInbox(m_key); }

NotificationError::Type Notification::deleteFromInbox(const QString& key) {
    bool existed = false;
    const bool ok = editHub([&](QJsonObject& hub) {
        // Deleting an absent key still rewrites the file and returns None; existed records in the
        // trace whether the key was there.
        existed = hub.contains(key);
        hub.remove(key);
    });
    trace(QStringLiteral("notification_delete"), {{"key", key}, {"existed", existed}});
    return ok ? NotificationError::None : NotificationError::NoResources;
}

}  // namespace bb::platform
