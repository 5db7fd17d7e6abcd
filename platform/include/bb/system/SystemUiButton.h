#pragma once
#include <QObject>
#include <QString>

namespace bb::system {

// A button of a toast, dialog or prompt; owned by it.
class SystemUiButton : public QObject {
    Q_OBJECT
public:
    explicit SystemUiButton(const QString& label = QString(), QObject* parent = nullptr);
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    void resetLabel() { setLabel(QString()); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

Q_SIGNALS:
    void labelChanged(const QString& label);

private:
    QString m_label;
    bool m_enabled = true;
};

}  // namespace bb::system
