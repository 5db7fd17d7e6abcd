/*
 * Implements a list dialog whose item texts, enabled flags and preselected indices are built by
 * appendItem. show copies the preselection into the current selection, opens the UI session,
 * traces the description and attaches a list window when a desktop is available. An answer comes
 * from that window or from answerUi, which checks the indices against the list. finish stores the
 * result and selection, then has the session emit both forms of finished.
 */
#include <bb/system/SystemListDialog.h>

#include "corvid/platform/trace.h"
#include "desktop_ui.h"
#include "ui_session.h"

#include <QJsonArray>
#include <QPointer>

namespace bb::system {

SystemListDialog::SystemListDialog(QObject* parent)
    : SystemListDialog(QStringLiteral("OK"), QStringLiteral("Cancel"), parent) {}

SystemListDialog::SystemListDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent)
    : SystemUiObject(parent),
      m_confirm(new SystemUiButton(confirmLabel, this)),
      m_cancel(new SystemUiButton(cancelLabel, this)) {}

void SystemListDialog::appendItem(const QString& text, bool enabled, bool selected) {
    // The index is taken before the append, so it is the new item's position: the third item added
    // is recorded as 2.
    if (selected) m_preselected.append(m_items.size());
    m_items.append(text);
    m_enabled.append(enabled);
}

void SystemListDialog::appendItems(const QStringList& texts) {
    // Each text is added through appendItem with its default enabled and selected flags.
    for (const QString& t : texts) appendItem(t);
}

void SystemListDialog::clearList() {
    // The three lists are cleared together so item indices stay aligned across them.
    m_items.clear();
    m_enabled.clear();
    m_preselected.clear();
}

QJsonObject SystemListDialog::uiDescription() const {
    return {{"title", m_title},
            {"body", body()},
            {"items", QJsonArray::fromStringList(m_items)},
            {"multiple", multiple()},
            {"dismiss_on_selection", m_dismissAutomatically}};
}

void SystemListDialog::show() {
    m_result = SystemUiResult::None;
    // The selection starts as the preselection, so it holds those indices until an answer arrives.
    m_selected = m_preselected;
    session().open(this, this);
    QJsonObject line = uiDescription();
    line.insert(QStringLiteral("event"), QStringLiteral("show"));
    corvid::platform::trace(QStringLiteral("list_dialog"), line);
    if (corvid::platform::desktopUiAvailable()) {
        session().setWindow(corvid::platform::showDesktopList(m_title, body(), m_items, multiple(),
                                                              [this](SystemUiResult::Type r, QList<int> picked) {
                                                                  if (session().isOpen()) finish(r, picked);
                                                              }));
    }
}

void SystemListDialog::cancel() {
    if (session().isOpen())
        corvid::platform::trace(QStringLiteral("list_dialog"), {{"event", "cancel"}, {"title", m_title}});
    session().cancel(this);
}

QString SystemListDialog::answerUi(const QJsonObject& answer) {
    QList<int> picked;
    const QJsonValue index = answer.value(QStringLiteral("index"));
    // "index" and "indices" may both be given and are combined: {"index": 1, "indices": [3]} gives
    // [1, 3]; a non-number reads as -1 and is refused.
    if (!index.isUndefined()) picked.append(index.toInt(-1));
    for (const QJsonValue v : answer.value(QStringLiteral("indices")).toArray()) picked.append(v.toInt(-1));
    for (int i : picked) {
        if (i < 0 || i >= m_items.size())
            return QStringLiteral("index %1 is outside the list of %2 items").arg(i).arg(m_items.size());
        // Every index is checked before anything is stored, so a refused answer leaves the dialog
        // open and unchanged.
        if (!m_enabled.at(i)) return QStringLiteral("item %1 is disabled").arg(i);
    }
    // Repeated indices count separately, so [2, 2] is refused by a single-choice list.
    if (picked.size() > 1 && !multiple()) return QStringLiteral("the list takes a single choice");
    bool ok = false;
    const auto fallback =
        picked.isEmpty() ? SystemUiResult::CancelButtonSelection : SystemUiResult::ConfirmButtonSelection;
    const auto result = corvid::platform::parseUiResult(answer.value(QStringLiteral("result")), fallback, &ok);
    if (!ok) return QStringLiteral("unknown result for a list dialog");
    finish(result, picked);
    return QString();
}

void SystemListDialog::finish(SystemUiResult::Type result, const QList<int>& picked) {
    m_result = result;
    // A cancel always clears the selection, whatever indices came with it.
    m_selected = result == SystemUiResult::CancelButtonSelection ? QList<int>() : picked;
    QJsonArray indices;
    for (int i : m_selected) indices.append(i);
    corvid::platform::trace(QStringLiteral("list_dialog"),
                            {{"event", "answer"}, {"title", m_title}, {"result", int(result)}, {"indices", indices}});
    session().finishLater(this, [this, result]() {
        // A slot of the first signal may delete the dialog outright.
        QPointer<SystemListDialog> alive(this);
        Q_EMIT finished(result);
        // The int overload of finished is emitted second, only if the dialog survived the first.
        if (alive) Q_EMIT finished(int(result));
    });
}

}  // namespace bb::system
