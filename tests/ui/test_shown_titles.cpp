// Titles and names as every place shows them: a line break as a blank, on one line, and
// without control or direction characters, whatever the chat or the person is called. The
// whole interface in-process (service mode, a test listener as the service).
#include "app/controller.h"
#include "chat_info/chat_info_page.h"
#include "chat_info/chat_info_screen.h"
#include "chats/chat_item_provider.h"
#include "conversation/conversation_controller.h"
#include "links/invocations.h"
#include "search/search_results.h"
#include "side_menu/own_user.h"
#include "ui_kit/info_screen_parts.h"
#include "user_info/user_info_page.h"

#include "service_ui_test_support.h"

#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemListDialog.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

struct ShownTitlesFixture : ServiceBackedUiFixture {
    void event(const QVariantMap &map) { ui->handleEventMap(map); }
};

struct TitleCase {
    const char *what;
    QString raw;
    QString shown;
};

const TitleCase kTitles[] = {
    {"a line feed", QStringLiteral("Multi\nLine Name"), QStringLiteral("Multi Line Name")},
    {"CR LF and a lone CR", QStringLiteral("One\r\nTwo\rThree"), QStringLiteral("One Two Three")},
    {"line and paragraph separators", QStringLiteral("A\u2028B\u2029C"), QStringLiteral("A B C")},
    {"a tab", QStringLiteral("Tab\there"), QStringLiteral("Tab here")},
    {"a right-to-left override", QStringLiteral("Dev \u202Eevil title\u202C ok"), QStringLiteral("Dev evil title ok")},
    {"isolates and marks", QStringLiteral("\u2067Name\u2069\u200F!"), QStringLiteral("Name!")},
    {"a bell and a C1 control", QStringLiteral("Ring\u0007 \u0085Bell"), QStringLiteral("Ring Bell")},
    {"letters of other scripts stay", QStringLiteral("Ærø שלום 😀"), QStringLiteral("Ærø שלום 😀")},
};

// One chat per case through the chat list row, the chat header, the chat information page,
// the search dialog, the share dialog and the forward dialog's source (the chat row), and one user per case
// through the user information page and the side menu's account entry.
TEST_F(ShownTitlesFixture, EveryPlaceShowsATitleOnOneCleanLine) {
    event({{"type", "auth_state"}, {"state", "Ready"}});
    qint64 id = 500;
    for (const TitleCase &c : kTitles) {
        SCOPED_TRACE(c.what);
        ++id;
        event({{"type", "chat"},
               {"id", id},
               {"title", c.raw},
               {"chat_type", "supergroup"},
               {"order", QString::number(id)}});

        // The chat list's row.
        ChatItemProvider provider(ui->chatsList, 1.0f);
        bb::cascades::VisualNode *item = provider.createItem(ui->chatsList, QString());
        provider.updateItem(ui->chatsList, item, QString(), {}, ui->chatRow(id));
        auto *rowTitle = item->findChild<bb::cascades::Label *>(QStringLiteral("title"));
        ASSERT_TRUE(rowTitle);
        EXPECT_EQ(rowTitle->text(), c.shown) << "chat list";
        delete item;

        // The chat page's header and the chat information page (its centred title and header).
        emit ui->chatsList->triggered(QVariantList{ui->findChatIndexById(id)});
        ASSERT_EQ(ui->currentChatId(), id);
        EXPECT_EQ(ui->conversationPart().chatScreen().chatTitleLabel->text(), c.shown) << "chat header";
        ui->chatInfoPart().onOpenChatInfo();
        EXPECT_EQ(ui->chatInfoPart().controls().titleLabel->text(), c.shown) << "chat information";
        ui->chatInfoPart().onCloseChatInfo();
        ui->conversationPart().onBackToChats(nullptr);

        // The search dialog's entry for a chat found in the list and one found on the server.
        const ChatSearchEntries found = chat_search_entries(
            local_chat_matches(ui->chatRows(), c.raw.left(1)),
            {{0, server_chat_row({{"type", "search_server_item"}, {"id", id + 1000}, {"title", c.raw}})}});
        ASSERT_GE(found.labels.size(), 2);
        EXPECT_TRUE(found.labels.contains(c.shown)) << found.labels.join('|').toStdString();
        EXPECT_EQ(found.labels.last(), c.shown) << "server result";

        // The share dialog's entry for the chat (a share from another application).
        bb::system::InvokeRequest share;
        share.setAction(QStringLiteral("bb.action.SHARE"));
        share.setMimeType(QStringLiteral("text/plain"));
        share.setData(QByteArrayLiteral("shared text"));
        ui->linksPart().onInvoked(share);
        ASSERT_TRUE(ui->linksPart().share().dialog());
        const QStringList shareItems = ui->linksPart().share().dialog()->items();
        EXPECT_TRUE(shareItems.contains(c.shown)) << "share dialog: " << shareItems.join('|').toStdString();
        ui->linksPart().share().dialog()->cancel();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        // A person of that name: the user information page and the account entry.
        UserInfoPage &user = ui->userInfoPart();
        user.onSenderAvatarTapped(id, c.raw, QString(), 0);
        EXPECT_EQ(user.nameLabel->text(), c.shown) << "user information";
        EXPECT_EQ(user.header.title->text(), c.shown) << "user information header";
        user.onCloseUserInfo();
        OwnUser own;
        own.id = id;
        own.name = c.raw;
        EXPECT_EQ(account_tab_title(own), c.shown) << "account entry";
    }
}

}  // namespace
