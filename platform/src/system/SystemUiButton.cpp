/*
 * Holds a button label for a QObject parent and emits labelChanged only when setLabel actually
 * changes the text.
 */
#include <bb/system/SystemUiButton.h>

namespace bb::system {

SystemUiButton::SystemUiButton(const QString& label, QObject* parent) : QObject(parent), m_label(label) {}

void SystemUiButton::setLabel(const QString& label) {
    if (label == m_label) return;
    m_label = label;
    Q_EMIT labelChanged(m_label);
}

}  // namespace bb::system
