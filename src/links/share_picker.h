#pragma once
// Sharing text or a file from another application into a chat the user picks: the share waits
// for the login and the chat list, then the "Share to" list dialog offers the chats; the pick
// asks for the chat to be opened and sends the text or the file there. A shared file the backend
// refuses when it checks the file again ("send_refused") is told as the interface's own check
// tells it.
#include "ui_kit/part_context.h"

#include <bb/system/SystemListDialog.h>

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>

namespace bb::system {
class InvokeRequest;
}  // namespace bb::system

class SharePicker : public QObject {
    Q_OBJECT
public:
    // settingsDir: the shared settings folder, whose files a share may not send.
    SharePicker(PartContext &context, const QString &settingsDir, QObject *parent = nullptr);
    ~SharePicker() override;

    // A "bb.action.SHARE" invocation: its text or file waits for a chat.
    void handleShareInvoke(const bb::system::InvokeRequest &request);
    void tryApplyPendingShare();
    void showShareDialog();
    bool hasPendingShare() const;
    void clearPendingShare();

    // The open "Share to" dialog (null when none).
    bb::system::SystemListDialog *dialog() const { return m_dialog; }

signals:
    void openChatByIdRequested(qint64 chatId, const QString &title);
    // No chat rows yet: the chat list is wanted.
    void chatListWanted();

private slots:
    void onShareDialogFinished();

private:
    bool sent(SendResult result);
    void sendText(qint64 chatId, const QString &text);
    void sendFile(qint64 chatId, QString path, const QString &text, const QString &mime);
    void handleSendRefused(const QVariantMap &event);

    PartContext &m_context;
    QString m_settingsDir;
    QString m_text, m_filePath, m_mime;
    QPointer<bb::system::SystemListDialog> m_dialog;
    // The files shares sent last (chat id, path as sent), newest last: a refusal names one.
    QVector<QPair<qint64, QString>> m_sentFiles;
};
