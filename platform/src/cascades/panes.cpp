/*
 * Lays out panes that fill a window. A Page stretches one content control over its whole area, and
 * a TabbedPane shows its active pane under a slide-in sidebar of tab entries and a dimming shade.
 * A pane starts with no widget parent and is deleted with its QObject owner unless a widget has
 * taken it by then. Tabs are QObject children of their TabbedPane, and any change, addition,
 * removal or destruction of a tab rebuilds the sidebar rows from scratch. Setters call
 * layout::invalidate instead of placing widgets, and layoutPane later applies the frames from the
 * current state.
 */
#include "bb/cascades/container.h"
#include "bb/cascades/gestures.h"
#include "bb/cascades/imageview.h"
#include "bb/cascades/label.h"
#include "bb/cascades/pane.h"
#include "bb/cascades/tabbedpane.h"
#include "bb/cascades/themesupport.h"
#include "layout_scheduler.h"

#include <algorithm>
#include <cmath>

namespace bb::cascades {

AbstractPane::AbstractPane(QWidget* parent) : QWidget(parent) {}

void AbstractPane::ownUntilShown(QObject* owner) {
    // A pane is a widget and cannot be a QObject child of a non-widget; it goes
    // with its owner unless it has been placed in a window by then.
    if (!owner) return;
    // The connection belongs to this pane, so it ends if the pane dies first. When the owner dies,
    // a pane that has a widget parent by then is left to that widget.
    connect(owner, &QObject::destroyed, this, [this] {
        if (!parentWidget()) delete this;
    });
}

void AbstractPane::attachTo(QWidget* parent) {
    QWidget::setParent(parent);
    // QWidget::setParent hides the widget, so an attached pane is shown again. Detaching with null
    // leaves it hidden.
    if (parent) QWidget::setVisible(true);
    layout::invalidate();
}

Page::Page(QObject* parent) : AbstractPane(nullptr) { ownUntilShown(parent); }

Page::~Page() = default;

void Page::setContent(Control* content) {
    if (content == m_content) return;
    // The page owns its content, so the previous control is deleted even when the new one is null.
    // The early return above keeps a repeated set from deleting the control it keeps.
    delete m_content;
    m_content = content;
    if (content) content->attachTo(this);
    layout::invalidate();
}

void Page::layoutPane() {
    if (m_content) m_content->applyFrame(QRectF(rect()));
}

Tab::Tab(QObject* parent) : QObject(parent) {}

void Tab::setTitle(const QString& title) {
    m_title = title;
    emit titleChanged(title);
    emit changed();
}

void Tab::setImageSource(const QUrl& source) {
    m_imageSource = source;
    // Setting a source replaces the image, but setImage leaves the stored source as it was.
    m_image = Image(source);
    emit changed();
}

void Tab::setImage(const Image& image) {
    m_image = image;
    emit changed();
}

// No signal is emitted: the sidebar rows show only the title and image, so the content needs no
// rebuild.
void Tab::setContent(AbstractPane* pane) { m_content = pane; }

TabbedPane::TabbedPane(QObject* parent) : AbstractPane(nullptr) {
    ownUntilShown(parent);
    // The shade first, so the menu lies over it.
    m_shade = new Container;
    m_shade->setObjectName(QStringLiteral("sidebar_shade"));
    // Half-transparent black, dimming the active pane while the menu is open.
    m_shade->setBackground(Color::fromARGB(0x80000000));
    m_shade->attachTo(this);
    m_shade->setVisible(false);
    m_sidebar = new Container;
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->attachTo(this);
    m_sidebar->setVisible(false);
    // Taps that reach the menu's own background or the shade were outside every entry: each
    // entry answers its own taps.
    for (Container* outside : {m_shade, m_sidebar}) {
        auto* tap = new TapHandler(outside);
        outside->addGestureHandler(tap);
        connect(tap, &TapHandler::tapped, this, [this] { setSidebarState(SidebarState::Hidden); });
        // Touches on either the shade or the menu feed the same swipe tracking.
        connect(outside, &Control::touch, this, &TabbedPane::trackSwipe);
    }
}

void TabbedPane::trackSwipe(TouchEvent* event) {
    // setSidebarState clears m_swipeTracked, so a press begun before a state change cannot
    // complete a swipe after it.
    if (!event || m_sidebarState == SidebarState::Hidden) return;
    // A touch may reach the menu more than once (as its target, and on its way up from an
    // entry); the first release decides.
    if (event->isDown()) {
        m_swipeStart = QPointF(event->windowX(), event->windowY());
        m_swipeTracked = true;
    } else if (event->isCancel()) {
        m_swipeTracked = false;
    } else if (event->isUp() && m_swipeTracked) {
        m_swipeTracked = false;
        const qreal dx = event->windowX() - m_swipeStart.x();
        const qreal dy = event->windowY() - m_swipeStart.y();
        // Closes only on a leftward drag of at least SwipeBackDistance that is more horizontal
        // than vertical: dx = -120 and dy = 40 qualifies when SwipeBackDistance is at most 120.
        if (dx <= -SwipeBackDistance && -dx > std::abs(dy)) setSidebarState(SidebarState::Hidden);
    }
}

void TabbedPane::setSidebarScale(qreal scale) {
    // For example, 5 becomes 4.0 and 0.1 becomes 0.2. A clamped value equal to the current one
    // skips the rebuild.
    scale = std::clamp<qreal>(scale, 0.2, 4.0);
    if (scale == m_scale) return;
    m_scale = scale;
    // The scale sets every row's padding, icon size and font size, so the rows are recreated
    // rather than adjusted.
    rebuildSidebar();
}

void TabbedPane::setSidebarTopInset(qreal inset) {
    // A negative inset counts as 0, and layoutPane caps an inset taller than the pane at its
    // height.
    inset = std::max<qreal>(0, inset);
    if (inset == m_topInset) return;
    m_topInset = inset;
    layout::invalidate();
}

TabbedPane::~TabbedPane() {
    // The tabs are children deleted after this body: their destroyed() must not redraw a
    // sidebar that is going away with the pane.
    for (Tab* tab : m_tabs) disconnect(tab, nullptr, this, nullptr);
    m_tabs.clear();
}

void TabbedPane::add(Tab* tab) {
    // Null and duplicate tabs are ignored. Taking the tab as a child makes the pane delete it.
    if (!tab || m_tabs.contains(tab)) return;
    tab->setParent(this);
    m_tabs.append(tab);
    connect(tab, &Tab::changed, this, &TabbedPane::rebuildSidebar);
    connect(tab, &QObject::destroyed, this, [this](QObject* o) {
        // The pointer is only compared here; by the time destroyed() fires, the Tab part is
        // already gone.
        m_tabs.removeAll(static_cast<Tab*>(o));
        rebuildSidebar();
    });
    // The first tab added becomes active without emitting activeTabChanged.
    if (!m_activeTab) m_activeTab = tab;
    rebuildSidebar();
}

void TabbedPane::remove(Tab* tab) {
    if (!m_tabs.removeAll(tab)) return;
    disconnect(tab, nullptr, this, nullptr);
    tab->setParent(nullptr);
    rebuildSidebar();
}

void TabbedPane::setActiveTab(Tab* tab) {
    // A tab not in the list is refused, while null is accepted and clears the active tab.
    if (tab == m_activeTab || (tab && !m_tabs.contains(tab))) return;
    m_activeTab = tab;
    emit activeTabChanged(tab);
}

void TabbedPane::setActivePane(AbstractPane* pane) {
    if (pane == m_activePane) return;
    // The old pane is only hidden and stays a child widget of this pane.
    if (m_activePane) m_activePane->hide();
    m_activePane = pane;
    if (pane) {
        pane->attachTo(this);
        // A newly attached child stacks above its siblings, so the shade and then the menu are
        // raised back over it.
        m_shade->raise();
        m_sidebar->raise();
    }
    layout::invalidate();
    emit activePaneChanged(pane);
}

void TabbedPane::setSidebarState(SidebarState::Type state) {
    if (state == m_sidebarState) return;
    m_sidebarState = state;
    m_swipeTracked = false;
    m_shade->setVisible(state != SidebarState::Hidden);
    m_shade->raise();
    m_sidebar->setVisible(state != SidebarState::Hidden);
    m_sidebar->raise();
    layout::invalidate();
    emit sidebarStateChanged(state);
}

void TabbedPane::rebuildSidebar() {
    // Old rows are deleted along with their tap handlers.
    m_sidebar->removeAll();
    const qreal k = m_scale;
    // Sizes follow m_scale rounded to whole pixels: at scale 1.5, the padding of 28 becomes 42 and
    // the icon side of 88 becomes 132.
    m_sidebar->setTopPadding(std::round(28 * k));
    // Opaque: the screen under the open menu must not read through its entries.
    m_sidebar->setBackground(currentVisualStyle() == VisualStyle::Dark ? Color::fromARGB(0xFF202020)
                                                                       : Color::fromARGB(0xFFF0F0F0));
    for (int i = 0; i < m_tabs.size(); ++i) {
        Tab* tab = m_tabs[i];
        auto* row = new Container;
        row->setObjectName(QStringLiteral("sidebar_tab_%1").arg(i));
        auto* rowLayout = new StackLayout;
        rowLayout->setOrientation(LayoutOrientation::LeftToRight);
        row->setLayout(rowLayout);
        row->setHorizontalAlignment(HorizontalAlignment::Fill);
        row->setLeftPadding(std::round(28 * k));
        row->setTopPadding(std::round(14 * k));
        row->setBottomPadding(std::round(14 * k));
        auto* icon = new ImageView(row);
        icon->setObjectName(QStringLiteral("sidebar_tab_%1_image").arg(i));
        const qreal side = std::round(88 * k);
        icon->setPreferredSize(side, side);
        icon->setMinWidth(side);
        icon->setMinHeight(side);
        icon->setImage(tab->image());
        auto* title = new Label(row);
        title->setObjectName(QStringLiteral("sidebar_tab_%1_title").arg(i));
        title->setText(tab->title());
        title->setMultiline(true);  // a title may hold a second line (the account's details)
        title->textStyle()->setFontSize(FontSize::PercentageValue);
        title->textStyle()->setFontSizeValue(float(120 * k));
        title->setLeftMargin(std::round(28 * k));
        title->setVerticalAlignment(VerticalAlignment::Center);
        auto* tapHandler = new TapHandler(row);
        row->addGestureHandler(tapHandler);
        // The QPointer makes a tap on a row whose tab was deleted before the next rebuild do
        // nothing.
        connect(tapHandler, &TapHandler::tapped, this, [this, tab = QPointer<Tab>(tab)] {
            if (!tab) return;
            setActiveTab(tab);
            emit tab->triggered();
        });
        m_sidebar->add(row);
    }
}

void TabbedPane::layoutPane() {
    if (m_activePane) {
        // Geometry is set only when it differs, so repeated passes send no resize events.
        if (m_activePane->geometry() != rect()) m_activePane->setGeometry(rect());
        m_activePane->layoutPane();
    }
    if (!m_sidebar->isVisible()) return;
    // With height 800 and inset 100, the rectangle spans y 100 to 800. An inset of 1000 is cut to
    // 800, which leaves an empty rectangle.
    const QRectF below = QRectF(rect()).adjusted(0, std::min<qreal>(m_topInset, height()), 0, 0);
    m_shade->applyFrame(below);
    // The menu takes a rounded share of the width: a width of 601 with a share of 0.5 gives 301.
    m_sidebar->applyFrame(
        QRectF(below.topLeft(), QSizeF(std::round(below.width() * SidebarWidthShare), below.height())));
}

}  // namespace bb::cascades
