#pragma once
// Hub notifications. notify() posts (or replaces) the entry with the
// notification's key; deleteFromInbox(key) removes it. Both are traced. The
// posted entries live in "hub_notifications.json" in the data folder, so a
// test or another process can see what the Hub holds.

#include <bb/system/InvokeRequest.h>

#include <QDateTime>
#include <QObject>

namespace bb::platform {

class NotificationType {
    Q_GADGET
public:
    enum Type { Default = 0, AllAlertsOff = 1, HubOff = 2, Ambient = 3 };
    Q_ENUM(Type)
};

class NotificationError {
    Q_GADGET
public:
    enum Type { None = 0, Unknown = 1, InvalidRequest = 2, NoResources = 3 };
    Q_ENUM(Type)
};

class Notification : public QObject {
    Q_OBJECT
public:
    explicit Notification(const QString& key = QString(), QObject* parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString& key) { m_key = key; }
    NotificationType::Type type() const { return m_type; }
    void setType(NotificationType::Type type) { m_type = type; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QString body() const { return m_body; }
    void setBody(const QString& body) { m_body = body; }
    QDateTime timestamp() const { return m_timestamp; }
    void setTimestamp(const QDateTime& when) { m_timestamp = when; }
    void setTimestamp(qint64 msecsSinceEpoch) { m_timestamp = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch); }
    bb::system::InvokeRequest invokeRequest() const { return m_invoke; }
    void setInvokeRequest(const bb::system::InvokeRequest& request) { m_invoke = request; }

    NotificationError::Type notify();
    NotificationError::Type deleteFromInbox();
    static NotificationError::Type deleteFromInbox(const QString& key);

private:
    QString m_key;
    NotificationType::Type m_type = NotificationType::Default;
    QString m_title;
    QString m_body;
    QDateTime m_timestamp;
    bb::system::InvokeRequest m_invoke;
};

}  // namespace bb::platform

namespace corvid::platform {
// The next notify() of this process fails with `error` (once).
void failNextNotification(bb::platform::NotificationError::Type error);
// Path of the Hub's contents: {"<key>": {"title":..,"body":..,"timestamp":..}}.
QString hubStatePath();
}  // namespace corvid::platform
