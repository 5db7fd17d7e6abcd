#pragma once
// Attaching a file: the picker over the shared folders, opened for a chat and the message it
// replies to as they were when it opened (the user may move on while it is open). A usable
// picked file is reported with that chat and reply target; the conversation sends it, whatever
// its name holds (the path travels encoded). A pick that names no file is refused aloud ("File
// not found", "Only files can be sent"). One picker at a time.
#include "ui_kit/part_context.h"

#include <bb/cascades/pickers/FilePicker.h>

#include <QObject>
#include <QPointer>

class AttachPicker : public QObject {
    Q_OBJECT
public:
    explicit AttachPicker(PartContext &context, QObject *parent = nullptr);

    // Opens the picker for the chat ("select chat first" in the log without one); nothing
    // happens while a picker is open.
    void start(qint64 chatId, qint64 replyToMessageId);
    bb::cascades::pickers::FilePicker *picker() const { return m_picker; }

signals:
    // A usable file was picked for the chat and reply target of the opening moment.
    void picked(qint64 chatId, qint64 replyToMessageId, const QString &path);

public slots:
    void onFileSelected(const QStringList &selected);
    void onCanceled();
    void drop();

private:
    PartContext &m_context;
    QPointer<bb::cascades::pickers::FilePicker> m_picker;
    qint64 m_chatId = 0;
    qint64 m_replyTo = 0;
};
