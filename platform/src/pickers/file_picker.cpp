/*
 * Implements the Cascades FilePicker on top of a UiSession, with no native dialog: open()
 * registers the probe commands, clears the last selection, opens the session and traces the
 * picker's description. answerUi() takes a JSON answer, checks it against the picker's mode and
 * either returns an error text or calls finish(). finish() stores the selection at once, traces it
 * and hands the signals to the session to send later. The destructor unregisters the picker so it
 * is not kept among the open UIs.
 */
#include <bb/cascades/pickers/FilePicker.h>

#include "../system/ui_session.h"
#include "corvid/platform/paths.h"
#include "corvid/platform/trace.h"

#include <QJsonArray>
#include <QPointer>

namespace bb::cascades::pickers {

namespace {

// Lists become JSON arrays of strings, in the same order.
QJsonArray toArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

// Folders as the product names them and where they land on this machine.
QJsonArray mappedFolders(const QStringList& dirs) {
    QJsonArray out;
    // One entry per folder, in order, so mappedDirectories lines up index by index with
    // directories.
    for (const QString& d : dirs) out.append(corvid::platform::devicePath(d));
    return out;
}

}  // namespace

FilePicker::FilePicker(QObject* parent) : QObject(parent), m_session(std::make_unique<corvid::platform::UiSession>()) {}

FilePicker::FilePicker(FileType::Types types, FileType::Type defaultType, const QStringList& filter,
                       const QStringList& directories, const QStringList& defaultSaveFileNames, QObject* parent)
    : QObject(parent),
      m_types(types),
      m_defaultType(defaultType),
      m_filter(filter),
      m_directories(directories),
      m_defaultSaveFileNames(defaultSaveFileNames),
      m_session(std::make_unique<corvid::platform::UiSession>()) {}

// Unregistering here keeps the list of open UIs from pointing at a destroyed picker.
FilePicker::~FilePicker() { corvid::platform::unregisterOpenUi(this); }

bool FilePicker::isOpen() const { return m_session->isOpen(); }

// The enum fields are written as ints, and both the folder names and where they map on this
// machine are included.
QJsonObject FilePicker::uiDescription() const {
    return {{"title", m_title},
            {"mode", int(m_mode)},
            {"types", int(m_types)},
            {"defaultType", int(m_defaultType)},
            {"filter", toArray(m_filter)},
            {"directories", toArray(m_directories)},
            {"mappedDirectories", mappedFolders(m_directories)},
            {"defaultSaveFileNames", toArray(m_defaultSaveFileNames)}};
}

void FilePicker::open() {
    corvid::platform::registerSystemProbeCommands();
    // Cleared on every open so a selection from an earlier run does not remain visible while the
    // picker is open again.
    m_selected.clear();
    m_session->open(this, this);
    QJsonObject fields = uiDescription();
    fields.insert(QStringLiteral("event"), QStringLiteral("open"));
    corvid::platform::trace(QStringLiteral("picker"), fields);
}

void FilePicker::close() {
    // Closing a picker that is not open does nothing; closing an open one counts as a cancel.
    if (m_session->isOpen()) finish(QStringList(), true);
}

QString FilePicker::answerUi(const QJsonObject& answer) {
    // An empty returned string means the answer was accepted; any other string is the error and
    // leaves the picker open.
    if (!m_session->isOpen()) return QStringLiteral("the picker is not open");
    const QJsonValue result = answer.value(QStringLiteral("result"));
    const QJsonValue pathsValue = answer.value(QStringLiteral("paths"));
    // Three forms cancel: result "cancel", no "paths" key, or "paths" given as the string
    // "cancel".
    if (result.toString() == QLatin1String("cancel") || pathsValue.isUndefined() ||
        pathsValue.toString() == QLatin1String("cancel")) {
        finish(QStringList(), true);
        return QString();
    }
    // For example "paths": "a.txt", a single string rather than a list, is rejected and the picker
    // stays open.
    if (!pathsValue.isArray()) return QStringLiteral("\"paths\" must be a list of paths");
    QStringList paths;
    for (const QJsonValue& v : pathsValue.toArray()) {
        // One bad entry rejects the whole answer before anything is finished, so no partial
        // selection is ever stored.
        if (!v.isString() || v.toString().isEmpty()) return QStringLiteral("every path must be a non-empty string");
        paths.append(v.toString());
    }
    // An empty list counts as a cancel rather than as an empty selection.
    if (paths.isEmpty()) {
        finish(QStringList(), true);
        return QString();
    }
    // In any mode other than PickerMultiple, two or more paths are refused with the picker still
    // open; a single path is always allowed.
    if (paths.size() > 1 && m_mode != FilePickerMode::PickerMultiple)
        return QStringLiteral("this picker takes one path");
    finish(paths, false);
    return QString();
}

// m_selected changes at once, while the signals come later through the session.
void FilePicker::finish(const QStringList& paths, bool cancelled) {
    m_selected = paths;
    corvid::platform::trace(
        QStringLiteral("picker"),
        {{"event", cancelled ? "cancel" : "select"}, {"title", m_title}, {"paths", toArray(paths)}});
    // The lambda captures paths and cancelled by value, so it does not depend on the caller's list
    // when it runs.
    m_session->finishLater(this, [this, paths, cancelled]() {
        // A receiver may delete the picker; pickerClosed() then stays unsent.
        QPointer<FilePicker> alive(this);
        if (cancelled)
            Q_EMIT canceled();
        else
            Q_EMIT fileSelected(paths);
        if (alive) Q_EMIT pickerClosed();
    });
}

}  // namespace bb::cascades::pickers
