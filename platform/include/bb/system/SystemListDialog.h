#pragma once
// A dialog that offers a list of items. A single-choice list that dismisses
// itself closes as soon as an item is picked (result ConfirmButtonSelection);
// otherwise the confirm button closes it. selectedIndices() holds the picked
// rows, and is empty after a cancel. Both finished signals fire, once each,
// on the event loop; a programmatic cancel() emits neither.

#include <bb/system/SystemUiButton.h>
#include <bb/system/SystemUiResult.h>
#include <corvid/platform/system_ui_object.h>

#include <QList>
#include <QStringList>

namespace bb::system {

class ListSelectionMode {
    Q_GADGET
public:
    enum Type { Default = 0, Single = 1, Multiple = 2 };
    Q_ENUM(Type)
};

class ListSelectionIndicator {
    Q_GADGET
public:
    enum Type { Default = 0, Highlight = 1 };
    Q_ENUM(Type)
};

class SystemListDialog : public corvid::platform::SystemUiObject {
    Q_OBJECT
public:
    explicit SystemListDialog(QObject* parent = nullptr);
    SystemListDialog(const QString& confirmLabel, const QString& cancelLabel, QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    void appendItem(const QString& text, bool enabled = true, bool selected = false);
    void appendItems(const QStringList& texts);
    void clearList();
    QStringList items() const { return m_items; }
    bool dismissAutomatically() const { return m_dismissAutomatically; }
    void setDismissAutomatically(bool on) { m_dismissAutomatically = on; }
    ListSelectionMode::Type selectionMode() const { return m_selectionMode; }
    void setSelectionMode(ListSelectionMode::Type mode) { m_selectionMode = mode; }
    ListSelectionIndicator::Type selectionIndicator() const { return m_indicator; }
    void setSelectionIndicator(ListSelectionIndicator::Type indicator) { m_indicator = indicator; }
    SystemUiButton* confirmButton() const { return m_confirm; }
    SystemUiButton* cancelButton() const { return m_cancel; }
    QList<int> selectedIndices() const { return m_selected; }
    SystemUiResult::Type result() const { return m_result; }

    QString uiKind() const override { return QStringLiteral("list_dialog"); }
    QJsonObject uiDescription() const override;
    QString answerUi(const QJsonObject& answer) override;
    void show() override;
    void cancel() override;

Q_SIGNALS:
    void finished(bb::system::SystemUiResult::Type value);
    void finished(int value);

private:
    bool multiple() const { return m_selectionMode == ListSelectionMode::Multiple; }
    void finish(SystemUiResult::Type result, const QList<int>& picked);

    QString m_title;
    QStringList m_items;
    QList<bool> m_enabled;
    QList<int> m_preselected;
    bool m_dismissAutomatically = false;
    ListSelectionMode::Type m_selectionMode = ListSelectionMode::Default;
    ListSelectionIndicator::Type m_indicator = ListSelectionIndicator::Default;
    SystemUiButton* m_confirm;
    SystemUiButton* m_cancel;
    QList<int> m_selected;
    SystemUiResult::Type m_result = SystemUiResult::None;
};

}  // namespace bb::system
