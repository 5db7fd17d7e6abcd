// Sharing text or a file from another application into a chat the user picks.
#include "links/invocations.h"

#include "links/link_checks.h"

#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemListDialog.h>
#include <bb/system/SystemUiButton.h>

#include <QDir>
#include <QFileInfo>

using bb::system::InvokeRequest;
using bb::system::SystemListDialog;

namespace {
// The backend takes command lines up to 1 MiB; a longer one would be dropped after "Shared".
constexpr int kMaxCommandLineBytes = 1024 * 1024;
// The share is stored on its own dialog under these property names, so the finish handler sends
// what that dialog offered, even if another share is pending by then.
const char *kShareChatIds = "share_chat_ids";
const char *kShareText = "share_text";
const char *kShareFilePath = "share_file_path";
const char *kShareMime = "share_mime";
}  // namespace

// Each invocation replaces the last: the pending share is cleared and any open dialog cancelled.
// The pointer is cleared before cancel(), so a finished signal it raises no longer matches
// shareDialog.
void Invocations::handleShareInvoke(const InvokeRequest &request) {
    clearPendingShare();
    if (shareDialog) {
        SystemListDialog *old = shareDialog;
        shareDialog = nullptr;
        old->cancel();
        old->deleteLater();
    }
    const QString mime = request.mimeType().trimmed();
    const QUrl uri = request.uri();
    const QByteArray data = request.data();
    // Only the metadata keys are logged, and the URI with secrets hidden.
    m_host.appendLog(QStringLiteral("ui: share mime=%1 uri=%2 data_len=%3 meta=%4\n")
                         .arg(mime, uri_for_log(uri))
                         .arg(data.size())
                         .arg(request.metadata().keys().join(QLatin1Char(','))));
    // Binary data or text that is not clean UTF-8 is not shared as a message.
    QString text = shared_data_text(data);
    QString path;
    // A file URI gives the path. Any other URI becomes the text only when the data held none; for
    // example, a page shared without data is sent as its address.
    if (uri.isValid() && !uri.isEmpty()) {
        if (uri.scheme().toLower() == QLatin1String("file")) {
            path = uri.toLocalFile();
            // toLocalFile can be empty for a file URL, so the raw path is tried.
            if (path.isEmpty()) path = uri.path();
        } else if (text.trimmed().isEmpty()) {
            text = uri.toString();
        }
    }
    text = text.trimmed();
    if (!path.isEmpty()) path = QDir::cleanPath(path);
    if (text.isEmpty() && path.isEmpty()) {
        m_host.showToast(QStringLiteral("Nothing to share"));
        return;
    }
    // The share is kept before the login check, so it can be offered after login or once chat rows
    // arrive.
    pendingShareText = text;
    pendingShareFilePath = path;
    pendingShareMime = mime;
    if (!m_hooks.authorized()) {
        m_host.showToast(QStringLiteral("Login to share"));
        return;
    }
    if (!m_hooks.chatRows().isEmpty()) {
        tryApplyPendingShare();
        return;
    }
    requestChatsOnce();
    m_host.showToast(QStringLiteral("Loading chats\u2026"));
}

bool Invocations::hasPendingShare() const {
    return !pendingShareText.trimmed().isEmpty() || !pendingShareFilePath.trimmed().isEmpty();
}

void Invocations::clearPendingShare() {
    pendingShareText.clear();
    pendingShareFilePath.clear();
    pendingShareMime.clear();
}

// Does nothing while no share waits, while a dialog is open or while logged out, so repeated calls
// do not stack dialogs.
void Invocations::tryApplyPendingShare() {
    if (!hasPendingShare() || shareDialog || !m_hooks.authorized()) return;
    if (!m_hooks.chatRows().isEmpty())
        showShareDialog();
    else
        requestChatsOnce();
}

// Rows with id 0 are left out of both the items and ids, so item i pairs with ids[i]. For rows 0,
// 5 and 7, index 0 sends to 5. An untitled chat shows as "Chat 5".
void Invocations::showShareDialog() {
    if (!hasPendingShare() || shareDialog) return;
    const QList<QPair<qint64, QString>> rows = m_hooks.chatRows();
    if (rows.isEmpty()) return;
    auto *dialog = new SystemListDialog(this);
    dialog->setObjectName(QStringLiteral("share_dialog"));
    shareDialog = dialog;
    dialog->setTitle(QStringLiteral("Share to"));
    dialog->setDismissAutomatically(true);
    dialog->confirmButton()->setLabel(QString());
    QVariantList ids;
    for (const auto &row : rows) {
        if (row.first == 0) continue;
        const QString title = row.second.trimmed();
        dialog->appendItem(title.isEmpty() ? QStringLiteral("Chat %1").arg(row.first) : title);
        ids.append(row.first);
    }
    dialog->setProperty(kShareChatIds, ids);
    dialog->setProperty(kShareText, pendingShareText);
    dialog->setProperty(kShareFilePath, pendingShareFilePath);
    dialog->setProperty(kShareMime, pendingShareMime);
    connect(dialog, qOverload<bb::system::SystemUiResult::Type>(&SystemListDialog::finished), this,
            &Invocations::onShareDialogFinished);
    dialog->show();
}

// The share is read back from the dialog's properties. The pending share is cleared whatever was
// picked, so cancelling drops it.
void Invocations::onShareDialogFinished() {
    auto *dialog = qobject_cast<SystemListDialog *>(sender());
    if (!dialog) return;
    if (dialog == shareDialog) shareDialog = nullptr;
    dialog->deleteLater();
    const QVariantList ids = dialog->property(kShareChatIds).toList();
    const QString text = dialog->property(kShareText).toString().trimmed();
    QString path = dialog->property(kShareFilePath).toString().trimmed();
    const QString mime = dialog->property(kShareMime).toString();
    const QList<int> picked = dialog->selectedIndices();
    clearPendingShare();
    // A cancel leaves no valid index and sends nothing.
    if (picked.isEmpty() || picked.first() < 0 || picked.first() >= ids.size()) return;
    const qint64 chatId = ids.at(picked.first()).toLongLong();
    if (chatId == 0) return;

    QString title;
    for (const auto &row : m_hooks.chatRows())
        if (row.first == chatId) title = row.second.trimmed();
    // The chat opens before the send, so it is shown even when the send fails.
    m_hooks.openChatById(chatId, title);

    if (path.isEmpty()) {
        if (text.isEmpty()) return;
        m_host.appendLog(QStringLiteral("ui: share send text chat=%1 len=%2\n").arg(chatId).arg(text.size()));
        // Base64 of the UTF-8 keeps spaces and line breaks from splitting the command. Three bytes
        // become four characters, so text near 768 KiB already reaches the limit.
        const QString line =
            QStringLiteral("send64 %1 %2").arg(chatId).arg(QString::fromLatin1(text.toUtf8().toBase64()));
        // Every character here is Latin-1, so size() equals the byte count.
        if (line.size() >= kMaxCommandLineBytes) {
            m_host.showToast(QStringLiteral("Not sent"));
            return;
        }
        if (sent(m_host.sendLine(line))) m_host.showToast(QStringLiteral("Shared"));
        return;
    }
    // The file is checked when the chat is picked, not at invocation, so its state then decides.
    if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
    path = QDir::cleanPath(path);
    // Another application names the file: only a readable regular file outside the
    // interface's own data and the shared settings may leave the device.
    QString realPath;
    // The resolved realPath, not the given path, is what the command carries.
    if (check_shared_file(path, m_host.dataDir(), m_hooks.settingsDir, &realPath) != SharedFileCheck::Ok) {
        m_host.showToast(QStringLiteral("Can't access file"));
        return;
    }
    QString line =
        QStringLiteral("sendfile64 %1 %2").arg(chatId).arg(QString::fromLatin1(realPath.toUtf8().toBase64()));
    // The caption, when present, follows as a third Base64 argument.
    if (!text.isEmpty()) line += QLatin1Char(' ') + QString::fromLatin1(text.toUtf8().toBase64());
    if (line.size() >= kMaxCommandLineBytes) {
        m_host.showToast(QStringLiteral("Not sent"));
        return;
    }
    m_host.appendLog(QStringLiteral("ui: share send file chat=%1 name=%2 mime=%3\n")
                         .arg(chatId)
                         .arg(QFileInfo(realPath).fileName(), mime));
    if (sent(m_host.sendLine(line))) m_host.showToast(QStringLiteral("Sharing\u2026"));
}
