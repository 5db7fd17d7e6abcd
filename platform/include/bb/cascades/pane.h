#pragma once
// Panes fill the application window: a Page shows one content control over its
// whole area; a TabbedPane (tabbedpane.h) shows its active pane and a side menu.

#include <QPointer>
#include <QWidget>

#include "control.h"
#include "enums.h"

namespace bb::cascades {

class AbstractPane : public QWidget {
    Q_OBJECT
public:
    explicit AbstractPane(QWidget* parent = nullptr);
    // Lays out whatever the pane shows inside its current geometry.
    virtual void layoutPane() = 0;
    void attachTo(QWidget* parent);  // reparent and show, see VisualNode::attachTo

protected:
    void ownUntilShown(QObject* owner);
};

class Page : public AbstractPane {
    Q_OBJECT
public:
    explicit Page(QObject* parent = nullptr);
    ~Page() override;

    // The page owns its content; a new content replaces (and deletes) the old one.
    void setContent(Control* content);
    Control* content() const { return m_content; }

    void setActionBarVisibility(ChromeVisibility::Type v) { m_actionBar = v; }
    ChromeVisibility::Type actionBarVisibility() const { return m_actionBar; }

    void layoutPane() override;

private:
    QPointer<Control> m_content;
    ChromeVisibility::Type m_actionBar = ChromeVisibility::Default;
};

}  // namespace bb::cascades
