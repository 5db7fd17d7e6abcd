// The chat information screen: what the Info pane shows by chat type, membership, user name
// and mute state; the shared-media tabs' requests, paging and the events that feed them
// (stale requests, other chats, items without a file); the rows' and buttons' taps.
#include "info_search_test_support.h"

#include <gtest/gtest.h>

#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "chat_info/chat_info_page.h"
#include "chat_info/chat_info_view.h"
#include "chat_info/shared_list_providers.h"
#include "support/fake_part_context.h"
#include "ui_kit/look.h"

#include <bb/system/Clipboard>

using namespace info_test;

namespace {

QVariantMap row(qint64 id, const char *title, const char *type, bool mutedKnown = true, bool muted = false) {
    return {{"id", QString::number(id)},
            {"title", QString::fromUtf8(title)},
            {"chat_type", QString::fromLatin1(type)},
            {"muted_known", mutedKnown ? "true" : "false"},
            {"muted", muted ? "true" : "false"}};
}

// Each case pairs a chat-list row, a details map and whether the chat is in the list (the third
// argument of chat_info_view) with the pane that should come out. The two channel cases differ
// only in is_member and in-list, and that switches Join against Leave. A basic group outside the
// list offers Join and no Clear history. A count of -5 leaves the subtitle bare and hides the
// members row. A type not known is shown as its own raw text, with no join, leave or delete.
TEST(ChatInfoView, PaneByChatTypeAndMembership) {
    // The fields after the inputs are the expected subtitle, the members row's visibility and
    // caption, and the four row flags for Clear history, Join, Leave and Delete chat.
    const struct {
        const char *name;
        QVariantMap row, info;
        bool inList;
        QString subtitle;
        bool members;
        QString membersCaption;
        bool clear, join, leave, del;
    } cases[] = {
        {"private",
         row(1, "Maya Patel", "private"),
         {},
         true,
         "Private chat",
         false,
         "Members",
         true,
         false,
         false,
         true},
        {"secret",
         row(2, "Sam", "secret"),
         {{"member_count", 2}},
         true,
         "Secret chat",
         false,
         "Members",
         true,
         false,
         false,
         true},
        {"channel member",
         row(3, "News", "channel"),
         {{"member_count", 1200}, {"is_member", true}},
         true,
         "Channel - 1200 subscribers",
         true,
         "Subscribers",
         false,
         false,
         true,
         false},
        {"channel outside",
         row(4, "Plugins", "channel"),
         {{"member_count", 964}, {"is_member", false}},
         false,
         "Channel - 964 subscribers",
         true,
         "Subscribers",
         false,
         true,
         false,
         false},
        {"supergroup",
         row(5, "Corvid Dev", "supergroup"),
         {{"member_count", 1200}},
         true,
         "Supergroup - 1200 members",
         true,
         "Members",
         true,
         false,
         true,
         false},
        {"group in list, membership unknown",
         row(6, "Family", "basic_group"),
         {{"member_count", 4}},
         true,
         "Group - 4 members",
         true,
         "Members",
         true,
         false,
         true,
         false},
        {"group not in list, membership unknown",
         row(7, "Book Club", "basic_group"),
         {},
         false,
         "Group",
         false,
         "Members",
         false,
         true,
         false,
         false},
        {"negative count",
         row(8, "Odd", "supergroup"),
         {{"member_count", -5}, {"is_member", "true"}},
         true,
         "Supergroup",
         false,
         "Members",
         true,
         false,
         true,
         false},
        {"unknown type", row(9, "X", "bot_thing"), {}, true, "bot_thing", false, "Members", true, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The view is a plain value built from the three inputs alone, so each case needs no page,
        // screen or event.
        const ChatInfoView v = chat_info_view(c.row, c.info, c.inList);
        EXPECT_EQ(v.subtitle, c.subtitle);
        EXPECT_EQ(v.membersVisible, c.members);
        // The caption is compared only where the members row shows; the hidden cases carry
        // "Members" only to fill the field.
        if (c.members) {
            EXPECT_EQ(v.membersCaption, c.membersCaption);
        }
        EXPECT_EQ(v.showClearHistory, c.clear);
        EXPECT_EQ(v.showJoin, c.join);
        EXPECT_EQ(v.showLeave, c.leave);
        EXPECT_EQ(v.showDeleteChat, c.del);
    }
}

// An empty title gives the header "Chat" and the letter "?". muted_known false gives "Unknown" and
// hides the icon. The username's spaces are trimmed, and it shows as the handle and the link on
// two lines.
TEST(ChatInfoView, LinkNotificationsTitleAndLetter) {
    ChatInfoView v = chat_info_view(row(1, "", "supergroup", false), {{"username", " @corvid_dev "}}, true);
    EXPECT_TRUE(v.linkVisible);
    EXPECT_EQ(v.linkValue, "@corvid_dev\nt.me/corvid_dev");
    EXPECT_EQ(v.pageTitle, "Info");
    EXPECT_EQ(v.headerTitle, "Chat");
    EXPECT_EQ(v.avatarLetter, "?");
    EXPECT_EQ(v.notificationsValue, "Unknown");
    EXPECT_EQ(v.notificationsIcon, ChatInfoView::NotificationsIcon::Hidden);

    // The second view: an emoji title, and an about text with spaces around it that are trimmed
    // while its markup stays.
    v = chat_info_view(row(1, "🔥 Fire", "private", true, true), {{"about", "  <b>bold</b>  "}}, true);
    EXPECT_FALSE(v.linkVisible);
    EXPECT_EQ(v.notificationsValue, "Muted");
    EXPECT_EQ(v.avatarLetter, QString::fromUtf8("🔥"));  // the whole first character, not half of it
    EXPECT_EQ(v.about, "<b>bold</b>");                  // shown as it is, by a plain-text label
    // Muted known and false reads "On", as against "Muted" for true and "Unknown" when not known.
    EXPECT_EQ(chat_info_view(row(1, "A", "private", true, false), {}, true).notificationsValue, "On");
}

// The chat list's row of a chat and its details as the information tables take them in.
class ChatInfoFixture : public ::testing::Test {
protected:
    // The chat page is registered as the only screen and as the main screen before the page is
    // built, and the page's own screen is appended after. Opening the info page then hides the
    // chat page, and the back tap brings it back. The chat_info event with 214 members is what
    // turns the subtitle into "Supergroup - 214 members"; the row alone carries no count.
    void SetUp() override {
        ensureApp();
        chatPage = std::make_unique<bb::cascades::Container>();
        context.screens = {chatPage.get()};
        context.mainScreen = chatPage.get();
        page = std::make_unique<ChatInfoPage>(context);
        context.screens.append(page->screen());
        openChat(601, row(601, "Corvid Dev", "supergroup"));
        context.dispatch(ev(R"({"type":"chat_info","chat_id":601,"member_count":214,"username":"corvid_dev",
                                "is_member":true})"));
    }
    // Deletes the page's screen itself, then the page, then drains queued events, so nothing
    // posted here reaches the next test.
    void TearDown() override {
        delete page->screen();
        page.reset();
        drainEvents();
    }
    // The page reads both the current chat id and the list's rows when it opens. Replacing the
    // rows with one row makes that row the only one the page can find.
    void openChat(qint64 chatId, const QVariantMap &listRow) {
        context.chat.currentChatId = chatId;
        context.rows = {listRow};
    }
    // Emits tapped on each tab whose kind matches, with no event object.
    void tapTab(const char *kind) {
        for (const ChatInfoScreen::Tab &t : page->controls().tabs)
            if (t.kind == QLatin1String(kind)) emit t.tap->tapped(nullptr);
    }
    // Indexes the shared controls by the enum's value, so SharedKind's order must match the array.
    // The tests use index 0 for photos and index 3 for links.
    bb::cascades::Label *emptyLabel(SharedKind kind) { return page->controls().shared[size_t(kind)].emptyLabel; }
    // The number of rows now in that tab's data model.
    int rows(SharedKind kind) { return page->sharedModel(kind)->size(); }
    // Hands a shared-media item straight to the page, skipping the context's dispatch.
    void item(const QString &json) { page->handleSharedItem(ev(json.toUtf8().constData())); }
    // What the page asked others to do, in order.
    void record() {
        // Each request the page emits appends one line to actions or opened, so tests compare
        // whole sequences. A photo line carries path, file id and size, for example "photo
        // /cache/77.jpg 77 800x600"; video and file lines carry the id.
        QObject::connect(page.get(), &ChatInfoPage::chatActionRequested, [this](const QString &a) { actions << a; });
        QObject::connect(page.get(), &ChatInfoPage::photoOpenRequested,
                         [this](const QString &path, qint64 id, int w, int h) {
                             opened << QStringLiteral("photo %1 %2 %3x%4").arg(path).arg(id).arg(w).arg(h);
                         });
        QObject::connect(page.get(), &ChatInfoPage::videoOpenRequested, [this](const QString &, qint64 id, int, int) {
            opened << QStringLiteral("video %1").arg(id);
        });
        QObject::connect(page.get(), &ChatInfoPage::fileOpenRequested,
                         [this](const QString &, qint64 id, const QString &name) {
                             opened << QStringLiteral("file %1 %2").arg(id).arg(name);
                         });
        QObject::connect(page.get(), &ChatInfoPage::webLinkOpenRequested,
                         [this](const QString &url) { opened << "link " + url; });
    }

    FakePartContext context;
    std::unique_ptr<bb::cascades::Container> chatPage;
    std::unique_ptr<ChatInfoPage> page;
    QStringList actions, opened;
};

// context.lines records what the page sent to the backend: here a single "chat_info 601". Tab 0 is
// the Info pane.
TEST_F(ChatInfoFixture, OpeningFillsTheInfoPaneAndAsksForDetails) {
    record();
    page->onOpenChatInfo();
    EXPECT_TRUE(page->screen()->isVisible());
    EXPECT_FALSE(chatPage->isVisible());
    EXPECT_EQ(context.lines, (QStringList{"chat_info 601"}));
    ChatInfoScreen &s = page->controls();
    EXPECT_EQ(s.titleLabel->text(), "Corvid Dev");
    EXPECT_EQ(s.subtitleLabel->text(), "Supergroup - 214 members");
    EXPECT_EQ(s.titleLabel->textFormat(), bb::cascades::TextFormat::Plain);
    EXPECT_TRUE(s.linkRow.row->isVisible());
    EXPECT_EQ(s.notificationsRow.value->text(), "On");
    EXPECT_FALSE(s.idRow.row->isVisible());
    EXPECT_TRUE(s.tabs[0].pane->isVisible());

    // The mute toggle's answer (merged by the chat list) refreshes the visible pane.
    s.notificationsRow.tap->tapped(nullptr);
    // The tap only sends the toggle. The value shown comes from the list row, so the row is
    // replaced with a muted one before the change event, and the pane then reads "Muted".
    EXPECT_EQ(context.lines.last(), "mute_toggle 601");
    context.rows = {row(601, "Corvid Dev", "supergroup", true, true)};
    page->handleChatInfoChanged(ev(R"({"type":"chat_mute_toggled","chat_id":601,"muted":true})"));
    EXPECT_EQ(s.notificationsRow.value->text(), "Muted");

    // The link row copies the link as plain text to the system clipboard and shows a toast.
    s.linkRow.tap->tapped(nullptr);
    EXPECT_EQ(bb::system::Clipboard().value("text/plain"), QByteArray("t.me/corvid_dev"));
    EXPECT_EQ(context.toasts.last(), "Copied");
    s.membersRow.tap->tapped(nullptr);
    EXPECT_EQ(context.toasts.last(), "Members list is not implemented yet");
    // The four action rows each emit chatActionRequested, and the order of the list shows the
    // order of the taps.
    for (auto *a : {&s.clearHistoryRow, &s.joinRow, &s.leaveRow, &s.deleteChatRow}) emit a->tap->tapped(nullptr);
    EXPECT_EQ(actions, (QStringList{"clear_history", "join", "leave", "delete_chat"}));
    // Back shows the main screen once, counted by mainScreenShown, and the chat page is visible
    // again.
    s.header.backTap->tapped(nullptr);
    EXPECT_EQ(context.mainScreenShown, 1);
    EXPECT_TRUE(chatPage->isVisible());
}

// From the lines sent, a shared request reads as "shared64", a request number counting up from 1,
// the chat, the kind, the message id to start from and a page size of 60.
TEST_F(ChatInfoFixture, SharedTabLoadsPagesByItsOwnRequest) {
    record();
    page->onOpenChatInfo();
    context.lines.clear();
    tapTab("photo");
    // The first tap selects tab 1, shows "Loading…" and asks for request 1 from message 0.
    ASSERT_EQ(context.lines, (QStringList{"shared64 1 601 photo 0 60"}));
    EXPECT_EQ(emptyLabel(SharedKind::Photo)->text(), "Loading…");
    EXPECT_TRUE(emptyLabel(SharedKind::Photo)->isVisible());
    EXPECT_TRUE(page->controls().tabs[1].pane->isVisible());
    EXPECT_FALSE(page->controls().tabs[0].pane->isVisible());
    // A second tap while loading asks nothing more.
    tapTab("photo");
    EXPECT_EQ(context.lines.size(), 1);

    // The file event gives file 77 its path before the item that names it arrives, so the row gets
    // media_path.
    context.dispatch(ev(R"({"type":"file","id":77,"path":"/cache/77.jpg"})"));
    page->handleSharedBegin(ev(R"({"req":1,"chat_id":601,"kind":"photo"})"));
    // " PHOTO " still matches the tab once it is trimmed and its case is ignored.
    item(R"({"req":1,"chat_id":601,"kind":" PHOTO ","id":900,"media_file_id":77,"w":800,"h":600})");
    item(R"({"req":1,"chat_id":601,"kind":"photo","id":901,"media_file_id":0})");   // no file: dropped
    item(R"({"req":9,"chat_id":601,"kind":"photo","id":902,"media_file_id":78})");  // another request
    item(R"({"req":1,"chat_id":602,"kind":"photo","id":903,"media_file_id":79})");  // another chat
    // Only item 900 is kept. 901 has no file, 902 answers another request and 903 is for another
    // chat.
    EXPECT_EQ(rows(SharedKind::Photo), 1);
    EXPECT_FALSE(emptyLabel(SharedKind::Photo)->isVisible());
    const QVariantMap first = page->sharedModel(SharedKind::Photo)->value(0).toMap();
    EXPECT_EQ(first.value("media_path"), "/cache/77.jpg");
    EXPECT_EQ(first.value("media_type"), "photo");
    // A total of -1 is stored as 0. A positive next_from_message_id (850) leaves more to load.
    page->handleSharedEnd(ev(R"({"req":1,"chat_id":601,"kind":"photo","total_count":-1,"next_from_message_id":850})"));
    EXPECT_TRUE(page->tabState(SharedKind::Photo).hasMore);
    EXPECT_EQ(page->tabState(SharedKind::Photo).totalCount, 0);

    // The end of the list asks for the next page from where the backend said.
    emit page->controls().shared[0].scrollState->atEndChanged(true);
    // The list's end asks with request number 2, from message 850.
    EXPECT_EQ(context.lines.last(), "shared64 2 601 photo 850 60");
    // A negative next id ends the paging, so a later end of the list asks nothing.
    page->handleSharedEnd(ev(R"({"req":2,"chat_id":601,"kind":"photo","next_from_message_id":-5})"));
    EXPECT_FALSE(page->tabState(SharedKind::Photo).hasMore);
    const int sent = context.lines.size();
    emit page->controls().shared[0].scrollState->atEndChanged(true);
    EXPECT_EQ(context.lines.size(), sent);

    // A tap opens the viewer with the row's file.
    emit page->controls().shared[0].list->triggered(QVariantList{0});
    // The viewer gets the row's path, the file id 77 (not the message id 900) and the size
    // 800x600.
    EXPECT_EQ(opened, (QStringList{"photo /cache/77.jpg 77 800x600"}));
}

// The list reached its end while a page was still coming in: that report is ignored, so the
// page's end asks for the next one; a list not at its end waits for the scroll.
TEST_F(ChatInfoFixture, APageEndingUnderAListAtItsEndAsksForTheNextPage) {
    // The second argument of update marks the list at its end. It is set while request 1 is still
    // open.
    page->onOpenChatInfo();
    tapTab("photo");
    bb::cascades::ListScrollStateHandler *state = page->controls().shared[0].scrollState;
    item(R"({"req":1,"chat_id":601,"kind":"photo","id":900,"media_file_id":77})");
    state->update(false, true, {});
    const int sent = context.lines.size();
    // The end of request 1 finds the list still at its end and asks at once for page 2, from 850.
    page->handleSharedEnd(ev(R"({"req":1,"chat_id":601,"kind":"photo","next_from_message_id":850})"));
    ASSERT_EQ(context.lines.size(), sent + 1);
    EXPECT_EQ(context.lines.last(), "shared64 2 601 photo 850 60");

    item(R"({"req":2,"chat_id":601,"kind":"photo","id":850,"media_file_id":78})");
    // Now the list is not at its end, so the end of request 2 sends nothing.
    state->update(false, false, {});
    page->handleSharedEnd(ev(R"({"req":2,"chat_id":601,"kind":"photo","next_from_message_id":700})"));
    EXPECT_EQ(context.lines.size(), sent + 1) << "not at the end: the scroll asks when it gets there";
    // Reaching the end later sends request 3, from the 700 that request 2's end gave.
    state->update(false, true, {});
    EXPECT_EQ(context.lines.last(), "shared64 3 601 photo 700 60");
}

TEST_F(ChatInfoFixture, EmptyTabsSayNothingIsThereAndLinksWithoutUrlSaySo) {
    record();
    page->onOpenChatInfo();
    tapTab("video");
    // An end with no items shows the tab's empty text in place of "Loading…".
    page->handleSharedEnd(ev(R"({"req":1,"chat_id":601,"kind":"video"})"));
    EXPECT_EQ(emptyLabel(SharedKind::Video)->text(), "No videos");
    EXPECT_TRUE(emptyLabel(SharedKind::Video)->isVisible());

    // The link tab's request is number 2 because the video tab used 1: one counter serves every
    // tab.
    tapTab("link");
    // Item 5 has only markup text and no url, so tapping row 0 toasts "No link". Item 6's url is
    // trimmed before it opens.
    item(R"({"req":2,"chat_id":601,"kind":"link","id":5,"text":"<a href='x'>x</a>"})");
    item(R"({"req":2,"chat_id":601,"kind":"link","id":6,"text":"site","url":" https://example.org "})");
    emit page->controls().shared[3].list->triggered(QVariantList{0});
    EXPECT_EQ(context.toasts.last(), "No link");
    emit page->controls().shared[3].list->triggered(QVariantList{1});
    EXPECT_EQ(opened.last(), "link https://example.org");
}

// One tap on a link in a bubble reaches the page as the label's link and as the row's trigger,
// in either order: the link opens once per tap, the first of the two deciding which.
TEST_F(ChatInfoFixture, ALinkTapInTheLinksTabOpensOnce) {
    record();
    page->onOpenChatInfo();
    tapTab("link");
    item(
        R"({"req":1,"chat_id":601,"kind":"link","id":6,"text":"see https://a.example/x","url":"https://a.example/x"})");
    bb::cascades::ListView *list = page->controls().shared[size_t(SharedKind::Link)].list;
    auto *links = qobject_cast<SharedLinkItemProvider *>(list->listItemProvider());
    ASSERT_TRUE(links);
    // What the bubble's label does with a tapped link.
    const auto labelLink = [links](const QString &url) {
        QMetaObject::invokeMethod(links, "onLinkActivated", Q_ARG(QString, url));
    };

    // Label first, then the row: the link opens once, with the label's trimmed url.
    labelLink(QStringLiteral(" https://a.example/x "));
    emit list->triggered(QVariantList{0});
    EXPECT_EQ(opened, QStringList{"link https://a.example/x"});
    // Running the queued events closes this tap, so the next signal counts as a new one.
    QCoreApplication::processEvents();

    // Row first this time: the row's url opens, and the label's other url in the same tap is
    // dropped.
    emit list->triggered(QVariantList{0});
    labelLink(QStringLiteral("https://other.example/"));
    EXPECT_EQ(opened, (QStringList{"link https://a.example/x", "link https://a.example/x"}));
    QCoreApplication::processEvents();

    // The next tap is a tap of its own.
    labelLink(QStringLiteral("https://other.example/"));
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.last(), "link https://other.example/");
}

TEST_F(ChatInfoFixture, AnotherChatRebindsTheListsAndDropsOldAnswers) {
    page->onOpenChatInfo();
    // The file tab's first request is number 1; item 5 answers it.
    tapTab("file");
    item(R"({"req":1,"chat_id":601,"kind":"file","id":5,"media_file_id":50,"name":"a.pdf","size":10})");
    EXPECT_EQ(rows(SharedKind::File), 1);
    // Reopened for the same chat: the rows stay and the Info tab is selected.
    page->onOpenChatInfo();
    EXPECT_EQ(rows(SharedKind::File), 1);
    EXPECT_EQ(page->selectedTab(), "info");

    // Another chat rebinds the lists: the rows go, and the file tab shows "No files".
    openChat(602, row(602, "Maya Patel", "private"));
    page->onOpenChatInfo();
    EXPECT_EQ(page->sharedChatId(), 602);
    EXPECT_EQ(rows(SharedKind::File), 0);
    EXPECT_EQ(emptyLabel(SharedKind::File)->text(), "No files");
    // The old chat's request is answered late: another chat, ignored.
    item(R"({"req":1,"chat_id":601,"kind":"file","id":6,"media_file_id":51})");
    // The new chat's events carry no request of this binding: ignored too.
    item(R"({"req":1,"chat_id":602,"kind":"file","id":7,"media_file_id":52})");
    // Neither late item made a row.
    EXPECT_EQ(rows(SharedKind::File), 0);
    // Chat 602 is private, so it shows as in the table test: no members row, Delete chat shown.
    EXPECT_FALSE(page->controls().membersRow.row->isVisible());
    EXPECT_TRUE(page->controls().deleteChatRow.row->isVisible());
}

// A chat opened from a link has no row in the chat list: the pane shows the title the chat
// page shows and the open chat's type, and a group outside the list offers to join.
TEST_F(ChatInfoFixture, AChatOutsideTheListShowsTheChatPagesTitle) {
    // With no rows, the title comes from the argument and the type from the chat context. The
    // notifications read "Unknown" because no row holds mute state, and a channel outside the list
    // offers Join.
    context.rows.clear();
    context.chat.currentChatId = -700;
    context.chat.currentChatType = "channel";
    page->onOpenChatInfo("Corvid News");
    EXPECT_EQ(page->controls().titleLabel->text(), "Corvid News");
    EXPECT_EQ(page->controls().subtitleLabel->text(), "Channel");
    EXPECT_EQ(page->controls().notificationsRow.value->text(), "Unknown");
    EXPECT_TRUE(page->controls().joinRow.row->isVisible());
    EXPECT_FALSE(page->controls().leaveRow.row->isVisible());
}

}  // namespace
