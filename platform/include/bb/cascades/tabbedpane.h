#pragma once
// A pane with a side menu of tabs. The active pane fills the window; when the
// side menu is shown it lies over the window's left part below the top inset, listing
// every tab (picture and title), and a shade dims the rest below the inset. Tapping a tab
// there emits the tab's triggered() and makes it the active tab. A tap outside the
// entries (on the menu's empty part or on the shade) or a swipe back towards the left
// edge hides the menu; the bar above the inset stays reachable, so the button that opened
// the menu can close it.

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUrl>

#include "image.h"
#include "pane.h"

namespace bb::cascades {

class Container;
class TouchEvent;

class Tab : public QObject {
    Q_OBJECT
public:
    explicit Tab(QObject* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setDescription(const QString& d) { m_description = d; }
    QString description() const { return m_description; }
    void setImageSource(const QUrl& source);
    QUrl imageSource() const { return m_imageSource; }
    void setImage(const Image& image);
    Image image() const { return m_image; }
    void setContent(AbstractPane* pane);
    AbstractPane* content() const { return m_content; }
    void setEnabled(bool e) {
        m_enabled = e;
        emit changed();
    }
    bool isEnabled() const { return m_enabled; }

signals:
    void triggered();
    void titleChanged(const QString& title);
    void changed();

private:
    QString m_title, m_description;
    QUrl m_imageSource;
    Image m_image;
    QPointer<AbstractPane> m_content;
    bool m_enabled = true;
};

class TabbedPane : public AbstractPane {
    Q_OBJECT
public:
    explicit TabbedPane(QObject* parent = nullptr);
    ~TabbedPane() override;

    void add(Tab* tab);  // owned by the pane
    void remove(Tab* tab);
    int count() const { return m_tabs.size(); }
    Tab* at(int index) const { return m_tabs.value(index); }
    void setActiveTab(Tab* tab);
    Tab* activeTab() const { return m_activeTab; }

    // The pane shown over the whole window; owned by the tabbed pane.
    void setActivePane(AbstractPane* pane);
    AbstractPane* activePane() const { return m_activePane; }

    void setSidebarState(SidebarState::Type state);
    // How far below the window's top the menu and its shade begin (the height of the bar
    // holding the menu button); 0 covers the whole window.
    void setSidebarTopInset(qreal inset);
    qreal sidebarTopInset() const { return m_topInset; }
    // The interface scale the menu's entries are drawn at: their picture (88 pixels at 1),
    // paddings and title text (120 % at 1) follow it, as the rest of a scaled interface does.
    void setSidebarScale(qreal scale);
    qreal sidebarScale() const { return m_scale; }
    SidebarState::Type sidebarState() const { return m_sidebarState; }
    bool isSidebarVisible() const { return m_sidebarState != SidebarState::Hidden; }
    void setShowTabsOnActionBar(bool) {}

    void layoutPane() override;

signals:
    void sidebarStateChanged(bb::cascades::SidebarState::Type state);
    void activeTabChanged(bb::cascades::Tab* tab);
    void activePaneChanged(bb::cascades::AbstractPane* pane);

public:
    // The share of the window's width the open menu takes.
    static constexpr qreal SidebarWidthShare = 0.8;
    // A release at least this far left of its press, more across than down, is a swipe back.
    static constexpr qreal SwipeBackDistance = 60.0;
    // The scale of a menu no program has scaled: the entries of a 768-pixel-wide screen.
    static constexpr qreal DefaultSidebarScale = 0.83;

private:
    void rebuildSidebar();
    void trackSwipe(bb::cascades::TouchEvent* event);
    QList<Tab*> m_tabs;
    QPointer<Tab> m_activeTab;
    QPointer<AbstractPane> m_activePane;
    SidebarState::Type m_sidebarState = SidebarState::Hidden;
    Container* m_sidebar = nullptr;
    Container* m_shade = nullptr;
    qreal m_topInset = 0;
    qreal m_scale = DefaultSidebarScale;
    QPointF m_swipeStart;
    bool m_swipeTracked = false;
};

}  // namespace bb::cascades
