/*
 * Runs the Save as flow for one message row. start proposes a name and opens the platform file
 * picker in save mode over the shared folders; onFileSelected copies the file to the chosen place
 * through files::copyFileToPath. FileTaps supplies the local file for the id and the toast after a
 * copy. When nothing is local yet, a save-as intent is left with FileTransfers and the file is
 * requested, so the copy happens on arrival. Only one picker lives at a time in m_picker, and it
 * carries the file id and source hint as properties until a selection, a cancel or a close drops
 * it.
 */
#include "files/save_as_picker.h"

#include "files/file_paths.h"
#include "files/file_taps.h"
#include "files/safe_copy.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/value_maps.h"

#include <QFileInfo>

using bb::cascades::pickers::FilePicker;
using bb::cascades::pickers::FilePickerMode;
using bb::cascades::pickers::FileType;

namespace {

// Video and video_note share one picker type, music and voice another, and any other media type
// gets the last.
FileType::Type pickerTypeFor(const QString &mediaType) {
    if (mediaType == QLatin1String("photo")) return FileType::Type(1);
    if (mediaType == QLatin1String("video") || mediaType == QLatin1String("video_note")) return FileType::Type(8);
    if (mediaType == QLatin1String("music") || mediaType == QLatin1String("voice")) return FileType::Type(4);
    return FileType::Type(2);
}

}  // namespace

SaveAsPicker::SaveAsPicker(PartContext &context, FileTaps &taps, QObject *parent)
    : QObject(parent), m_context(context), m_taps(taps) {}

// A second start while a picker is open does nothing; a row without a file id ends with a toast.
void SaveAsPicker::start(const QVariantMap &row) {
    if (m_picker) return;
    const QString mediaType = rowText(row, rowkey::mediaType).trimmed();
    const qint64 fileId = rowInt(row, rowkey::mediaFileId);
    if (fileId < 1) {
        m_context.showToast(QStringLiteral("Nothing to save"));
        return;
    }
    const QString shared = rowText(row, rowkey::fileSharedPath).trimmed();
    const QString source =
        m_taps.resolveLocalPathForFileId(fileId, shared.isEmpty() ? rowText(row, rowkey::mediaPath).trimmed() : shared);
    QString proposed = files::fileNamePart(rowText(row, rowkey::mediaName));
    if (proposed.isEmpty() && !source.isEmpty()) proposed = QFileInfo(source).fileName().trimmed();
    // With no name from the message or the local file, one is built from the id: "file_77.jpg" for
    // a photo without a local file, "file_77" for other types.
    if (proposed.isEmpty()) {
        QString ext = source.isEmpty() ? QString() : QFileInfo(source).suffix().trimmed();
        if (ext.isEmpty() && mediaType == QLatin1String("photo")) ext = QStringLiteral("jpg");
        proposed =
            ext.isEmpty() ? QStringLiteral("file_%1").arg(fileId) : QStringLiteral("file_%1.%2").arg(fileId).arg(ext);
    }
    proposed = files::safeFileName(proposed, fileId);
    const FileType::Type type = pickerTypeFor(mediaType);
    auto *picker =
        new FilePicker(FileType::Types(type), type, QStringList(), files::sharedFolders(), QStringList{proposed}, this);
    picker->setMode(FilePickerMode::Type(1));
    picker->setTitle(QStringLiteral("Save as"));
    // Read back in onFileSelected, which otherwise has only the picker's selection.
    picker->setProperty("saveas_file_id", fileId);
    picker->setProperty("saveas_src_hint", source);
    connect(picker, &FilePicker::fileSelected, this, &SaveAsPicker::onFileSelected);
    connect(picker, &FilePicker::canceled, this, &SaveAsPicker::cleanup);
    // cleanup runs on both cancel and close; after the first call m_picker is null and the second
    // does nothing.
    connect(picker, &FilePicker::pickerClosed, this, &SaveAsPicker::cleanup);
    m_picker = picker;
    picker->open();
}

void SaveAsPicker::cleanup() {
    if (!m_picker) return;
    disconnect(m_picker, nullptr, this, nullptr);
    m_picker->deleteLater();
    m_picker = nullptr;
}

void SaveAsPicker::onFileSelected(const QStringList &selected) {
    if (selected.isEmpty()) {
        cleanup();
        return;
    }
    if (!m_picker) return;
    const QString destination = files::pickedPath(selected.first());
    // Read before cleanup, which clears m_picker.
    const qint64 fileId = m_picker->property("saveas_file_id").toLongLong();
    const QString hint = m_picker->property("saveas_src_hint").toString();
    cleanup();
    if (fileId < 1 || destination.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: save_as invalid destination"));
        return;
    }
    // Resolved again, since the file may have arrived or gone while the picker was open.
    const QString source = m_taps.resolveLocalPathForFileId(fileId, hint);
    if (source.isEmpty()) {
        m_context.files().saveAsOnArrival(fileId, destination);
        // The recorded intent makes the copy to the destination when the requested file arrives.
        m_context.files().requestForUser(fileId);
        m_context.showToast(QStringLiteral("Downloading\u2026"));
        return;
    }
    const QString written = files::copyFileToPath(source, destination);
    if (written.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: save_as failed file_id=%1 dest=%2").arg(fileId).arg(destination));
        m_context.showToast(QStringLiteral("Save failed"));
        return;
    }
    // Recorded so that later taps on the row reach this copy.
    m_context.files().rememberSharedCopy(fileId, written);
    m_context.appendLog(QStringLiteral("ui: save_as ok file_id=%1 path=%2").arg(fileId).arg(written));
    m_taps.postFileDownloadedNotification(written, QString());
}
