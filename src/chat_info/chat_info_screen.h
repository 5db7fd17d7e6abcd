#pragma once
// The chat information screen's controls: the header bar, the five-tab bar (Info, Photos,
// Videos, Files, Links) with its underlines, and the five panes — the Info pane (avatar,
// title, subtitle, about, the Members, Link, Notifications and ID rows, the Clear history,
// Join, Leave and Delete chat buttons) and four shared lists over their models, each with its
// empty-state label. Built once, hidden, sized by the interface scale; ChatInfoPage fills it.
#include "ui_kit/info_screen_parts.h"
#include "chat_info/shared_tabs.h"

#include <QPointer>
#include <QString>

#include <array>

class Look;
struct ChatInfoView;

namespace bb::cascades {
class ArrayDataModel;
class Container;
class ImageView;
class Label;
class ListItemProvider;
class ListScrollStateHandler;
class ListView;
class ScrollView;
class TapHandler;
}  // namespace bb::cascades

class ChatInfoScreen {
public:
    ChatInfoScreen(const Look &look, const QString &appDir);

    // Colours of the look's theme; the tabs' colours follow the selected tab.
    void applyLook(const Look &look, const QString &selectedTab);
    // Shows the pane of the tab kind and marks its tab.
    void showTab(const QString &kind, bool dark);
    // Fills the Info pane (header title, texts, rows, buttons, avatar) from a chat's view;
    // placeholder pictures are painted into uiCacheDir.
    void showView(const ChatInfoView &view, const QString &uiCacheDir);
    // The provider that draws a shared list's rows (owned by the list from then on).
    void setSharedItemProvider(SharedKind kind, bb::cascades::ListItemProvider *provider);

    QPointer<bb::cascades::Container> chatInfoScreen;
    InfoHeader header;

    struct Tab {
        QString kind;
        QPointer<bb::cascades::Container> cell;
        QPointer<bb::cascades::TapHandler> tap;
        QPointer<bb::cascades::Label> label;
        QPointer<bb::cascades::Container> underline;
        QPointer<bb::cascades::Container> pane;
    };
    std::array<Tab, 5> tabs;  // info, photo, video, file, link
    QPointer<bb::cascades::Container> tabBar;
    QPointer<bb::cascades::Container> tabDivider;
    QPointer<bb::cascades::Container> content;

    QPointer<bb::cascades::ScrollView> infoScroll;
    QPointer<bb::cascades::Container> infoBody;
    InfoAvatar avatar;
    QPointer<bb::cascades::Label> titleLabel;
    QPointer<bb::cascades::Label> subtitleLabel;
    QPointer<bb::cascades::Label> aboutLabel;

    struct DetailRow {
        QPointer<bb::cascades::Container> row;
        QPointer<bb::cascades::TapHandler> tap;
        QPointer<bb::cascades::Label> caption;
        QPointer<bb::cascades::Label> value;
    };
    DetailRow membersRow, linkRow, notificationsRow, idRow;
    QPointer<bb::cascades::ImageView> notificationsIcon;

    struct ActionRow {
        QPointer<bb::cascades::Container> row;
        QPointer<bb::cascades::TapHandler> tap;
        QPointer<bb::cascades::Label> label;
    };
    ActionRow clearHistoryRow, joinRow, leaveRow, deleteChatRow;

    struct SharedList {
        QPointer<bb::cascades::ListView> list;
        QPointer<bb::cascades::ArrayDataModel> model;
        QPointer<bb::cascades::ListScrollStateHandler> scrollState;
        QPointer<bb::cascades::Label> emptyLabel;
    };
    std::array<SharedList, kSharedKindCount> shared;

    QString appDir;

private:
    void buildTabBar(const Look &look);
    void buildInfoPane(const Look &look);
    void buildSharedPanes(const Look &look);
    DetailRow makeDetailRow(bb::cascades::Container *parent, const QString &name, const QString &caption,
                            float minHeight, float topMargin, const Look &look);
    ActionRow makeActionRow(bb::cascades::Container *parent, const QString &name, const QString &text, float topMargin,
                            const Look &look);
};
