// The two pickers: Save as (a copy of a message's file where the user chooses) and attach (a
// file of the shared folders sent into the open chat).
#include "files/files_part.h"

#include "ui_kit/file_transfers.h"

#include "conversation/composer/composer_controller.h"
#include "conversation/conversation_controller.h"
#include "conversation/history/message_history.h"
#include "files/file_paths.h"
#include "files/safe_copy.h"
#include "ui_kit/value_maps.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/pickers/FilePicker.h>

#include <QFileInfo>

using bb::cascades::pickers::FilePicker;
using bb::cascades::pickers::FilePickerMode;
using bb::cascades::pickers::FileType;

namespace {

// Maps a row's media type to the picker's file type: video and video_note share one type, music
// and voice share another, and any other value, empty included, gets the last one.
FileType::Type pickerTypeFor(const QString &mediaType) {
    if (mediaType == QLatin1String("photo")) return FileType::Type(1);
    if (mediaType == QLatin1String("video") || mediaType == QLatin1String("video_note")) return FileType::Type(8);
    if (mediaType == QLatin1String("music") || mediaType == QLatin1String("voice")) return FileType::Type(4);
    return FileType::Type(2);
}

}  // namespace

// Ignored for ids below 1 and while a Save as picker is already open, so only one exists at a
// time. The row is read from the messages model at the index the history gives for the id; no
// index or no model ends with a toast.
void FilesPart::startSaveAsForMessage(qint64 messageId) {
    if (messageId < 1 || m_saveAsPicker) return;
    MessageHistory &history = m_conversation.history();
    const int index = history.findMessageRowIndexById(messageId);
    bb::cascades::ArrayDataModel *model = m_conversation.messagesModel();
    if (index < 0 || !model) {
        m_host.showToast(QStringLiteral("Message not found"));
        return;
    }
    const QVariantMap row = model->value(index).toMap();
    const QString mediaType = rowText(row, QStringLiteral("media_type")).trimmed();
    const qint64 fileId = rowInt(row, rowkey::mediaFileId);
    if (fileId < 1) {
        m_host.showToast(QStringLiteral("Nothing to save"));
        return;
    }
    // A shared path on the row wins over the media path as the hint; resolveLocalPathForFileId
    // still checks that the hint is a usable file before using it.
    const QString shared = rowText(row, QStringLiteral("file_shared_path")).trimmed();
    const QString source =
        resolveLocalPathForFileId(fileId, shared.isEmpty() ? rowText(row, rowkey::mediaPath).trimmed() : shared);
    // The proposed name is the message's own name, else the local file's name, else one built from
    // the id. For example, file id 77 with neither name and no local file gives "file_77.jpg" for
    // a photo and "file_77" for any other type.
    QString proposed = files::fileNamePart(rowText(row, QStringLiteral("media_name")));
    if (proposed.isEmpty() && !source.isEmpty()) proposed = QFileInfo(source).fileName().trimmed();
    if (proposed.isEmpty()) {
        QString ext = source.isEmpty() ? QString() : QFileInfo(source).suffix().trimmed();
        if (ext.isEmpty() && mediaType == QLatin1String("photo")) ext = QStringLiteral("jpg");
        proposed =
            ext.isEmpty() ? QStringLiteral("file_%1").arg(fileId) : QStringLiteral("file_%1.%2").arg(fileId).arg(ext);
    }
    // Even a built name goes through safeFileName, so a name from the message loses folder parts
    // and leading dots and fits in 255 bytes.
    proposed = files::safeFileName(proposed, fileId);
    const FileType::Type type = pickerTypeFor(mediaType);
    auto *picker =
        new FilePicker(FileType::Types(type), type, QStringList(), files::sharedFolders(), QStringList{proposed}, this);
    picker->setMode(FilePickerMode::Type(1));
    picker->setTitle(QStringLiteral("Save as"));
    // The id and the source hint travel on the picker itself; onSaveAsFileSelected reads them back
    // before the picker is dropped.
    picker->setProperty("saveas_file_id", fileId);
    picker->setProperty("saveas_src_hint", source);
    connect(picker, &FilePicker::fileSelected, this, &FilesPart::onSaveAsFileSelected);
    // Cancel and close both end in cleanupSaveAsPicker; its null check makes a second call do
    // nothing.
    connect(picker, &FilePicker::canceled, this, &FilesPart::cleanupSaveAsPicker);
    connect(picker, &FilePicker::pickerClosed, this, &FilesPart::cleanupSaveAsPicker);
    m_saveAsPicker = picker;
    picker->open();
}

void FilesPart::cleanupSaveAsPicker() {
    if (!m_saveAsPicker) return;
    // Disconnected before the deferred delete, so no later signal of the dying picker reaches
    // these slots.
    disconnect(m_saveAsPicker, nullptr, this, nullptr);
    m_saveAsPicker->deleteLater();
    m_saveAsPicker = nullptr;
}

void FilesPart::onSaveAsFileSelected(const QStringList &selected) {
    if (selected.isEmpty()) {
        cleanupSaveAsPicker();
        return;
    }
    // A selection that arrives after cleanup has nowhere to read the id from and is ignored.
    if (!m_saveAsPicker) return;
    const QString destination = files::pickedPath(selected.first());
    const qint64 fileId = m_saveAsPicker->property("saveas_file_id").toLongLong();
    const QString hint = m_saveAsPicker->property("saveas_src_hint").toString();
    // The id and hint are copied out first because cleanup clears m_saveAsPicker.
    cleanupSaveAsPicker();
    if (fileId < 1 || destination.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: save_as invalid destination\n"));
        return;
    }
    // Resolved again: while the picker was open the file may have arrived, or the hinted file may
    // have gone.
    const QString source = resolveLocalPathForFileId(fileId, hint);
    if (source.isEmpty()) {
        // Nothing is local yet, so a save-as intent is recorded with the destination and the file
        // is requested; FileTransfers reports the intent due on arrival and the copy is made then.
        m_host.files().saveAsOnArrival(fileId, destination);
        requestMediaFile(fileId);
        m_host.showToast(QStringLiteral("Downloading\u2026"));
        return;
    }
    const QString written = files::copyFileToPath(source, destination);
    if (written.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: save_as failed file_id=%1 dest=%2\n").arg(fileId).arg(destination));
        m_host.showToast(QStringLiteral("Save failed"));
        return;
    }
    // Remembered as the file's shared copy, so later taps on the row find it instead of copying
    // again.
    m_host.files().rememberSharedCopy(fileId, written);
    m_host.appendLog(QStringLiteral("ui: save_as ok file_id=%1 path=%2\n").arg(fileId).arg(written));
    postFileDownloadedNotification(written, QString());
}

// -- Attach.

void FilesPart::onAttach() {
    const qint64 chatId = m_conversation.openChat().currentChatId;
    // Without an open chat no picker opens; only a log line records it.
    if (chatId == 0) {
        m_host.appendLog(QStringLiteral("ui: select chat first"));
        return;
    }
    if (m_attachPicker) return;
    auto *picker = new FilePicker(FileType::Types(31), FileType::Type(2), QStringList(), files::sharedFolders(),
                                  QStringList(), this);
    picker->setMode(FilePickerMode::Type(0));
    picker->setTitle(QStringLiteral("Select file"));
    connect(picker, &FilePicker::fileSelected, this, &FilesPart::onAttachFileSelected);
    connect(picker, &FilePicker::canceled, this, &FilesPart::onAttachCanceled);
    connect(picker, &FilePicker::pickerClosed, this, &FilesPart::dropAttachPicker);
    m_attachPicker = picker;
    // The chat and the reply of this moment; the user may move on while the picker is open.
    m_attachChatId = chatId;
    m_attachReplyTo = m_conversation.composer().effectiveReplyToMessageIdForSend();
    picker->open();
}

void FilesPart::dropAttachPicker() {
    if (!m_attachPicker) return;
    disconnect(m_attachPicker, nullptr, this, nullptr);
    m_attachPicker->deleteLater();
    m_attachPicker = nullptr;
}

// Cancel logs, then drops the picker; pickerClosed drops it too, and the null check in
// dropAttachPicker keeps that second call harmless.
void FilesPart::onAttachCanceled() {
    m_host.appendLog(QStringLiteral("ui: attach canceled"));
    dropAttachPicker();
}

void FilesPart::onAttachFileSelected(const QStringList &selected) {
    if (selected.isEmpty()) {
        m_host.appendLog(QStringLiteral("ui: attach selectedFiles empty"));
        dropAttachPicker();
        return;
    }
    const QString path = files::pickedPath(selected.first());
    // A picked path that fails isUsableFile is only logged; nothing is sent.
    if (!files::isUsableFile(path)) {
        m_host.appendLog(QStringLiteral("ui: attach selected invalid file"));
        dropAttachPicker();
        return;
    }
    ComposerController &composer = m_conversation.composer();
    // The caption belongs to the chat it was written in.
    const bool sameChat = m_conversation.openChat().currentChatId == m_attachChatId;
    const QString caption = sameChat ? composer.composerTextValue().trimmed() : QString();
    // The path and the caption are sent as Base64 of their UTF-8 bytes, so spaces in them cannot
    // split the line's space-separated fields. Without a reply the reply field is left out: chat
    // 12 gives "sendfile64 12 <path64>", a reply to 5 gives "sendfile64 12 5 <path64>", and a
    // caption becomes one more field at the end.
    const QByteArray path64 = path.toUtf8().toBase64();
    QString line = m_attachReplyTo >= 1
                       ? QStringLiteral("sendfile64 %1 %2 %3")
                             .arg(m_attachChatId)
                             .arg(m_attachReplyTo)
                             .arg(QString::fromLatin1(path64))
                       : QStringLiteral("sendfile64 %1 %2").arg(m_attachChatId).arg(QString::fromLatin1(path64));
    if (!caption.isEmpty()) line += QLatin1Char(' ') + QString::fromLatin1(caption.toUtf8().toBase64());
    m_host.appendLog(
        QStringLiteral("ui: send file chat=%1 name=%2").arg(m_attachChatId).arg(QFileInfo(path).fileName()));
    const SendResult sent = m_host.sendLine(line);
    // The caption and the reply are cleared, and the list scrolled, only for a line that was sent
    // or held and only in the chat the attach started from; any other result leaves the composer
    // as it was.
    if (sameChat && (sent == SendResult::Sent || sent == SendResult::Held)) {
        if (!caption.isEmpty()) composer.setComposerText(QString());
        composer.clearReply();
        m_conversation.scrollMessagesToEndAfterSend();
    }
    // Every outcome ends by dropping the picker, so the next attach can open one.
    dropAttachPicker();
}
