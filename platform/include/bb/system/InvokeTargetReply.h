#pragma once
// The answer to one invoke(): finished() fires once, on the event loop, when
// the target took the invocation or it failed; error() then tells which.

#include <QObject>

namespace bb::system {

class InvokeReplyError {
    Q_GADGET
public:
    enum Type { None = 0, NoTarget = 1, BadRequest = 2, Internal = 3 };
    Q_ENUM(Type)
};

class InvokeTargetReply : public QObject {
    Q_OBJECT
public:
    explicit InvokeTargetReply(QObject* parent = nullptr) : QObject(parent) {}

    bool isFinished() const { return m_finished; }
    InvokeReplyError::Type error() const { return m_error; }
    int errorCode() const { return m_errorCode; }
    QString errorText() const { return m_errorText; }

    // Used by the invocation bus to complete the reply.
    void finishWith(InvokeReplyError::Type error, int errorCode = 0, const QString& text = QString());

Q_SIGNALS:
    void finished();

private:
    bool m_finished = false;
    InvokeReplyError::Type m_error = InvokeReplyError::None;
    int m_errorCode = 0;
    QString m_errorText;
};

}  // namespace bb::system
