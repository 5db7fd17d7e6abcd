/*
 * Holds one share from another application (text, file path, MIME type) until the user is logged
 * in and chat rows exist, then offers the chats in a "Share to" list dialog. handleShareInvoke
 * stores the share; tryApplyPendingShare and showShareDialog are the later entry points, and
 * onShareDialogFinished reads the share back from the dialog's properties, asks for the chat to
 * open and sends a Send64 or SendFile64 line. File sends are remembered, so a SendRefused event
 * for one gives the same toast as the local check.
 */
#include "links/share_picker.h"

#include "event_link/command_lines.h"
#include "event_link/event_fields.h"
#include "links/link_checks.h"
#include "ui_kit/chat_row.h"
#include "ui_kit/device_paths.h"
#include "ui_kit/value_maps.h"

#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemListDialog.h>
#include <bb/system/SystemUiButton.h>

#include <QDir>
#include <QFileInfo>

using bb::system::InvokeRequest;
using bb::system::SystemListDialog;
using corvid::Command;

namespace {
// The backend takes command lines up to 1 MiB; a longer one would be dropped after "Shared".
constexpr int kMaxCommandLineBytes = 1024 * 1024;
// The share rides on its own dialog under these names, so the finish handler sends what that
// dialog offered even if a newer share is pending.
const char *kShareChatIds = "share_chat_ids";
const char *kShareText = "share_text";
const char *kShareFilePath = "share_file_path";
const char *kShareMime = "share_mime";
// The backend answers a file command before it reads the next line, so a refusal follows its
// share closely; a few remembered sends are plenty.
constexpr int kRememberedSends = 8;

// A chat's title as every list and dialog shows it: on one line, without control characters.
QString rowTitle(const QVariantMap &row) { return display_name_text(rowText(row, rowkey::title)); }
}  // namespace

SharePicker::SharePicker(PartContext &context, const QString &settingsDir, QObject *parent)
    : QObject(parent), m_context(context), m_settingsDir(settingsDir) {
    m_context.registerEventHandler(corvid::Event::SendRefused,
                                   [this](const QVariantMap &event) { handleSendRefused(event); });
}

// data() is null once the dialog is destroyed, and deleting null does nothing.
SharePicker::~SharePicker() { delete m_dialog.data(); }

// Sent and Held both count as success; any other result shows "Not sent".
bool SharePicker::sent(SendResult result) {
    if (result == SendResult::Sent || result == SendResult::Held) return true;
    m_context.showToast(QStringLiteral("Not sent"));
    return false;
}

// A new invocation replaces the old share. m_dialog is cleared before cancel(), so a finished
// signal it raises is no longer taken for the open dialog.
void SharePicker::handleShareInvoke(const InvokeRequest &request) {
    clearPendingShare();
    if (m_dialog) {
        SystemListDialog *old = m_dialog;
        m_dialog = nullptr;
        old->cancel();
        old->deleteLater();
    }
    const QString mime = request.mimeType().trimmed();
    const QUrl uri = request.uri();
    const QByteArray data = request.data();
    m_context.appendLog(QStringLiteral("ui: share mime=%1 uri=%2 data_len=%3 meta=%4")
                            .arg(mime, uri_for_log(uri))
                            .arg(data.size())
                            .arg(request.metadata().keys().join(QLatin1Char(','))));
    // Binary data or text that is not clean UTF-8 is not shared as a message.
    QString text = shared_data_text(data);
    QString path;
    if (uri.isValid() && !uri.isEmpty()) {
        if (uri.scheme().toLower() == QLatin1String("file")) {
            path = uri.toLocalFile();
            // toLocalFile can be empty for a file URL, so the URL's path is used instead.
            if (path.isEmpty()) path = uri.path();
        } else if (text.trimmed().isEmpty()) {
            text = uri.toString();
        }
    }
    text = text.trimmed();
    if (!path.isEmpty()) path = QDir::cleanPath(path);
    if (text.isEmpty() && path.isEmpty()) {
        m_context.showToast(QStringLiteral("Nothing to share"));
        return;
    }
    // Stored before the login check, so a share made while logged out can be offered by a later
    // tryApplyPendingShare.
    m_text = text;
    m_filePath = path;
    m_mime = mime;
    if (!m_context.isAuthorized()) {
        m_context.showToast(QStringLiteral("Login to share"));
        return;
    }
    if (!m_context.chatRows().isEmpty()) {
        tryApplyPendingShare();
        return;
    }
    // The share stays pending; only a later tryApplyPendingShare or showShareDialog call offers
    // it.
    emit chatListWanted();
    m_context.showToast(QStringLiteral("Loading chats\u2026"));
}

// Text and path made only of whitespace count as no share.
bool SharePicker::hasPendingShare() const { return !m_text.trimmed().isEmpty() || !m_filePath.trimmed().isEmpty(); }

void SharePicker::clearPendingShare() {
    m_text.clear();
    m_filePath.clear();
    m_mime.clear();
}

void SharePicker::tryApplyPendingShare() {
    if (!hasPendingShare() || m_dialog || !m_context.isAuthorized()) return;
    if (!m_context.chatRows().isEmpty())
        showShareDialog();
    else
        emit chatListWanted();
}

void SharePicker::showShareDialog() {
    if (!hasPendingShare() || m_dialog) return;
    const QList<QVariantMap> rows = m_context.chatRows();
    if (rows.isEmpty()) return;
    auto *dialog = new SystemListDialog(this);
    dialog->setObjectName(QStringLiteral("share_dialog"));
    m_dialog = dialog;
    dialog->setTitle(QStringLiteral("Share to"));
    dialog->setDismissAutomatically(true);
    dialog->confirmButton()->setLabel(QString());
    QVariantList ids;
    // Rows with id 0 are left out of both the items and ids, keeping item i paired with ids[i].
    // For rows with ids 0, 5 and 7, items 0 and 1 send to 5 and 7.
    for (const QVariantMap &row : rows) {
        const qint64 chatId = chat_row_id(row);
        if (chatId == 0) continue;
        const QString title = rowTitle(row).trimmed();
        dialog->appendItem(title.isEmpty() ? QStringLiteral("Chat %1").arg(chatId) : title);
        ids.append(chatId);
    }
    dialog->setProperty(kShareChatIds, ids);
    dialog->setProperty(kShareText, m_text);
    dialog->setProperty(kShareFilePath, m_filePath);
    dialog->setProperty(kShareMime, m_mime);
    connect(dialog, qOverload<bb::system::SystemUiResult::Type>(&SystemListDialog::finished), this,
            &SharePicker::onShareDialogFinished);
    dialog->show();
}

void SharePicker::onShareDialogFinished() {
    auto *dialog = qobject_cast<SystemListDialog *>(sender());
    if (!dialog) return;
    if (dialog == m_dialog) m_dialog = nullptr;
    // deleteLater keeps the dialog alive until control returns to the event loop, so its
    // properties and selection can still be read below.
    dialog->deleteLater();
    const QVariantList ids = dialog->property(kShareChatIds).toList();
    const QString text = dialog->property(kShareText).toString().trimmed();
    const QString path = dialog->property(kShareFilePath).toString().trimmed();
    const QString mime = dialog->property(kShareMime).toString();
    const QList<int> picked = dialog->selectedIndices();
    // Cleared whether or not a chat was picked, so a cancel drops the share.
    clearPendingShare();
    if (picked.isEmpty() || picked.first() < 0 || picked.first() >= ids.size()) return;
    const qint64 chatId = ids.at(picked.first()).toLongLong();
    if (chatId == 0) return;

    QString title;
    for (const QVariantMap &row : m_context.chatRows())
        if (chat_row_id(row) == chatId) title = rowTitle(row).trimmed();
    // The chat opens before the send, so it is shown even when the send fails.
    emit openChatByIdRequested(chatId, title);

    if (path.isEmpty())
        sendText(chatId, text);
    else
        sendFile(chatId, path, text, mime);
}

void SharePicker::sendText(qint64 chatId, const QString &text) {
    if (text.isEmpty()) return;
    m_context.appendLog(QStringLiteral("ui: share send text chat=%1 len=%2").arg(chatId).arg(text.size()));
    const QString line = corvid::commandLine(Command::Send64, {chatId, text});
    // A line at or over the limit is not sent at all.
    if (line.size() >= kMaxCommandLineBytes) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    if (sent(m_context.sendLine(line))) m_context.showToast(QStringLiteral("Shared"));
}

void SharePicker::sendFile(qint64 chatId, QString path, const QString &text, const QString &mime) {
    // The dialog carries the path as given, which may still be a file URL.
    if (path.startsWith(QLatin1String("file://"))) path = QUrl(path).toLocalFile();
    // Other programs name the device's folders as the pickers do.
    path = local_path_for_device_path(QDir::cleanPath(path));
    // Another application names the file: only a readable regular file outside the
    // interface's own data and the shared settings may leave the device.
    QString realPath;
    // The file is checked at pick time, and the resolved realPath is what gets sent and
    // remembered.
    if (check_shared_file(path, m_context.dataDir(), m_settingsDir, &realPath) != SharedFileCheck::Ok) {
        m_context.showToast(QStringLiteral("Can't access file"));
        return;
    }
    QVector<corvid::CommandArg> args{chatId, realPath};
    if (!text.isEmpty()) args.append(text);
    const QString line = corvid::commandLine(Command::SendFile64, args);
    if (line.size() >= kMaxCommandLineBytes) {
        m_context.showToast(QStringLiteral("Not sent"));
        return;
    }
    m_context.appendLog(QStringLiteral("ui: share send file chat=%1 name=%2 mime=%3")
                            .arg(chatId)
                            .arg(QFileInfo(realPath).fileName(), mime));
    if (!sent(m_context.sendLine(line))) return;
    // The path as sent is remembered, so a refusal naming the same chat and path matches it. Above
    // kRememberedSends the oldest entry goes: the ninth send evicts the first.
    m_sentFiles.append({chatId, realPath});
    if (m_sentFiles.size() > kRememberedSends) m_sentFiles.removeFirst();
    m_context.showToast(QStringLiteral("Sharing\u2026"));
}

void SharePicker::handleSendRefused(const QVariantMap &event) {
    using corvid::EventMember;
    // Refusals of any other action are ignored here.
    if (corvid::eventText(event, EventMember::Action) != QLatin1String("sendfile64")) return;
    const QPair<qint64, QString> send{corvid::eventInt64(event, EventMember::ChatId),
                                      corvid::eventText(event, EventMember::Path)};
    // removeOne drops only the first equal entry, so one refusal matches at most one send. A
    // refusal for a send already evicted, or not made here, shows nothing.
    if (!m_sentFiles.removeOne(send)) return;
    m_context.appendLog(QStringLiteral("ui: share refused chat=%1 name=%2 reason=%3")
                            .arg(send.first)
                            .arg(QFileInfo(send.second).fileName(), corvid::eventText(event, EventMember::Error)));
    m_context.showToast(QStringLiteral("Can't access file"));
}
