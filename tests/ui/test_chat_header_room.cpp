// The chat page's header laid out at the interface scales a user can choose: the title and
// subtitle column takes the room beside the avatar and the buttons, and a title and status
// that show whole at the normal scale show whole at every larger one.
#include "conversation/chat_screen.h"
#include "conversation/chat_screen_metrics.h"
#include "ui_kit/look.h"

#include "widget_app_test_support.h"

#include <bb/cascades/container.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/pane.h>

#include <QWidget>

#include <memory>

#include <gtest/gtest.h>

using namespace bb::cascades;

namespace {

bb::cascades::Application *app() { return widget_test::ensureCascadesAppWithDataDir("conversation_test"); }

// The width of the screen the issue was seen on.
constexpr float kScreenWidth = 768;

// A chat page alone in a window of the screen's width, built at one interface scale.
struct HeaderAtScale {
    explicit HeaderAtScale(float scale) {
        app();
        qputenv("CORVID_UI_SCALE", QByteArray::number(scale));
        look = std::make_unique<Look>(qEnvironmentVariable("CORVID_PROGRAM_DIR"), QString());
        look->detectUiScale(false, [](const QString &) {});
        qunsetenv("CORVID_UI_SCALE");
        screen = std::make_unique<ChatScreen>(*look, qEnvironmentVariable("CORVID_PROGRAM_DIR"));
        root = new Container();
        root->setPreferredSize(kScreenWidth, 1280);
        root->add(screen->chatScreen);
        screen->chatScreen->setVisible(true);
        page = new Page();
        page->setContent(root);
        app()->setScene(page);
    }
    ~HeaderAtScale() {
        app()->setScene(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void show(const QString &title, const QString &subtitle) {
        screen->chatTitleLabel->setText(title);
        screen->chatSubtitleLabel->setText(subtitle);
        screen->chatSubtitleLabel->setVisible(true);
        screen->callButton->setVisible(true);
        widget_test::settleLayout();
    }
    static QRect frame(QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

    std::unique_ptr<Look> look;
    std::unique_ptr<ChatScreen> screen;
    Container *root = nullptr;
    Page *page = nullptr;
};

// A private chat's title and status as the header shows them at the normal scale, whole.
const QString kTitle = QStringLiteral("Multi Line Name");
const QString kStatus = QStringLiteral("last seen 2024-05-29 16:43");

TEST(ChatHeaderRoom, TheTitleColumnTakesTheRoomBesideTheAvatarAndButtonsAtEveryScale) {
    // Small, the automatic scale of this screen, normal, Large and an override of 1.3.
    for (const float scale : {0.6f, 0.83f, 1.0f, 1.15f, 1.3f}) {
        SCOPED_TRACE(scale);
        HeaderAtScale h(scale);
        h.show(kTitle, kStatus);
        ChatScreen &s = *h.screen;
        auto *column = qobject_cast<Container *>(s.chatTitleLabel->parent());
        ASSERT_TRUE(column);
        const QRect header = HeaderAtScale::frame(s.chatHeaderBar), avatar = HeaderAtScale::frame(s.avatarButton),
                    col = HeaderAtScale::frame(column), call = HeaderAtScale::frame(s.callButton),
                    more = HeaderAtScale::frame(s.overflowButton), back = HeaderAtScale::frame(s.backButton);
        ASSERT_EQ(header.width(), int(kScreenWidth));
        const ChatScreenMetrics m = chat_screen_metrics(scale);
        // The column runs from the spacer after the avatar to the call button.
        EXPECT_NEAR(col.left(), avatar.right() + 1 + m.avatarSpacer, 1.5);
        EXPECT_NEAR(col.right() + 1, call.left(), 1.0);
        EXPECT_EQ(call.right() + 1, more.left());
        EXPECT_EQ(more.right() + 1, header.right() + 1);
        // The buttons stay large enough to hit and to show their whole icons.
        for (const QRect &button : {back, call, more}) {
            EXPECT_GE(button.width(), 72);
            EXPECT_EQ(button.height(), int(m.H + 0.5f));
        }
        for (Container *button : {s.backButton.data(), s.callButton.data()}) {
            auto *icon = button->findChild<ImageView *>();
            ASSERT_TRUE(icon);
            EXPECT_GE(icon->width(), 64) << button->objectName().toStdString();
            EXPECT_NEAR(HeaderAtScale::frame(icon).center().x(), HeaderAtScale::frame(button).center().x(), 1.0);
        }
        // The fonts grow with the scale and the room with them: at least the 278 px in which
        // these texts were seen whole at the normal scale (title font 99 %), grown alike.
        EXPECT_GE(col.width(), 278 * m.titleFont / 99);
        EXPECT_EQ(s.chatTitleLabel->shownText(), kTitle);
        EXPECT_EQ(s.chatSubtitleLabel->shownText(), kStatus);
    }
}

}  // namespace
