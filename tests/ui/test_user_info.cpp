// The user information screen: the name and detail lines from the caches, the events that
// fill and refresh it, the private chat it opens and the error it shows.
#include "info_search_test_support.h"

#include "support/fake_part_context.h"
#include "ui_kit/file_transfers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <bb/cascades/imageview.h>

#include <bb/cascades/container.h>
#include <bb/cascades/gestures.h>
#include <bb/cascades/label.h>

#include <QTemporaryDir>

#include "ui_kit/look.h"
#include "user_info/own_user_events.h"
#include "user_info/user_info_page.h"
#include "user_info/user_info_view.h"

using namespace info_test;

namespace {

TEST(UserInfoView, NameAndDetailLines) {
    const struct {
        const char *name;
        QString given;
        QVariantMap info;
        QString status;
        QString expectedName, expectedDetails, expectedAbout;
    } cases[] = {
        {"username without at sign and a status",
         "Maya",
         {{"username", "maya_p"}},
         "online",
         "Maya",
         "@maya_p\nonline",
         ""},
        {"all three",
         "",
         {{"name", "Sam"}, {"username", "@sam"}, {"phone", "+1 555"}},
         "last seen recently",
         "Sam",
         "@sam\nlast seen recently\n+1 555",
         ""},
        {"only about", " ", {{"about", " hello "}}, "", "User 42", "", "hello"},
        {"markup shown as it is", "<b>x</b>", {}, "", "<b>x</b>", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const UserInfoView v = user_info_view(42, c.given, c.info, c.status);
        EXPECT_EQ(v.name, c.expectedName);
        EXPECT_EQ(v.details, c.expectedDetails);
        EXPECT_EQ(v.about, c.expectedAbout);
    }
}

TEST(OwnUserEvents, MeKeepsTheOwnRecord) {
    const OwnUserRecord old{1, 0, "Old Name", "old", "+1"};
    const struct {
        const char *json;
        QString name;
    } cases[] = {
        {R"({"id":1000,"username":"corvid_user"})", "corvid_user"},
        {R"({"id":1000,"first_name":" Ada ","last_name":"Lovelace"})", "Ada Lovelace"},
        {R"({"id":1000,"last_name":"Lovelace"})", "Old Name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const OwnUserRecord now = own_user_after_me(old, ev(c.json));
        EXPECT_EQ(now.id, 1000);
        EXPECT_EQ(now.name, c.name);
    }
    EXPECT_EQ(own_user_after_me(old, ev(R"({"id":1,"photo_small_id":44})")).photoFileId, 44);
}

TEST(OwnUserEvents, ResolvedNamesOpenAChatOnlyForThePendingValidName) {
    ResolveOutcome o = tg_resolve_outcome(ev(R"({"username":"Corvid_Dev","chat_id":-601,"title":""})"), "corvid_dev");
    EXPECT_TRUE(o.forPendingName);
    EXPECT_EQ(o.chatRow.value("id"), "-601");
    EXPECT_EQ(o.chatRow.value("title"), "@Corvid_Dev");
    // Another name: nothing opens.
    o = tg_resolve_outcome(ev(R"({"username":"other","chat_id":-601})"), "corvid_dev");
    EXPECT_FALSE(o.forPendingName);
    EXPECT_TRUE(o.chatRow.isEmpty());
    // A name outside the user-name rule never opens a chat, even when it is the pending one.
    o = tg_resolve_outcome(QVariantMap{{"username", "a\nleave 5"}, {"chat_id", 5}}, "a\nleave 5");
    EXPECT_TRUE(o.chatRow.isEmpty());
    EXPECT_FALSE(is_valid_user_name(QString(65, 'a')));
    EXPECT_FALSE(is_valid_user_name("with blank"));
    EXPECT_TRUE(is_valid_user_name("abc_123"));
    o = tg_resolve_outcome(ev(R"({"username":"ghost","chat_id":0})"), "ghost");
    EXPECT_EQ(o.toast, "Can't open @ghost");
    o = tg_resolve_error_outcome(ev(R"({"username":"","code":400,"message":"USERNAME_INVALID"})"), "x");
    EXPECT_EQ(o.toast, "Can't open Telegram link: USERNAME_INVALID");
}

class FakeUserHost : public UserInfoPage::Host {
public:
    QStringList lines, toasts, logs;
    QList<QPair<qint64, QString>> opened;
    bool chatPageShown = false;
    QString cacheDir;
    SendResult sendLine(const QString &line) override {
        lines << line;
        return SendResult::Sent;
    }
    void showToast(const QString &text) override { toasts << text; }
    void appendLog(const QString &text) override { logs << text; }
    void showScreen(bb::cascades::Container *screen) override { screen->setVisible(true); }
    void showChatPage() override { chatPageShown = true; }
    void openChatById(qint64 chatId, const QString &title) override { opened.append({chatId, title}); }
    QString uiCacheDir() const override { return cacheDir; }
};

class UserInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        host.cacheDir = dir.path();
        look = std::make_unique<Look>(dir.path(), dir.path());
        page = std::make_unique<UserInfoPage>(host, context, *look, dir.path());
        page->registerEventHandlers(context);
    }
    void TearDown() override {
        delete page->screen();
        page.reset();
        drainEvents();
    }
    QTemporaryDir dir;
    FakeUserHost host;
    FakePartContext context;
    std::unique_ptr<Look> look;
    std::unique_ptr<UserInfoPage> page;
};

TEST_F(UserInfoFixture, OpensFillsFromEventsAndOpensThePrivateChat) {
    page->onSenderAvatarTapped(0, "Nobody", QString());
    EXPECT_FALSE(page->screen()->isVisible());

    context.dispatch(ev(R"({"type":"user","id":1001,"status_type":"online"})"));
    page->onSenderAvatarTapped(1001, QString(), QString());
    EXPECT_TRUE(page->screen()->isVisible());
    EXPECT_EQ(host.lines, (QStringList{"user_info 1001"}));
    EXPECT_EQ(page->nameLabel->text(), "User 1001");
    EXPECT_EQ(page->avatar.letter->text(), "U");

    context.dispatch(ev(R"({"type":"user_info","user_id":1001,"name":"Maya Patel","username":"maya"})"));
    context.dispatch(ev(R"({"type":"user_info","user_id":1001,"about":"Designer"})"));  // keeps the name
    EXPECT_EQ(context.infoTables().userInfo(1001).value("name"), "Maya Patel");
    EXPECT_EQ(page->nameLabel->text(), "Maya Patel");
    EXPECT_EQ(page->detailsLabel->text(), "@maya\nonline");
    EXPECT_TRUE(page->aboutLabel->isVisible());
    EXPECT_EQ(page->nameLabel->textFormat(), bb::cascades::TextFormat::Plain);

    page->handleUser(ev(R"({"id":1001,"name":"Maya P.","photo_small_id":5})"));
    EXPECT_EQ(page->nameLabel->text(), "Maya P.");
    EXPECT_EQ(page->userInfoPhotoFileId, 5);
    page->handleUser(ev(R"({"id":1002,"name":"Someone else"})"));
    EXPECT_EQ(page->nameLabel->text(), "Maya P.");

    EXPECT_TRUE(page->sendButton->isVisible());
    emit page->sendTap->tapped(nullptr);
    EXPECT_EQ(host.lines.last(), "open_user_chat 1001");
    page->handleOpenUserChat(ev(R"({"user_id":1001,"chat_id":0})"));
    EXPECT_TRUE(host.opened.isEmpty());
    page->handleOpenUserChat(ev(R"({"user_id":1001,"chat_id":1001,"title":"ignored"})"));
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0], qMakePair(qint64(1001), QString("Maya P.")));
    EXPECT_FALSE(page->screen()->isVisible());
}

TEST_F(UserInfoFixture, OpenChatErrorsAreShortenedAndForgettingClearsTheUser) {
    page->handleOpenUserChatError(QVariantMap{{"user_id", 7}, {"code", 400}, {"message", QString(200, 'm')}});
    EXPECT_EQ(host.toasts.last(), "Can't open chat: " + QString(160, 'm'));
    page->handleOpenUserChatError(ev(R"({"user_id":7,"code":400,"message":"  "})"));
    EXPECT_EQ(host.toasts.last(), "Can't open chat");

    page->onSenderAvatarTapped(7, "Sam", "/a.png");
    page->forgetUser();
    EXPECT_EQ(page->userInfoUserId, 0);
    EXPECT_TRUE(page->userInfoName.isEmpty());
    emit page->sendTap->tapped(nullptr);
    EXPECT_EQ(host.lines.last(), "user_info 7");
}

// The picture of the shown user is fetched when its id is known and replaces the letter as
// soon as it arrives, without the screen being opened again.
TEST_F(UserInfoFixture, ThePictureFollowsItsFileArrival) {
    page->onSenderAvatarTapped(1001, "Maya Patel", QString());
    page->handleUser(ev(R"({"id":1001,"name":"Maya Patel","photo_small_id":5})"));
    EXPECT_TRUE(page->avatar.letter->isVisible());
    EXPECT_TRUE(context.files().avatarQueue().isQueued(5));

    const QString picture = dir.filePath("photo5.png");
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    // Another file's arrival changes nothing.
    context.dispatch(ev(R"({"type":"file","id":6,"path":"/nowhere/6.png"})"));
    EXPECT_TRUE(page->avatar.letter->isVisible());
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 5}, {"path", picture}});
    EXPECT_FALSE(page->avatar.letter->isVisible());
    ASSERT_TRUE(page->avatar.image->isVisible());
    const QString shown = page->avatar.image->imageSource().toLocalFile();
    EXPECT_EQ(shown, context.files().avatarPath(5));
    EXPECT_TRUE(QImage(shown).size() == QSize(144, 144)) << "the rounded copy, not the file itself";
}

}  // namespace
