#pragma once
// The incoming-call dialog ("Answer" / "Decline"), one at a time and once per call. Only the
// user's own choice sends a command: "call_accept" for Answer, "call_discard" for anything
// else. A dialog the program closes itself (replaced by another call's, or its call ended)
// declines nothing, whatever the platform reports for it.
#include "ui_kit/part_context.h"

#include <bb/system/SystemDialog>
#include <bb/system/SystemUiResult>

#include <QObject>
#include <QPointer>

class IncomingCallDialog : public QObject {
    Q_OBJECT
public:
    explicit IncomingCallDialog(PartContext &context, QObject *parent = nullptr);
    ~IncomingCallDialog() override;

    // Shows the dialog for the call ("From <name>", or "Incoming call" without a name) unless
    // it shows already; another call's dialog is dropped first (its call is left to ring).
    void show(qint64 callId, qint64 userId, qint64 chatId, const QString &shownName);
    // Cancels and releases the dialog without sending anything for its call.
    void drop();

    // The call the open dialog stands for (0: none open).
    qint64 callId() const { return m_callId; }
    bb::system::SystemDialog *dialog() const { return m_dialog; }

signals:
    // The user answered the call (after "call_accept" went out): the caller, its chat and the
    // name the dialog showed.
    void answered(qint64 callId, qint64 userId, qint64 chatId, const QString &shownName);

private slots:
    void onFinished(bb::system::SystemUiResult::Type result);

private:
    PartContext &m_context;
    QPointer<bb::system::SystemDialog> m_dialog;
    qint64 m_callId = 0;
};
