/*
 * Picks one file to attach to a chat. start() opens a platform file picker and records the chat
 * and reply target at that moment. The picker's answer goes through files::pickedPath and the
 * usable-file test. A good path is emitted with the recorded ids; a bad one gets a toast. Every
 * outcome ends in drop(), which frees the picker slot for the next start().
 */
#include "files/attach_picker.h"

#include "files/file_paths.h"

#include <QFileInfo>

using bb::cascades::pickers::FilePicker;
using bb::cascades::pickers::FilePickerMode;
using bb::cascades::pickers::FileType;

AttachPicker::AttachPicker(PartContext &context, QObject *parent) : QObject(parent), m_context(context) {}

void AttachPicker::start(qint64 chatId, qint64 replyToMessageId) {
    if (chatId == 0) {
        m_context.appendLog(QStringLiteral("ui: select chat first"));
        return;
    }
    // m_picker is a QPointer, so it becomes null if the picker is deleted elsewhere; while it is
    // set, a second start() changes nothing and the first chat and reply target stay recorded.
    if (m_picker) return;
    auto *picker = new FilePicker(FileType::Types(31), FileType::Type(2), QStringList(), files::sharedFolders(),
                                  QStringList(), this);
    picker->setMode(FilePickerMode::Type(0));
    picker->setTitle(QStringLiteral("Select file"));
    connect(picker, &FilePicker::fileSelected, this, &AttachPicker::onFileSelected);
    connect(picker, &FilePicker::canceled, this, &AttachPicker::onCanceled);
    // A picker closed without any answer also frees the slot. drop() may run twice for one picker,
    // because the second call finds m_picker null and returns.
    connect(picker, &FilePicker::pickerClosed, this, &AttachPicker::drop);
    m_picker = picker;
    m_chatId = chatId;
    m_replyTo = replyToMessageId;
    picker->open();
}

void AttachPicker::drop() {
    if (!m_picker) return;
    // Cutting the picker's connections before deleteLater stops signals it still sends (such as
    // pickerClosed after fileSelected) from reaching these slots.
    disconnect(m_picker, nullptr, this, nullptr);
    m_picker->deleteLater();
    m_picker = nullptr;
}

void AttachPicker::onCanceled() {
    m_context.appendLog(QStringLiteral("ui: attach canceled"));
    drop();
}

void AttachPicker::onFileSelected(const QStringList &selected) {
    if (selected.isEmpty()) {
        m_context.appendLog(QStringLiteral("ui: attach selectedFiles empty"));
        drop();
        return;
    }
    // Only the first selected entry is used. An answer containing a ".." part comes back empty
    // here and so fails the test below.
    const QString path = files::pickedPath(selected.first());
    if (!files::isUsableFile(path)) {
        m_context.appendLog(QStringLiteral("ui: attach selected invalid file"));
        // The user picked it and is told why nothing goes out.
        const bool somethingThere = !path.isEmpty() && QFileInfo::exists(path);
        m_context.showToast(somethingThere ? QStringLiteral("Only files can be sent")
                                           : QStringLiteral("File not found"));
        drop();
        return;
    }
    emit picked(m_chatId, m_replyTo, path);
    drop();
}
