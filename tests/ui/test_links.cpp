// The links part against the one fake context: a link's user name waits for the login and
// for its answer, the Hub's request waits for the login and the chat's row, proxy links go to
// whoever takes them, and a share asks for its chat and sends once the user picked one; a shared
// file the backend refuses is told.
#include "widget_app_test_support.h"

#include <gtest/gtest.h>

#include <bb/system/InvokeRequest.h>
#include <bb/system/SystemListDialog.h>
#include <corvid/platform/system_ui.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include "links/invocations.h"
#include "support/fake_part_context.h"

namespace {

using widget_test::drainEvents;
using widget_test::ev;

// Builds a chat row the way the fake context hands rows to the part: the id goes in as a decimal
// string, so chatRow(-42, "Family") gives {"id": "-42", "title": "Family"}.
QVariantMap chatRow(qint64 id, const QString &title) { return {{"id", QString::number(id)}, {"title", title}}; }

class LinksFixture : public ::testing::Test {
protected:
    void SetUp() override { widget_test::ensureWidgetApp("ui_menu_links_tests"); }
    void TearDown() override {
        // The part is destroyed first and the queued events are drained after it, so nothing it
        // left pending runs during the next test.
        links.reset();
        drainEvents();
    }
    // The part as the controller makes it, with what it asks of others recorded in order.
    void make() {
        // Each test calls make() itself, so a test can lay down the Hub's request file before the
        // part exists. The Hub test checks that the file is already gone right after construction.
        links = std::make_unique<Invocations>(context, context.dir.filePath("settings"));
        // Every request the part makes of the controller becomes one short line in `asked`, so a
        // test can compare the whole order at once, for example {"chat list", "open -42", "jump
        // 7"}.
        QObject::connect(links.get(), &Invocations::openChatRequested,
                         [this](const QVariantMap &row) { asked << "open " + row.value("id").toString(); });
        QObject::connect(links.get(), &Invocations::openChatByIdRequested, [this](qint64 id, const QString &title) {
            asked << QStringLiteral("open %1 %2").arg(id).arg(title);
        });
        QObject::connect(links.get(), &Invocations::backToChatsRequested, [this] { asked << "chats"; });
        // A jump line ends in " now" only when the second argument is true, which gives "jump 9
        // now" as against "jump 7".
        QObject::connect(links.get(), &Invocations::jumpRequested, [this](qint64 id, bool now) {
            asked << QStringLiteral("jump %1%2").arg(id).arg(now ? " now" : "");
        });
        QObject::connect(links.get(), &Invocations::chatListWanted, [this] { asked << "chat list"; });
    }
    // The context is marked authorized before the Ready state is dispatched, so the part sees a
    // logged-in context when it handles the event. Calling this twice must still send a pending
    // name out only once.
    void login() {
        context.authorized = true;
        context.dispatch(ev(R"({"type":"auth_state","state":"Ready"})"));
    }
    // The request is written as KEY=value lines into the data folder. A failing ASSERT_TRUE here
    // only returns from this helper; it does not stop the calling test.
    void writeHubRequest(const QByteArray &lines) {
        QFile file(context.dataDir() + "/hub_open.env");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }

    // The fake records what the part shows and sends: its toasts, the lines for the backend, the
    // log, and the rows and screens the tests give it.
    FakePartContext context;
    std::unique_ptr<Invocations> links;
    // Requests to the controller, in the order they were made, as written by the slots connected
    // in make().
    QStringList asked;
};

TEST_F(LinksFixture, ALinksUserNameIsResolvedOnceAfterTheLoginAndItsAnswerOpensTheChat) {
    make();
    links->handleTgUrl(QUrl("tg://resolve?domain=corvid_news"), "invoke");
    EXPECT_EQ(context.toasts, QStringList{"Open @corvid_news after login"});
    EXPECT_TRUE(context.lines.isEmpty());
    login();
    login();
    EXPECT_EQ(context.lines, QStringList{"resolve corvid_news"});

    // An answer for another name changes nothing; the pending name's opens its chat.
    context.dispatch(ev(R"({"type":"tg_resolve","username":"other","chat_id":-5})"));
    EXPECT_EQ(links->pendingUserName(), "corvid_news");
    // The answer is matched to the pending name without regard to case: "Corvid_News" answers
    // "corvid_news", while "other" with chat_id -5 leaves the name pending.
    context.dispatch(ev(R"({"type":"tg_resolve","username":"Corvid_News","chat_id":-603,"title":"Corvid News"})"));
    EXPECT_EQ(asked, QStringList{"open -603"});
    EXPECT_TRUE(links->pendingUserName().isEmpty());

    // After the login the name goes out at once; an error answer says why.
    links->handleTgUrl(QUrl("tg://resolve?domain=ghost"), "web");
    // Once logged in, the name is sent at once, and the error answer's message is put into the
    // toast.
    EXPECT_EQ(context.lines.last(), "resolve ghost");
    context.dispatch(
        ev(R"({"type":"tg_resolve_error","username":"ghost","code":400,"message":"USERNAME_NOT_OCCUPIED"})"));
    EXPECT_EQ(context.toasts.last(), "Can't open @ghost: USERNAME_NOT_OCCUPIED");
    EXPECT_TRUE(links->pendingUserName().isEmpty());
}

TEST_F(LinksFixture, TheHubsRequestWaitsForTheLoginAndTheChatsRow) {
    // The Hub's request names a mode, a chat and a message. The part reads it and removes the file
    // when it is constructed, and keeps the chat id -42 in hubOpen() until both the login and a
    // row with that id have arrived.
    writeHubRequest("HUB_OPEN=chat\nHUB_CHAT_ID=-42\nHUB_MESSAGE_ID=7\n");
    make();
    EXPECT_FALSE(QFile::exists(context.dataDir() + "/hub_open.env"));
    EXPECT_EQ(links->hubOpen().chatId(), -42);
    context.dispatch(ev(R"({"type":"chat","id":-42})"));
    // A chat event for -42 that arrives before the login must not open anything.
    EXPECT_TRUE(asked.isEmpty()) << "not logged in";
    login();
    // The login first asks for the chat list. Only chats_end, with -42 among the rows, opens the
    // chat and jumps to message 7. After that the request's mode is cleared.
    EXPECT_EQ(asked, QStringList{"chat list"});
    context.rows = {chatRow(5, "Other"), chatRow(-42, "Family")};
    context.dispatch(ev(R"({"type":"chats_end"})"));
    EXPECT_EQ(asked, (QStringList{"chat list", "open -42", "jump 7"}));
    EXPECT_TRUE(links->hubOpen().mode().isEmpty());

    // The chat is on screen already: the message is shown at once.
    asked.clear();
    writeHubRequest("HUB_OPEN=chat\nHUB_CHAT_ID=-42\nHUB_MESSAGE_ID=9\n");
    auto chatScreen = std::make_unique<bb::cascades::Container>();
    chatScreen->setObjectName("chat_screen");
    context.screens = {chatScreen.get()};
    context.showOnlyScreen(chatScreen.get());
    context.chat.currentChatId = -42;
    bb::system::InvokeRequest hub;
    hub.setUri(QUrl("corvid://hub"));
    EXPECT_EQ(links->onInvoked(hub), Invocations::Route::Handled);
    EXPECT_EQ(asked, QStringList{"jump 9 now"});
}

TEST_F(LinksFixture, ProxyLinksGoToWhoeverTakesThem) {
    make();
    // No slot is connected to proxyLinkImportRequested, so nothing sets *taken and the link ends
    // in the "Invalid proxy link" toast. The link's secret must not reach the log.
    links->handleTgUrl(QUrl("tg://proxy?server=1.2.3.4&port=443&secret=abc"), "invoke");
    EXPECT_EQ(context.toasts, QStringList{"Invalid proxy link"}) << "nobody took it";
    EXPECT_FALSE(context.log.contains("secret=abc"));

    QStringList offered;
    // The slot takes every link through the bool pointer. The reason it receives is the source
    // passed in: "invoke" for handleTgUrl and "web" for onWebLinkActivated.
    QObject::connect(links.get(), &Invocations::proxyLinkImportRequested,
                     [&offered](const QString &link, const QString &reason, bool *taken) {
                         offered << reason + " " + link;
                         *taken = true;
                     });
    links->handleTgUrl(QUrl("tg://proxy?server=1.2.3.4&port=443&secret=abc"), "invoke");
    links->onWebLinkActivated("https://t.me/proxy?server=1.2.3.4&port=443&secret=abc");
    // Still one toast, the earlier refusal: a taken link shows none.
    EXPECT_EQ(context.toasts.size(), 1);
    ASSERT_EQ(offered.size(), 2);
    EXPECT_TRUE(offered[1].startsWith("web https://t.me/proxy"));
    EXPECT_FALSE(context.log.contains("ui: invoke")) << "a taken link is not opened elsewhere";
}

TEST_F(LinksFixture, AShareWaitsForTheChatListAndSendsToThePickedChat) {
    make();
    bb::system::InvokeRequest share;
    share.setAction("bb.action.SHARE");
    share.setMimeType("text/plain");
    share.setData(QByteArrayLiteral("Hello there"));
    // Without authorization a share stops at a toast. Once the context is authorized, the same
    // request asks for the chat list and waits for it with "Loading chats…".
    links->onInvoked(share);
    EXPECT_EQ(context.toasts.last(), "Login to share");
    context.authorized = true;
    links->onInvoked(share);
    EXPECT_EQ(asked, QStringList{"chat list"});
    EXPECT_EQ(context.toasts.last(), "Loading chats\u2026");

    // Of the three rows, the one with id 0 is left out and the one with an empty title is named
    // "Chat 6", so the dialog lists two items.
    context.rows = {chatRow(5, "Maya Patel"), chatRow(0, "no id"), chatRow(6, "")};
    context.dispatch(ev(R"({"type":"chats_end"})"));
    ASSERT_TRUE(links->share().dialog());
    EXPECT_EQ(links->share().dialog()->items(), (QStringList{"Maya Patel", "Chat 6"}));
    // The list dialog is answered with index 0, which is "Maya Patel". The test requires an empty
    // reply from answerOpenUi, and drainEvents lets the choice be handled.
    ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", 0}}), QString());
    drainEvents();
    EXPECT_EQ(asked.last(), "open 5 Maya Patel");
    // The chat is opened with its id and title, and a text share goes out as "send64 <chat id>
    // <base64 of the text>".
    EXPECT_EQ(context.lines, QStringList{"send64 5 " + QString::fromLatin1(QByteArray("Hello there").toBase64())});
    EXPECT_EQ(context.toasts.last(), "Shared");
    EXPECT_FALSE(links->share().hasPendingShare());
}

// The backend checks a shared file again when the line arrives; what it refuses then ends with
// "Can't access file" after "Sharing…", once, and only for the file the share sent.
TEST_F(LinksFixture, ASharedFileTheBackendRefusesIsTold) {
    // The login is done and a row is already in the context, so the share's dialog opens at once
    // on the invocation, with no wait for a chat list.
    make();
    login();
    context.rows = {chatRow(5, "Maya Patel")};
    QTemporaryDir elsewhere;
    const QString plan = elsewhere.filePath("plan.txt");
    QFile file(plan);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the plan\n");
    file.close();
    // Refusals are matched against the canonical path of the temporary file, with symbolic links
    // in the temporary folder's path resolved.
    const QString sentPath = QFileInfo(plan).canonicalFilePath();

    bb::system::InvokeRequest share;
    share.setAction("bb.action.SHARE");
    // A file share carries the file as a local-file URI rather than as inline data.
    share.setUri(QUrl::fromLocalFile(plan));
    links->onInvoked(share);
    ASSERT_TRUE(links->share().dialog());
    ASSERT_EQ(corvid::platform::answerOpenUi({{"kind", "list_dialog"}, {"index", 0}}), QString());
    drainEvents();
    ASSERT_EQ(context.lines.size(), 1);
    EXPECT_EQ(context.toasts.last(), "Sharing\u2026");

    // Builds a send_refused event in which every field except error can vary, so each refusal
    // below differs from the share in exactly one of action, chat or path.
    auto refused = [&](const char *action, qint64 chat, const QString &path) {
        const QJsonObject event{
            {"type", "send_refused"}, {"action", action}, {"chat_id", chat}, {"path", path}, {"error", "no_such_file"}};
        context.dispatch(ev(QJsonDocument(event).toJson(QJsonDocument::Compact).constData()));
    };
    const int before = context.toasts.size();
    // Each of these three refusals differs from the share in one field (the path, the chat, the
    // action), so none of them may be told.
    refused("sendfile64", 5, elsewhere.filePath("other.txt"));
    refused("sendfile64", 6, sentPath);
    refused("sendvoice64", 5, sentPath);
    EXPECT_EQ(context.toasts.size(), before) << "refusals of other sends are not this share's";
    // The refusal that matches shows "Can't access file" and logs the chat, the file name and the
    // reason. The identical refusal after it adds no second toast.
    refused("sendfile64", 5, sentPath);
    EXPECT_EQ(context.toasts.mid(before), QStringList{"Can't access file"});
    EXPECT_TRUE(context.log.contains("ui: share refused chat=5 name=plan.txt reason=no_such_file"));
    refused("sendfile64", 5, sentPath);
    EXPECT_EQ(context.toasts.size(), before + 1) << "told once";
}

}  // namespace
