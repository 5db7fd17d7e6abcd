#pragma once
// One invocation: what to do (action), with what (URI, MIME type, data) and
// for whom (target). Travels between programs over the invocation bus.

#include <QByteArray>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace bb::system {

class FileTransferMode {
    Q_GADGET
public:
    enum Type { Unspecified = 0, Preserve = 1, CopyReadOnly = 2, CopyReadWrite = 3, Link = 4 };
    Q_ENUM(Type)
};

// Who sent an invocation. installId is the sender's own target name (or
// "corvid-invoke"), as the sender states it; groupId is the sending process
// id, taken from the socket by the receiver and therefore trustworthy.
class InvokeSource {
public:
    InvokeSource() = default;
    InvokeSource(const QString& installId, qint64 groupId) : m_installId(installId), m_groupId(groupId) {}
    QString installId() const { return m_installId; }
    qint64 groupId() const { return m_groupId; }

private:
    QString m_installId;
    qint64 m_groupId = -1;
};

class InvokeRequest {
public:
    QString target() const { return m_target; }
    void setTarget(const QString& target) { m_target = target; }
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    QString mimeType() const { return m_mimeType; }
    void setMimeType(const QString& mimeType) { m_mimeType = mimeType; }
    QUrl uri() const { return m_uri; }
    void setUri(const QUrl& uri) { m_uri = uri; }
    void setUri(const QString& uri) { m_uri = QUrl(uri); }
    QByteArray data() const { return m_data; }
    void setData(const QByteArray& data) { m_data = data; }
    QVariantMap metadata() const { return m_metadata; }
    void setMetadata(const QVariantMap& metadata) { m_metadata = metadata; }
    FileTransferMode::Type fileTransferMode() const { return m_transferMode; }
    void setFileTransferMode(FileTransferMode::Type mode) { m_transferMode = mode; }
    InvokeSource source() const { return m_source; }
    void setSource(const InvokeSource& source) { m_source = source; }

private:
    QString m_target;
    QString m_action;
    QString m_mimeType;
    QUrl m_uri;
    QByteArray m_data;
    QVariantMap m_metadata;
    FileTransferMode::Type m_transferMode = FileTransferMode::Unspecified;
    InvokeSource m_source;
};

// What a card returned when it closed.
class CardDoneMessage {
public:
    QString reason() const { return m_reason; }
    void setReason(const QString& reason) { m_reason = reason; }
    QString dataType() const { return m_dataType; }
    void setDataType(const QString& dataType) { m_dataType = dataType; }
    QString data() const { return m_data; }
    void setData(const QString& data) { m_data = data; }

private:
    QString m_reason;
    QString m_dataType;
    QString m_data;
};

}  // namespace bb::system

Q_DECLARE_METATYPE(bb::system::InvokeRequest)
Q_DECLARE_METATYPE(bb::system::CardDoneMessage)
