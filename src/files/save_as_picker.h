#pragma once
// "Save as": a copy of a message's file where the user chooses. The picker proposes a safe
// name (the file's, else "file_<id>" with the extension known); the copy is made at once when
// the file is here, else on its arrival ("Downloading…"). A copy never replaces a file: a
// taken name gets a clash name. One picker at a time.
#include "ui_kit/part_context.h"

#include <bb/cascades/pickers/FilePicker.h>

#include <QObject>
#include <QPointer>
#include <QVariantMap>

class FileTaps;

class SaveAsPicker : public QObject {
    Q_OBJECT
public:
    // The taps find the local file and announce the copy.
    SaveAsPicker(PartContext &context, FileTaps &taps, QObject *parent = nullptr);

    // Opens the picker for the file of a message row ("Nothing to save" for a row without one);
    // nothing happens while a picker is open.
    void start(const QVariantMap &row);
    bb::cascades::pickers::FilePicker *picker() const { return m_picker; }

public slots:
    void onFileSelected(const QStringList &selected);
    void cleanup();

private:
    PartContext &m_context;
    FileTaps &m_taps;
    QPointer<bb::cascades::pickers::FilePicker> m_picker;
};
