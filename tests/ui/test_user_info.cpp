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

// user_info_view(42, given, info, status) yields the name, the detail lines and the about text.
// The name comes from the given name or info's "name". When both are blank, as " " is, it falls
// back to "User 42". The details are the handle with "@" added when missing, then the status, then
// the phone, one per line. The about text is trimmed. Markup is kept as literal text.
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

// The event's id replaces the old id (1000). First and last names are trimmed and joined ("Ada
// Lovelace"). A username alone becomes the name. A last name alone keeps "Old Name".
// photo_small_id sets photoFileId.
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

// A container stands in as the main screen, and the page's own screen is appended to the context's
// screens. Every openChatRequested is recorded in opened.
class UserInfoFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        chatPage = std::make_unique<bb::cascades::Container>();
        context.screens = {chatPage.get()};
        context.mainScreen = chatPage.get();
        page = std::make_unique<UserInfoPage>(context);
        context.screens.append(page->screen());
        QObject::connect(page.get(), &UserInfoPage::openChatRequested, [this](qint64 chatId, const QString &title) {
            opened.append({chatId, title});
        });
    }
    // The page's screen is deleted before the page itself. drainEvents then runs pending events,
    // so nothing from this test outlives it.
    void TearDown() override {
        delete page->screen();
        page.reset();
        drainEvents();
    }
    // Holds the picture file written by ThePictureFollowsItsFileArrival.
    QTemporaryDir dir;
    FakePartContext context;
    std::unique_ptr<bb::cascades::Container> chatPage;
    std::unique_ptr<UserInfoPage> page;
    QList<QPair<qint64, QString>> opened;
};

// User id 0 leaves the screen hidden. Id 1001 opens it, sends "user_info 1001" and shows "User
// 1001" with the letter "U" until the info arrives.
TEST_F(UserInfoFixture, OpensFillsFromEventsAndOpensThePrivateChat) {
    page->onSenderAvatarTapped(0, "Nobody", QString());
    EXPECT_FALSE(page->screen()->isVisible());

    // This user event, dispatched before the page opens, supplies the "online" status that later
    // shows in the detail lines.
    context.dispatch(ev(R"({"type":"user","id":1001,"status_type":"online"})"));
    page->onSenderAvatarTapped(1001, QString(), QString());
    EXPECT_TRUE(page->screen()->isVisible());
    EXPECT_EQ(context.lines, (QStringList{"user_info 1001"}));
    EXPECT_EQ(page->nameLabel->text(), "User 1001");
    EXPECT_EQ(page->avatar.letter->text(), "U");

    context.dispatch(ev(R"({"type":"user_info","user_id":1001,"name":"Maya Patel","username":"maya"})"));
    // A user_info event with only "about" merges into the cached record, so the name from the
    // first event survives.
    context.dispatch(ev(R"({"type":"user_info","user_id":1001,"about":"Designer"})"));  // keeps the name
    EXPECT_EQ(context.infoTables().userInfo(1001).value("name"), "Maya Patel");
    EXPECT_EQ(page->nameLabel->text(), "Maya Patel");
    EXPECT_EQ(page->detailsLabel->text(), "@maya\nonline");
    EXPECT_TRUE(page->aboutLabel->isVisible());
    EXPECT_EQ(page->nameLabel->textFormat(), bb::cascades::TextFormat::Plain);

    // handleUser updates the name and photo only for the shown id. The event for 1002 leaves "Maya
    // P." in place.
    page->handleUser(ev(R"({"id":1001,"name":"Maya P.","photo_small_id":5})"));
    EXPECT_EQ(page->nameLabel->text(), "Maya P.");
    EXPECT_EQ(page->shownPhotoFileId(), 5);
    page->handleUser(ev(R"({"id":1002,"name":"Someone else"})"));
    EXPECT_EQ(page->nameLabel->text(), "Maya P.");

    EXPECT_TRUE(page->sendButton->isVisible());
    emit page->sendTap->tapped(nullptr);
    EXPECT_EQ(context.lines.last(), "open_user_chat 1001");
    // A chat_id of 0 emits nothing. A real chat id emits the page's shown name rather than the
    // event's "title", and hides the screen.
    page->handleOpenUserChat(ev(R"({"user_id":1001,"chat_id":0})"));
    EXPECT_TRUE(opened.isEmpty());
    page->handleOpenUserChat(ev(R"({"user_id":1001,"chat_id":1001,"title":"ignored"})"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], qMakePair(qint64(1001), QString("Maya P.")));
    EXPECT_FALSE(page->screen()->isVisible());
}

TEST_F(UserInfoFixture, OpenChatErrorsAreShortenedAndForgettingClearsTheUser) {
    // A 200-character message is cut to 160 after the prefix. A blank message gives the bare
    // "Can't open chat", with no colon.
    page->handleOpenUserChatError(QVariantMap{{"user_id", 7}, {"code", 400}, {"message", QString(200, 'm')}});
    EXPECT_EQ(context.toasts.last(), "Can't open chat: " + QString(160, 'm'));
    page->handleOpenUserChatError(ev(R"({"user_id":7,"code":400,"message":"  "})"));
    EXPECT_EQ(context.toasts.last(), "Can't open chat");

    page->onSenderAvatarTapped(7, "Sam", "/a.png");
    // forgetUser clears the shown id and name. A later send tap then adds no request, so the last
    // line is still the "user_info 7" sent when user 7 was opened.
    page->forgetUser();
    // Back from the screen is the main screen's business.
    emit page->header.backTap->tapped(nullptr);
    EXPECT_EQ(context.mainScreenShown, 1);
    EXPECT_TRUE(chatPage->isVisible());
    EXPECT_EQ(page->shownUserId(), 0);
    EXPECT_TRUE(page->shownName().isEmpty());
    emit page->sendTap->tapped(nullptr);
    EXPECT_EQ(context.lines.last(), "user_info 7");
}

// The picture of the shown user is fetched when its id is known and replaces the letter as
// soon as it arrives, without the screen being opened again.
TEST_F(UserInfoFixture, ThePictureFollowsItsFileArrival) {
    // With no picture path the letter shows. Once handleUser supplies photo_small_id 5, file 5 is
    // queued for download on the avatar queue.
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
    // Only the arrival of file 5 swaps the letter for the image. The image's source is
    // avatarPath(5), a 144x144 copy, not the 64x64 file written.
    context.dispatch(QVariantMap{{"type", "file"}, {"id", 5}, {"path", picture}});
    EXPECT_FALSE(page->avatar.letter->isVisible());
    ASSERT_TRUE(page->avatar.image->isVisible());
    const QString shown = page->avatar.image->imageSource().toLocalFile();
    EXPECT_EQ(shown, context.files().avatarPath(5));
    EXPECT_TRUE(QImage(shown).size() == QSize(144, 144)) << "the rounded copy, not the file itself";
}

}  // namespace
