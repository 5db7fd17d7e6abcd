// The chat information screen's construction; sizes follow info_screen_metrics(), colours
// info_palette() at construction and again in applyLook().
#include "chat_info/chat_info_screen.h"

#include "chat_info/chat_info_view.h"

#include "ui_kit/layout_helpers.h"
#include "ui_kit/look.h"
#include "ui_kit/message_list_values.h"

#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/layouts.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/scrollview.h>

#include <QDir>
#include <QUrl>

using namespace bb::cascades;

namespace {
// These two arrays run in parallel by tab position. Each kind string is what showTab compares
// against and what the tab's tap handler carries. Position 0 is Info, so the shared panes go to
// tabs[1..4].
const char *const kTabKinds[] = {"info", "photo", "video", "file", "link"};
const char *const kTabLabels[] = {"Info", "Photos", "Videos", "Files", "Links"};

// A pane fills its parent and uses a dock layout, so its children overlap in one area. In a shared
// pane this places the list and its empty label on top of each other. All five panes are stacked
// in content the same way, and showTab keeps only one visible.
Container *pane(Container *parent, const QString &name) {
    auto *p = new Container(parent);
    p->setObjectName(name);
    p->setLayout(new DockLayout());
    p->setHorizontalAlignment(HorizontalAlignment::Fill);
    p->setVerticalAlignment(VerticalAlignment::Fill);
    return p;
}
}  // namespace

// The order of construction matters. buildTabBar parents its bar to chatInfoScreen, so the
// top-to-bottom column reads header, tab bar, content. buildInfoPane and buildSharedPanes need
// content to exist first. applyLook must run last because it uses every control built before it.
ChatInfoScreen::ChatInfoScreen(const Look &look, const QString &appDir_) : appDir(appDir_) {
    chatInfoScreen = new Container();
    chatInfoScreen->setObjectName(QStringLiteral("chat_info_screen"));
    chatInfoScreen->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    header = make_info_header(look, QStringLiteral("chat_info"), QStringLiteral("Info"));
    chatInfoScreen->add(header.bar);
    buildTabBar(look);
    content = new Container(chatInfoScreen);
    content->setObjectName(QStringLiteral("chat_info_content"));
    content->setLayout(new DockLayout());
    content->setHorizontalAlignment(HorizontalAlignment::Fill);
    content->setVerticalAlignment(VerticalAlignment::Fill);
    // Content is the only child of the column with a quota, so it takes the height the header and
    // the tab bar leave.
    set_quota(content, 1);
    buildInfoPane(look);
    buildSharedPanes(look);
    chatInfoScreen->setVisible(false);
    // Starting with "info" makes showTab show only the Info pane and its underline. This matches
    // the underline set on tab 0 in buildTabBar.
    applyLook(look, QStringLiteral("info"));
}

// The tab bar is one row of five cells, each a label over an underline, with a divider one unit
// high below the row.
void ChatInfoScreen::buildTabBar(const Look &look) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    tabBar = new Container(chatInfoScreen);
    tabBar->setObjectName(QStringLiteral("chat_info_tab_bar"));
    tabBar->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    tabBar->setHorizontalAlignment(HorizontalAlignment::Fill);
    auto *row = new Container(tabBar);
    row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    row->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(row, m.TB);
    // Five is the size of tabs, kTabKinds and kTabLabels alike.
    for (int i = 0; i < 5; ++i) {
        Tab &t = tabs[size_t(i)];
        t.kind = QString::fromLatin1(kTabKinds[i]);
        t.cell = new Container(row);
        t.cell->setObjectName(QStringLiteral("chat_info_tab_") + t.kind);
        t.cell->setLayout(stack_layout(LayoutOrientation::TopToBottom));
        t.cell->setHorizontalAlignment(HorizontalAlignment::Fill);
        t.cell->setVerticalAlignment(VerticalAlignment::Fill);
        // Equal quotas split the row's width evenly between the five cells.
        set_quota(t.cell, 1);
        t.tap = new TapHandler(t.cell);
        // The tab's kind is stored on the handler, so whatever receives the tap can tell the five
        // tabs apart without a handler per slot.
        t.tap->setProperty("chat_info_tab_kind", t.kind);
        t.cell->addGestureHandler(t.tap);
        t.label = info_label(t.cell, QString::fromLatin1(kTabLabels[i]), 85 * m.f, true);
        t.label->textStyle()->setTextAlign(TextAlign::Center);
        t.label->setHorizontalAlignment(HorizontalAlignment::Fill);
        t.label->setVerticalAlignment(VerticalAlignment::Center);
        set_quota(t.label, 1);
        t.underline = new Container(t.cell);
        t.underline->setHorizontalAlignment(HorizontalAlignment::Fill);
        set_fixed_height(t.underline, m.U);
        // Only the Info tab starts underlined, the same tab the constructor selects.
        t.underline->setVisible(i == 0);
    }
    tabDivider = new Container(tabBar);
    tabDivider->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(tabDivider, 1);
}

// A detail row puts a caption over a value in a column, with one tap handler covering the whole
// row. The name becomes a prefix: "chat_info_link" gives "chat_info_link_caption" and
// "chat_info_link_value". The height is a minimum, not fixed, so a multiline value can grow the
// row.
ChatInfoScreen::DetailRow ChatInfoScreen::makeDetailRow(Container *parent, const QString &name, const QString &caption,
                                                        float minHeight, float topMargin, const Look &look) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    DetailRow d;
    d.row = new Container(parent);
    d.row->setObjectName(name);
    d.row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    d.row->setHorizontalAlignment(HorizontalAlignment::Fill);
    d.row->setMinHeight(minHeight);
    d.row->setLeftPadding(m.P);
    d.row->setRightPadding(m.P);
    d.row->setTopPadding(0.6f * m.P);
    d.row->setBottomPadding(0.6f * m.P);
    d.row->setTopMargin(topMargin);
    d.tap = new TapHandler(d.row);
    d.row->addGestureHandler(d.tap);
    auto *column = new Container(d.row);
    column->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    // A minimum width of 0 lets the column shrink below its text. This leaves room for a control
    // added to the row after it, as the notifications icon is.
    column->setMinWidth(0);
    column->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(column, 1);
    d.caption = info_label(column, caption, 95, true);
    d.caption->setObjectName(name + QStringLiteral("_caption"));
    d.value = info_label(column, QString(), 85);
    d.value->setObjectName(name + QStringLiteral("_value"));
    return d;
}

// An action row is a fixed-height row holding one label. Its colour is set later, in applyLook,
// per action.
ChatInfoScreen::ActionRow ChatInfoScreen::makeActionRow(Container *parent, const QString &name, const QString &text,
                                                        float topMargin, const Look &look) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    ActionRow a;
    a.row = new Container(parent);
    a.row->setObjectName(name);
    a.row->setLayout(stack_layout(LayoutOrientation::LeftToRight));
    a.row->setHorizontalAlignment(HorizontalAlignment::Fill);
    set_fixed_height(a.row, m.R);
    a.row->setLeftPadding(m.P);
    a.row->setRightPadding(m.P);
    a.row->setTopPadding(0.8f * m.P);
    a.row->setBottomPadding(0.8f * m.P);
    a.row->setTopMargin(topMargin);
    a.tap = new TapHandler(a.row);
    a.row->addGestureHandler(a.tap);
    a.label = info_label(a.row, text, 95, true);
    a.label->setVerticalAlignment(VerticalAlignment::Center);
    set_quota(a.label, 1);
    return a;
}

// The Info pane scrolls vertically. infoBody is handed to the scroll view as its content rather
// than parented to it. The rows that depend on the chat start hidden, and showView decides their
// visibility.
void ChatInfoScreen::buildInfoPane(const Look &look) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    Container *infoPane = pane(content, QStringLiteral("chat_info_pane_info"));
    tabs[0].pane = infoPane;
    infoScroll = new ScrollView(infoPane);
    infoScroll->setObjectName(QStringLiteral("chat_info_scroll"));
    infoScroll->setScrollMode(ScrollMode::Vertical);
    infoScroll->setHorizontalAlignment(HorizontalAlignment::Fill);
    infoScroll->setVerticalAlignment(VerticalAlignment::Fill);
    infoBody = new Container();
    infoBody->setObjectName(QStringLiteral("chat_info_body"));
    infoBody->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    infoBody->setHorizontalAlignment(HorizontalAlignment::Fill);
    infoBody->setLeftPadding(18);
    infoBody->setRightPadding(18);
    infoBody->setTopPadding(24);
    infoBody->setBottomPadding(24);
    infoScroll->setContent(infoBody);

    avatar = make_info_avatar(infoBody, m.A, QStringLiteral("chat_info"));
    titleLabel = info_label(infoBody, QString(), 140, true);
    titleLabel->setObjectName(QStringLiteral("chat_info_title"));
    titleLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    titleLabel->setTopMargin(18);
    subtitleLabel = info_label(infoBody, QString(), 95);
    subtitleLabel->setObjectName(QStringLiteral("chat_info_subtitle"));
    subtitleLabel->setHorizontalAlignment(HorizontalAlignment::Center);
    subtitleLabel->setTopMargin(6);
    // The about label is hidden until showView finds the about text non-empty.
    aboutLabel = info_label(infoBody, QString(), 90, false, true);
    aboutLabel->setObjectName(QStringLiteral("chat_info_about"));
    aboutLabel->textStyle()->setTextAlign(TextAlign::Left);
    aboutLabel->setHorizontalAlignment(HorizontalAlignment::Fill);
    aboutLabel->setTopMargin(18);
    aboutLabel->setVisible(false);

    auto *rows = new Container(infoBody);
    rows->setLayout(stack_layout(LayoutOrientation::TopToBottom));
    rows->setHorizontalAlignment(HorizontalAlignment::Fill);
    rows->setVerticalAlignment(VerticalAlignment::Top);
    rows->setTopMargin(24);
    membersRow =
        makeDetailRow(rows, QStringLiteral("chat_info_members"), QStringLiteral("Members"), 1.6f * m.R, 0, look);
    membersRow.row->setVisible(false);
    // The link row is taller and its value multiline because the view's link value is two lines:
    // the username, a newline, then the short link.
    linkRow = makeDetailRow(rows, QStringLiteral("chat_info_link"), QStringLiteral("Link"), 2 * m.R, 10, look);
    linkRow.value->setMultiline(true);
    linkRow.row->setVisible(false);
    notificationsRow = makeDetailRow(rows, QStringLiteral("chat_info_notifications"), QStringLiteral("Notifications"),
                                     1.6f * m.R, 10, look);
    // The icon is added to the row after the caption column, so it sits at the row's right. It
    // stays hidden until showView chooses between the muted and on images.
    notificationsIcon = new ImageView(notificationsRow.row);
    notificationsIcon->setObjectName(QStringLiteral("chat_info_notifications_icon"));
    notificationsIcon->setPreferredSize(m.N, m.N);
    notificationsIcon->setScalingMethod(ScalingMethod::None);
    notificationsIcon->setHorizontalAlignment(HorizontalAlignment::Right);
    notificationsIcon->setVerticalAlignment(VerticalAlignment::Center);
    notificationsIcon->setVisible(false);
    // Built as the screen's design has it; nothing fills it yet, so it stays hidden.
    idRow = makeDetailRow(rows, QStringLiteral("chat_info_id"), QStringLiteral("ID"), 1.6f * m.R, 10, look);
    idRow.row->setVisible(false);
    // All four buttons are rebuilt visible or hidden here, but showView sets each one again from
    // the view.
    clearHistoryRow =
        makeActionRow(rows, QStringLiteral("chat_info_clear_history"), QStringLiteral("Clear history"), 18, look);
    joinRow = makeActionRow(rows, QStringLiteral("chat_info_join"), QStringLiteral("Join"), 10, look);
    joinRow.row->setVisible(false);
    leaveRow = makeActionRow(rows, QStringLiteral("chat_info_leave"), QStringLiteral("Leave"), 10, look);
    deleteChatRow =
        makeActionRow(rows, QStringLiteral("chat_info_delete_chat"), QStringLiteral("Delete chat"), 10, look);
}

// The pane for SharedKind(i) goes to tabs[i + 1]. SharedKind's order must therefore follow
// kTabKinds after "info", or a tab would show another kind's list.
void ChatInfoScreen::buildSharedPanes(const Look &look) {
    const InfoScreenMetrics m = info_screen_metrics(look.uiScale());
    for (int i = 0; i < kSharedKindCount; ++i) {
        const auto kind = SharedKind(i);
        const QString name = shared_kind_text(kind);
        Container *p = pane(content, QStringLiteral("chat_info_pane_") + name);
        p->setVisible(false);
        tabs[size_t(i + 1)].pane = p;
        SharedList &s = shared[size_t(i)];
        // The model and the list are both parented to the pane. The empty label added after them
        // overlaps the list in the same dock area.
        s.model = new ArrayDataModel(p);
        s.list = new ListView(s.model, p);
        s.list->setObjectName(QStringLiteral("shared_%1_list").arg(name));
        set_list_dark_theme(s.list, look.darkTheme());
        s.list->setHorizontalAlignment(HorizontalAlignment::Fill);
        s.list->setVerticalAlignment(VerticalAlignment::Fill);
        // Photos and videos appear as a three-column grid of square cells, with spacing never
        // below 2. Files and links keep the list's default layout.
        if (kind == SharedKind::Photo || kind == SharedKind::Video) {
            auto *grid = new GridListLayout();
            grid->setColumnCount(3);
            grid->setCellAspectRatio(1.0f);
            grid->setHorizontalCellSpacing(std::max(2.0f, 6 * m.s));
            grid->setVerticalCellSpacing(std::max(2.0f, 6 * m.s));
            s.list->setLayout(grid);
        }
        // The scroll state handler is kept with the list so its owner can follow the list's
        // scrolling, such as reaching its end.
        s.scrollState = new ListScrollStateHandler(s.list);
        s.emptyLabel = info_label(p, shared_empty_text(kind), 100);
        s.emptyLabel->setObjectName(QStringLiteral("shared_%1_empty").arg(name));
        s.emptyLabel->setHorizontalAlignment(HorizontalAlignment::Center);
        s.emptyLabel->setVerticalAlignment(VerticalAlignment::Center);
    }
}

// The provider is set only when both the list and the provider are non-null. A destroyed list
// reads as null through its QPointer.
void ChatInfoScreen::setSharedItemProvider(SharedKind kind, ListItemProvider *provider) {
    ListView *list = shared[size_t(kind)].list;
    if (list && provider) list->setListItemProvider(provider);
}

// applyLook sets colours only, from the palette of the theme. It ends with showTab, so pane
// visibility and the tab colours follow whichever tab the caller passes.
void ChatInfoScreen::applyLook(const Look &look, const QString &selectedTab) {
    const bool dark = look.darkTheme();
    const InfoPalette c = info_palette(dark);
    header.bar->setBackground(Color::fromARGB(c.bar));
    header.title->textStyle()->setColor(Color::fromARGB(c.text));
    tabBar->setBackground(Color::fromARGB(c.bar));
    tabDivider->setBackground(Color::fromARGB(c.divider));
    content->setBackground(Color::fromARGB(c.page));
    for (const Tab &t : tabs)
        if (t.pane) t.pane->setBackground(Color::fromARGB(c.page));
    infoBody->setBackground(Color::fromARGB(c.page));
    titleLabel->textStyle()->setColor(Color::fromARGB(c.text));
    subtitleLabel->textStyle()->setColor(Color::fromARGB(c.secondary));
    aboutLabel->textStyle()->setColor(Color::fromARGB(c.secondary));
    // The four detail rows share the card colour, including the ID row, which stays hidden.
    for (DetailRow *d : {&membersRow, &linkRow, &notificationsRow, &idRow}) {
        d->row->setBackground(Color::fromARGB(c.card));
        d->caption->textStyle()->setColor(Color::fromARGB(c.text));
        d->value->textStyle()->setColor(Color::fromARGB(c.secondary));
    }
    for (ActionRow *a : {&clearHistoryRow, &joinRow, &leaveRow, &deleteChatRow})
        a->row->setBackground(Color::fromARGB(c.card));
    // Clear history uses the text colour, Join the join colour, and Leave and Delete chat the
    // danger colour.
    clearHistoryRow.label->textStyle()->setColor(Color::fromARGB(c.text));
    joinRow.label->textStyle()->setColor(Color::fromARGB(c.join));
    leaveRow.label->textStyle()->setColor(Color::fromARGB(c.danger));
    deleteChatRow.label->textStyle()->setColor(Color::fromARGB(c.danger));
    for (SharedList &s : shared) {
        set_list_dark_theme(s.list, dark);
        s.emptyLabel->textStyle()->setColor(Color::fromARGB(c.muted));
    }
    showTab(selectedTab, dark);
}

// Every tab's pane, label and underline is set on each call. Only the tab whose kind equals the
// argument is shown and drawn in the text colour. A kind matching no tab, such as "photos", hides
// all five panes.
void ChatInfoScreen::showTab(const QString &kind, bool dark) {
    const InfoPalette c = info_palette(dark);
    for (const Tab &t : tabs) {
        const bool active = t.kind == kind;
        if (t.pane) t.pane->setVisible(active);
        t.label->textStyle()->setColor(Color::fromARGB(active ? c.text : c.secondary));
        t.underline->setBackground(Color::fromARGB(c.accent));
        t.underline->setVisible(active);
    }
}

// showView copies the view into the controls. It never touches the ID row, so that row stays
// hidden. The header gets pageTitle, which is "Info" for a chat with an empty title.
void ChatInfoScreen::showView(const ChatInfoView &v, const QString &uiCacheDir) {
    header.title->setText(v.pageTitle);
    titleLabel->setText(v.title);
    subtitleLabel->setText(v.subtitle);
    aboutLabel->setText(v.about);
    aboutLabel->setVisible(!v.about.isEmpty());
    membersRow.caption->setText(v.membersCaption);
    membersRow.value->setText(v.membersValue);
    membersRow.row->setVisible(v.membersVisible);
    linkRow.value->setText(v.linkValue);
    linkRow.row->setVisible(v.linkVisible);
    notificationsRow.value->setText(v.notificationsValue);
    if (v.notificationsIcon == ChatInfoView::NotificationsIcon::Hidden) {
        notificationsIcon->setVisible(false);
    } else {
        // The icon's path is relative to appDir and loaded as a local file URL. A view whose icon
        // is Hidden leaves the previous image in place, only hidden.
        const QString icon = v.notificationsIcon == ChatInfoView::NotificationsIcon::Muted
                                 ? QStringLiteral("assets/osicons/social_out_failed.png")
                                 : QStringLiteral("assets/osicons/social_out_sent.png");
        notificationsIcon->setImageSource(QUrl::fromLocalFile(QDir(appDir).absoluteFilePath(icon)));
        notificationsIcon->setVisible(true);
    }
    clearHistoryRow.row->setVisible(v.showClearHistory);
    joinRow.row->setVisible(v.showJoin);
    leaveRow.row->setVisible(v.showLeave);
    deleteChatRow.row->setVisible(v.showDeleteChat);
    show_info_avatar(avatar, v.avatarPath, v.chatId, v.title, v.avatarLetter, uiCacheDir);
}
