#pragma once
// The system file picker, for choosing files to attach and a place to save to.
// open() records the request (types, folders, default names, mode, title) in
// the trace and waits for an answer, which a test gives through
// answerOpenUi({"kind": "picker", "paths": [...]}) or the probe's
// "answerPicker"; an answer without paths, or with "result": "cancel", cancels.
// Paths are handed on exactly as answered (plain paths or "file://" URLs).
//
// On the event loop after the answer: fileSelected(paths) or canceled(), then
// pickerClosed(). close() shuts an open picker like a cancel: canceled() and
// pickerClosed() follow. A deleted picker emits nothing.

#include <bb/cascades/pickers/FilePickerMode.h>
#include <bb/cascades/pickers/FileType.h>
#include <corvid/platform/system_ui.h>

#include <QObject>
#include <QStringList>
#include <memory>

namespace corvid::platform {
class UiSession;
}

namespace bb::cascades::pickers {

class FilePicker : public QObject, public corvid::platform::AnswerableUi {
    Q_OBJECT
public:
    explicit FilePicker(QObject* parent = nullptr);
    FilePicker(FileType::Types types, FileType::Type defaultType, const QStringList& filter,
               const QStringList& directories, const QStringList& defaultSaveFileNames, QObject* parent = nullptr);
    ~FilePicker() override;

    FileType::Types type() const { return m_types; }
    void setType(FileType::Types types) { m_types = types; }
    FileType::Type defaultType() const { return m_defaultType; }
    void setDefaultType(FileType::Type type) { m_defaultType = type; }
    QStringList filter() const { return m_filter; }
    void setFilter(const QStringList& filter) { m_filter = filter; }
    QStringList directories() const { return m_directories; }
    void setDirectories(const QStringList& directories) { m_directories = directories; }
    QStringList defaultSaveFileNames() const { return m_defaultSaveFileNames; }
    void setDefaultSaveFileNames(const QStringList& names) { m_defaultSaveFileNames = names; }
    FilePickerMode::Type mode() const { return m_mode; }
    void setMode(FilePickerMode::Type mode) { m_mode = mode; }
    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    bool isOpen() const;
    // The last answer's paths; empty after a cancel.
    QStringList selectedFiles() const { return m_selected; }

    QString uiKind() const override { return QStringLiteral("picker"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;

public Q_SLOTS:
    void open();
    void close();

Q_SIGNALS:
    void fileSelected(const QStringList& selectedFiles);
    void canceled();
    void pickerClosed();

private:
    void finish(const QStringList& paths, bool cancelled);

    FileType::Types m_types = FileType::Other;
    FileType::Type m_defaultType = FileType::Other;
    QStringList m_filter, m_directories, m_defaultSaveFileNames, m_selected;
    FilePickerMode::Type m_mode = FilePickerMode::Picker;
    QString m_title;
    std::unique_ptr<corvid::platform::UiSession> m_session;
};

}  // namespace bb::cascades::pickers
