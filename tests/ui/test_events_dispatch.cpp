// The controller in-process, in service mode with a test listener as the service: the event
// dispatcher, the login and connection events, the login actions and the poll timing.
#include "app/controller.h"
#include "ui_kit/file_transfers.h"
#include "ui_kit/info_tables.h"

#include "chats/chat_list_controller.h"
#include "chats/chat_list_model.h"
#include "conversation/conversation_controller.h"
#include "ui_kit/download_queue.h"
#include "conversation/history/message_history.h"
#include "files/files_cache_page.h"
#include "files/files_part.h"
#include "viewers/photo_viewer.h"
#include "viewers/video_viewer.h"
#include "common/event_catalog.h"
#include "event_link/event_fields.h"
#include "links/invocations.h"
#include "login/login_screen.h"
#include "ui_kit/look.h"

#include "service_ui_test_support.h"

#include <bb/cascades/button.h>
#include <bb/cascades/color.h>
#include <bb/cascades/container.h>
#include <bb/cascades/datamodel.h>
#include <bb/cascades/imageview.h>
#include <bb/cascades/label.h>
#include <bb/cascades/listview.h>
#include <bb/cascades/textcontrols.h>
#include <bb/multimedia/MediaError.h>
#include <bb/multimedia/MediaState.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

struct DispatchFixture : ServiceBackedUiFixture {
    void event(const char *json) { ui->handleEventMap(QJsonDocument::fromJson(json).object().toVariantMap()); }

    // The service started the backend again: it announces itself as `pid` and goes through its
    // states to "Ready"; before "Ready" no line that `notAskedBeforeReady` matches was sent.
    void backendStartedAgain(int pid, const char *notAskedBeforeReady) {
        event(QStringLiteral(R"({"type":"backend_run","pid":%1,"mono_ms":1})").arg(pid).toUtf8().constData());
        event(R"({"type":"auth_state","state":"Unknown"})");
        event(R"({"type":"auth_state","state":"WaitZuvovParameters"})");
        EXPECT_TRUE(sentLines().filter(QRegularExpression(notAskedBeforeReady)).isEmpty())
            << "sent before backend " << pid << " was Ready";
        event(R"({"type":"auth_state","state":"Ready"})");
    }

    // Command lines the service would have received.
    QStringList sentLines() {
        QStringList lines;
        for (const QByteArray &data : received(50)) lines.append(QString::fromUtf8(data));
        return lines;
    }

    QStringList toasts() {
        QStringList bodies;
        QFile trace(QString::fromStdString(dir.file("trace.jsonl")));
        if (!trace.open(QIODevice::ReadOnly)) return bodies;
        for (const QByteArray &line : trace.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind") == "toast" && o.value("event") == "show") bodies.append(o.value("body").toString());
        }
        return bodies;
    }

    QStringList visibleScreens() {
        QStringList names;
        for (auto *screen : ui->allScreens())
            if (screen->isVisible()) names.append(screen->objectName());
        return names;
    }
};

TEST_F(DispatchFixture, FirstReadyShowsTheChatListAndLoadsItOnce) {
    EXPECT_EQ(visibleScreens(), QStringList{"login_screen"});
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(ui->statusText(), "Auth: Ready");
    EXPECT_TRUE(ui->isAuthorized());
    EXPECT_EQ(visibleScreens(), QStringList{"chat_list_screen"});
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
}

TEST_F(DispatchFixture, AuthChangeLeavesExactlyOneScreenVisible) {
    event(R"({"type":"auth_state","state":"Ready"})");
    ui->openChatById(42, QString());
    ui->proxyScreen->setVisible(true);
    ui->photoViewerScreen->setVisible(true);
    event(R"({"type":"auth_state","state":"WaitZuvovParameters"})");
    EXPECT_EQ(visibleScreens(), QStringList{"login_screen"});
    EXPECT_EQ(ui->currentChatId(), 0);
    ui->interfaceScreen->setVisible(true);
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(visibleScreens(), QStringList{"chat_list_screen"});
}

TEST_F(DispatchFixture, BackendRestartKeepsTheAccountALogoutForgetsIt) {
    bool forgotRealLogout = false;
    ui->registerLoginResetHandler([&](bool realLogout) { forgotRealLogout = forgotRealLogout || realLogout; });
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"user_info","user_id":7,"name":"Alice"})");
    event(R"({"type":"chat_info","chat_id":9,"about":"x"})");
    ASSERT_FALSE(ui->infoTables().chatInfo(9).isEmpty());
    // A restarted backend reports its states before "Ready" again: same account.
    event(R"({"type":"auth_state","state":"WaitZuvovParameters"})");
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
    EXPECT_TRUE(ui->infoTables().chatInfo(9).isEmpty());
    EXPECT_EQ(ui->infoTables().userInfo(7).value("name"), "Alice");
    EXPECT_FALSE(forgotRealLogout);
    // A logout: the next account must load its own chats and see none of these.
    event(R"({"type":"auth_state","state":"WaitPhoneNumber"})");
    EXPECT_TRUE(forgotRealLogout);
    EXPECT_TRUE(ui->infoTables().userInfo(7).isEmpty());
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
}

// The first chat load, cut short by the backend's end (no "chats_end" came), is asked of the
// backend the service started again once it is Ready; a load that ended is not asked twice.
TEST_F(DispatchFixture, ABackendStartedAgainDuringTheFirstChatLoadIsAskedForItAgain) {
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
    event(R"({"type":"chats_begin","gen":1})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10"})");
    backendStartedAgain(2, "^chats");
    EXPECT_EQ(sentLines().filter(QRegularExpression("^chats")), QStringList{"chats 60"});
    EXPECT_TRUE(ui->logText().contains("ui: chat list load cut short by the backend's end, asked again"));
    event(R"({"type":"chats_begin","gen":1})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10"})");
    event(R"({"type":"chats_end","gen":1})");
    EXPECT_EQ(ui->chatListPart().rows()->size(), 1);
    backendStartedAgain(3, "^chats");
    EXPECT_TRUE(sentLines().filter(QRegularExpression("^chats")).isEmpty());
}

// A backend that announces its start while the user is logged in (the service started it
// again after the last one ended) keeps the screen and the open chat through its states before
// "Ready"; the pictures the old one took are asked of it once it is Ready. A state that asks for
// a login after it is a logout as ever.
TEST_F(DispatchFixture, ABackendStartedAgainWhileLoggedInKeepsTheScreenAndTheChat) {
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10","photo_small_id":77})");
    ui->openChatById(42, QString());
    DownloadQueue &avatars = ui->files().avatarQueue();
    avatars.onTick();
    const auto downloads = [this] { return sentLines().filter(QRegularExpression("^download")); };
    EXPECT_EQ(downloads(), QStringList{"download 77"});

    event(R"({"type":"backend_run","pid":2,"mono_ms":1})");
    for (const char *state : {"Unknown", "WaitZuvovParameters"}) {
        event(QStringLiteral(R"({"type":"auth_state","state":"%1"})").arg(state).toUtf8().constData());
        avatars.onTick();
        EXPECT_EQ(visibleScreens(), QStringList{"chat_screen"}) << state;
        EXPECT_EQ(ui->currentChatId(), 42) << state;
        EXPECT_TRUE(ui->isAuthorized()) << state;
        EXPECT_TRUE(downloads().isEmpty()) << state;
    }
    event(R"({"type":"auth_state","state":"Ready"})");
    avatars.onTick();
    EXPECT_EQ(visibleScreens(), QStringList{"chat_screen"});
    EXPECT_EQ(ui->currentChatId(), 42);
    EXPECT_EQ(downloads(), QStringList{"download 77"});

    event(R"({"type":"backend_run","pid":3,"mono_ms":1})");
    event(R"({"type":"auth_state","state":"WaitPhoneNumber"})");
    EXPECT_EQ(visibleScreens(), QStringList{"login_screen"});
    EXPECT_EQ(ui->currentChatId(), 0);
    EXPECT_FALSE(ui->isAuthorized());
}

// The open chat across a backend the service started again: the new backend is told "open"
// once it is Ready (not before), and its first page brings the message that came while no
// backend ran into the list once, the rows already shown not doubled. A list the user scrolled
// away from its end is opened around its first row, which it goes back to; a comment thread is
// opened again through its post.
TEST_F(DispatchFixture, ABackendStartedAgainWhileLoggedInIsToldTheOpenChat) {
    ConversationController &conversation = ui->conversationPart();
    const auto page = [this](std::initializer_list<int> newestFirst) {
        event(R"({"type":"history_begin","chat_id":42,"gen":1,"clear":true})");
        event(R"({"type":"history_clear","chat_id":42,"gen":1})");
        for (int id : newestFirst)
            event(QStringLiteral(R"({"type":"message","chat_id":42,"gen":1,"id":%1,"outgoing":false,"text":"m%1"})")
                      .arg(id)
                      .toUtf8()
                      .constData());
        event(QStringLiteral(R"({"type":"history_end","chat_id":42,"gen":1,"clear":true,"count":%1})")
                  .arg(int(newestFirst.size()))
                  .toUtf8()
                  .constData());
    };
    const auto shownIds = [&conversation] {
        QList<qint64> ids;
        bb::cascades::ArrayDataModel *model = conversation.messagesModel();
        for (int i = 0; model && i < model->size(); ++i) ids.append(model->value(i).toMap().value("id").toLongLong());
        return ids;
    };

    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10"})");
    ui->openChatById(42, QString());
    conversation.onOpenChatTimeout();
    EXPECT_EQ(sentLines().filter(QRegularExpression("^open")), QStringList{"open 42"});
    page({2, 1});
    ASSERT_EQ(shownIds(), (QList<qint64>{1, 2}));
    conversation.composer().setComposerText("half a reply");

    backendStartedAgain(2, "^open");
    EXPECT_EQ(sentLines().filter(QRegularExpression("^open")), QStringList{"open 42"});
    page({3, 2, 1});
    event(R"({"type":"message_new","chat_id":42,"id":3,"outgoing":false,"text":"m3"})");
    EXPECT_EQ(shownIds(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(visibleScreens(), QStringList{"chat_screen"});
    EXPECT_EQ(conversation.composer().composerTextValue(), "half a reply");

    // The row the list reports at its top is where the user is.
    conversation.onMessagesAtEndChanged(false);
    sentLines();
    const int top = std::max(0, conversation.history().firstVisibleMessageIndex());
    const qint64 topId = shownIds().value(top);
    backendStartedAgain(3, "^open");
    EXPECT_EQ(sentLines().filter(QRegularExpression("^open")), QStringList{QStringLiteral("open 42 %1").arg(topId)});
    EXPECT_EQ(conversation.history().pendingJumpMessageId(), topId);

    // A comment thread is opened again through its post.
    conversation.onCommentsTapped(77);
    event(R"({"type":"thread_info","channel_chat_id":42,"post_message_id":77,"thread_chat_id":900,
              "message_thread_id":5})");
    ASSERT_TRUE(conversation.openChat().threadMode);
    sentLines();
    backendStartedAgain(4, "^open");
    EXPECT_EQ(sentLines().filter(QRegularExpression("^(open|thread_open)")), QStringList{"thread_open 42 77 60"});
    EXPECT_EQ(ui->currentChatId(), 900);

    // On the chat list no chat is opened again.
    conversation.onBackToChats(nullptr);
    backendStartedAgain(5, "^open");
    EXPECT_TRUE(sentLines().filter(QRegularExpression("^(open|thread_open)")).isEmpty());
}

// The downloads across a backend restart: nothing goes to a backend that is not Ready, the
// chat list's pictures and the file the user waits for (its chat closed with the login) are
// asked again at Ready; a logout forgets them.
TEST_F(DispatchFixture, ARestartedBackendIsAskedAgainForThePicturesAndTheUsersFile) {
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10","photo_small_id":77})");
    event(R"({"type":"chat","id":43,"title":"Other","chat_type":"private","order":"9","photo_small_id":78})");
    FileTransfers &files = ui->files();
    DownloadQueue &avatars = files.avatarQueue();
    ui->openChatById(42, QString());
    files.setPendingFileId(500);
    files.copyToDownloadsOnArrival(500, "report.pdf");
    files.requestForUser(500);
    avatars.onTick();
    files.mediaQueue().onTick();
    const auto downloads = [this] { return sentLines().filter(QRegularExpression("^download")); };
    EXPECT_EQ(downloads(), (QStringList{"download 77", "downloadp 500"}));

    for (const char *state : {"WaitZuvovParameters", "Closing"}) {
        event(QStringLiteral(R"({"type":"auth_state","state":"%1"})").arg(state).toUtf8().constData());
        avatars.onTick();
        files.mediaQueue().onTick();
        EXPECT_TRUE(downloads().isEmpty()) << state;
    }
    EXPECT_EQ(ui->currentChatId(), 0);
    event(R"({"type":"auth_state","state":"Ready"})");
    for (int i = 0; i < 3; ++i) {
        avatars.onTick();
        files.mediaQueue().onTick();
    }
    EXPECT_EQ(downloads(), (QStringList{"download 77", "downloadp 500", "download 78"}));
    EXPECT_EQ(files.pendingFileId(), 500);

    event(R"({"type":"auth_state","state":"WaitPhoneNumber"})");
    event(R"({"type":"auth_state","state":"Ready"})");
    avatars.onTick();
    files.mediaQueue().onTick();
    EXPECT_TRUE(downloads().isEmpty());
    EXPECT_EQ(files.pendingFileId(), 0);
    EXPECT_FALSE(files.hasIntents());
}

TEST_F(DispatchFixture, PendingUserNameIsResolvedOnceWhenAuthorized) {
    // A link tapped before the login: its name waits.
    ui->linksPart().handleTgUrl(QUrl("tg://resolve?domain=%20durov%20"), "test");
    EXPECT_EQ(ui->linksPart().pendingUserName(), "durov");
    event(R"({"type":"auth_state","state":"WaitCode"})");
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(sentLines(), (QStringList{"chats 60", "resolve durov"}));
}

// Each error the user is told about is told once: a refused text send only in the composer's
// words, whether the user is logged in or not. (A failed forward is the message actions' to tell.)
TEST_F(DispatchFixture, TdErrorToastsForLoginAndSendingOrWhileLoggedOut) {
    struct Case {
        bool authorized;
        const char *extra;
        QStringList toasts;  // "%1" is the error's message
    };
    const Case cases[] = {
        {true, "checkCode", {"%1"}},
        {true, "send:5:1", {"Message not sent: %1"}},
        {false, "send:5:2", {"Message not sent: %1"}},
        {true, "sendfile:1", {"%1"}},
        {true, "react:1:2", {"%1"}},
        {true, "forward:1", {"Forward failed: %1"}},
        {true, "Send:1", {}},
        {true, "setPhoneX", {}},
        {false, "forward:1", {"Forward failed: %1"}},  // once, after the session was lost too
        {false, "", {"%1"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        event(c.authorized ? R"({"type":"auth_state","state":"Ready"})"
                           : R"({"type":"auth_state","state":"WaitCode"})");
        const QString message = QString("failure %1").arg(++n);
        const QJsonObject error{{"@type", "error"}, {"code", 400}, {"message", message}, {"@extra", c.extra}};
        const int before = toasts().size();
        ui->handleEventMap(QVariantMap{
            {"type", "td_error"}, {"json", QString::fromUtf8(QJsonDocument(error).toJson(QJsonDocument::Compact))}});
        QStringList expected;
        for (const QString &toast : c.toasts) expected << toast.arg(message);
        EXPECT_EQ(toasts().mid(before), expected) << c.extra << " authorized=" << c.authorized;
        EXPECT_TRUE(ui->logText().contains(QString("[event] td_error extra=%1 message=%2").arg(c.extra, message)));
    }
    event(R"({"type":"td_error","json":"not json"})");
    event(R"({"type":"td_error"})");
    EXPECT_EQ(ui->logText().count("[event] td_error\n"), 2);
}

TEST_F(DispatchFixture, CodeDeliveryNames) {
    for (const char *delivery : {"telegram_message", "sms", "call", "flash_call", "missed_call", "  "})
        ui->handleEventMap(QVariantMap{{"type", "code_info"}, {"delivery", delivery}});
    EXPECT_EQ(toasts(), (QStringList{"Code sent via Telegram", "Code sent via SMS", "Code sent via Call",
                                     "Code sent via Flash call", "Code sent via missed_call"}));
}

// "Resend code": the code information that answers it says how the new code comes; a refused
// resend is told as the library says it, and the next code information is an ordinary one.
TEST_F(DispatchFixture, ResentCodeSaysHowTheNewCodeComes) {
    ASSERT_EQ(startService(), QStringList{"state"});
    struct Step {
        const char *what;
        std::function<void()> action;
        QStringList toasts;
    };
    auto codeInfo = [this](const char *delivery) {
        return [this, delivery] { ui->handleEventMap(QVariantMap{{"type", "code_info"}, {"delivery", delivery}}); };
    };
    auto resend = [this] { ui->onResendCode(); };
    auto refused = [this] {
        event(
            R"({"type":"td_error","json":"{\"@type\":\"error\",\"code\":400,\"message\":\"Authentication code can't be resent\",\"@extra\":\"resend\"}"})");
    };
    const Step steps[] = {
        {"first code", codeInfo("sms"), {"Code sent via SMS"}},
        {"resend tapped", resend, {}},
        {"the new code's way", codeInfo("call"), {"New code sent via Call"}},
        {"the same way reported again", codeInfo("call"), {"Code sent via Call"}},
        {"resend tapped again", resend, {}},
        {"no further way", refused, {"Authentication code can't be resent"}},
        {"code information after the refusal", codeInfo("sms"), {"Code sent via SMS"}},
    };
    for (const Step &step : steps) {
        const int before = toasts().size();
        step.action();
        EXPECT_EQ(toasts().mid(before).join(" | "), step.toasts.join(" | ")) << step.what;
    }
    EXPECT_EQ(sentLines(), (QStringList{"resend", "resend"}));
}

TEST_F(DispatchFixture, SimpleStatusEvents) {
    struct Case {
        const char *json;
        const char *status;
    };
    const Case cases[] = {
        {R"({"type":"backend_ready","client_id":1})", "Backend ready"},
        {R"({"type":"need","what":"code"})", "Need: code"},
        {R"({"type":"td_closed"})", "ZUVov closed"},
        {R"({"type":"hub_notify_message","chat_id":1})", "ZUVov closed"},
        {R"({"type":"no_such_event"})", "ZUVov closed"},
        {R"({"state":"Ready"})", "ZUVov closed"},
    };
    for (const Case &c : cases) {
        event(c.json);
        EXPECT_EQ(ui->statusText(), c.status) << c.json;
    }
    EXPECT_FALSE(ui->logText().contains("hub_notify"));
    EXPECT_FALSE(ui->logText().contains("no_such_event"));
}

TEST_F(DispatchFixture, ConnectionStateDefaultsToUnknown) {
    event(R"({"type":"connection_state","state":"connecting"})");
    EXPECT_EQ(ui->connectionState, "connecting");
    event(R"({"type":"connection_state"})");
    EXPECT_EQ(ui->connectionState, "unknown");
}

TEST_F(DispatchFixture, RegisteredHandlersRunInOrderForTheirTypeOnly) {
    QStringList calls;
    ui->registerEventHandler(corvid::Event::Chat,
                             [&](const QVariantMap &e) { calls << "a" + e.value("chat_id").toString(); });
    ui->registerEventHandler(corvid::Event::Chat,
                             [&](const QVariantMap &e) { calls << "b" + e.value("chat_id").toString(); });
    ui->registerEventHandler(corvid::Event::ChatsEnd, [&](const QVariantMap &) { calls << "end"; });
    event(R"({"type":"chat","chat_id":9221294780217032704})");
    event(R"({"type":"chats_end"})");
    event(R"({"type":"chat_title","chat_id":1})");
    EXPECT_EQ(calls, (QStringList{"a9221294780217032704", "b9221294780217032704", "end"}));
}

// Handlers are registered by the catalog's type, so a misspelt type cannot be registered; a
// line whose "type" is outside the catalog, or differs from a type only in case or blanks,
// reaches no handler.
TEST_F(DispatchFixture, ATypeOutsideTheCatalogReachesNoHandler) {
    int runs = 0;
    ui->registerEventHandler(corvid::Event::ChatTitle, [&](const QVariantMap &) { ++runs; });
    for (const char *line : {R"({"type":"chat_titel","chat_id":1})", R"({"type":"Chat_title","chat_id":1})",
                             R"({"type":"chat_title ","chat_id":1})", R"({"type":"","chat_id":1})", R"({"chat_id":1})"})
        event(line);
    EXPECT_EQ(runs, 0);
    event(R"({"type":"chat_title","chat_id":1})");
    EXPECT_EQ(runs, 1);
}

TEST_F(DispatchFixture, PhoneNumberKeepsDigitsAndOneLeadingPlus) {
    ASSERT_EQ(startService(), QStringList{"state"});
    bb::cascades::TextField phone;
    ui->phoneField = &phone;
    struct Case {
        QString typed;
        QString shown;
        const char *sent;  // nullptr: nothing sent, toast instead
    };
    const Case cases[] = {
        {" +1 (555) 010-0 ", "+15550100", "phone +15550100"},
        {"44+7+9", "4479", "phone 4479"},
        {"+", "+", "phone +"},
        {QString::fromUtf8("+\xD9\xA1\xD9\xA2\xD9\xA3"), "+123", "phone +123"},  // Arabic-Indic digits
        {"abc", "", nullptr},
    };
    for (const Case &c : cases) {
        phone.setText(c.typed);
        ui->onSendPhone();
        EXPECT_EQ(phone.text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(sentLines(), c.sent ? QStringList{c.sent} : QStringList{}) << c.typed.toStdString();
    }
    EXPECT_EQ(toasts(), QStringList{"Enter phone (+E.164)"});
    ui->phoneField = nullptr;
}

// START replaces the service's backend: login steps taken before the service has answered it
// wait (the newest of each word), other lines go at once.
TEST_F(DispatchFixture, LoginLinesWaitUntilTheServiceHasAnsweredStart) {
    bb::cascades::TextField phone, code;
    ui->phoneField = &phone;
    ui->codeField = &code;
    phone.setText("+15550100");
    ui->onSendPhone();
    phone.setText("+15550199");
    ui->onSendPhone();
    code.setText("12345");
    ui->onSendCode();
    // Held only until the service has proven itself, which it does at once here (each time).
    EXPECT_EQ(ui->sendLine("chats 60"), SendResult::Held);
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
    EXPECT_EQ(ui->sendLine("chats 60"), SendResult::Held);
    EXPECT_EQ(sentLines(), QStringList{"chats 60"});
    EXPECT_EQ(ui->heldLoginLines(), (QStringList{"phone +15550199", "code 12345"}));
    EXPECT_EQ(startService(), (QStringList{"phone +15550199", "code 12345", "state"}));
    EXPECT_EQ(ui->heldLoginLines(), QStringList{});
    // Once answered, login lines go at once.
    ui->onSendCode();
    EXPECT_EQ(sentLines(), QStringList{"code 12345"});
    ui->phoneField = nullptr;
    ui->codeField = nullptr;
}

TEST_F(DispatchFixture, CodeAndPasswordAreSentAsTypedAndNeverLogged) {
    ASSERT_EQ(startService(), QStringList{"state"});
    bb::cascades::TextField code, password;
    ui->codeField = &code;
    ui->passwordField = &password;
    code.setText("");
    ui->onSendCode();
    code.setText("12345");
    ui->onSendCode();
    password.setText("s3cret pass");
    ui->onSendPassword();
    ui->onResendCode();
    EXPECT_EQ(sentLines(), (QStringList{"code", "code 12345", "password s3cret pass", "resend"}));
    EXPECT_FALSE(ui->logText().contains("12345"));
    EXPECT_FALSE(ui->logText().contains("s3cret"));
    ui->codeField = nullptr;
    ui->passwordField = nullptr;
}

// The login's status line is part of the login form, after its last button: it goes with the
// form and is not shown above the chat list.
TEST_F(DispatchFixture, StatusLineSitsInTheLoginFormAfterTheLastButton) {
    LoginScreen &login = ui->loginPart();
    ASSERT_NE(login.statusLabel, nullptr);
    EXPECT_EQ(login.statusLabel->objectName(), "status_label");
    const QList<bb::cascades::Control *> form =
        login.form->findChildren<bb::cascades::Control *>(QString(), Qt::FindDirectChildrenOnly);
    const int button = form.indexOf(login.passwordButton);
    ASSERT_GE(button, 0);
    ASSERT_EQ(form.indexOf(login.statusLabel), button + 1);
    EXPECT_EQ(login.statusLabel->window()->findChildren<bb::cascades::Label *>("status_label").size(), 1);

    event(R"({"type":"need","what":"code"})");
    EXPECT_EQ(login.statusLabel->text(), "Need: code");
    EXPECT_TRUE(login.statusLabel->isVisibleTo(login.statusLabel->window()));
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(login.statusLabel->text(), "Auth: Ready");
    EXPECT_TRUE(ui->chatListScreen->isVisible());
    EXPECT_FALSE(login.statusLabel->isVisibleTo(login.statusLabel->window()));
}

// Applying the theme walks the parts registered with the look, each recolouring its own
// controls; a part registered later is walked too.
TEST_F(DispatchFixture, ApplyingTheThemeWalksEveryPart) {
    struct Recorder : ThemedPart {
        QList<bool> seen;
        void applyLook(const Look &look) override { seen.append(look.darkTheme()); }
    } recorder;
    ui->look().registerPart(&recorder);
    ui->look().registerPart(&recorder);  // once is enough
    for (bool dark : {false, true, false}) {
        ui->look().setDarkTheme(dark);
        ui->applyTheme();
        const unsigned bar = theme_color(ThemeRole::Bar, dark);
        EXPECT_EQ(ui->loginPart().headerBar->background().argb(), bar) << dark;
        EXPECT_EQ(ui->chatListPart().headerBar()->background().argb(), bar) << dark;
        EXPECT_EQ(ui->loginPart().titleLabel->textStyle()->color().argb(), theme_color(ThemeRole::Text, dark));
        EXPECT_EQ(ui->conversationPart().chatScreen().chatHeaderBar->background().argb(), bar) << dark;
        EXPECT_EQ(ui->messagesList->property("ui_dark_theme").toBool(), dark);
        EXPECT_TRUE(ui->conversationPart().chatScreen().jumpBottomIcon->imageSource().path().endsWith(
            dark ? "ic_to_bottom.png" : "dropdown_arrow.png"));
    }
    EXPECT_EQ(recorder.seen, (QList<bool>{false, true, false}));
}

// A tap on a chat row shows the chat page and asks for the chat's details, then its history.
TEST_F(DispatchFixture, TappingAChatRowOpensTheChatPage) {
    event(R"({"type":"auth_state","state":"Ready"})");
    event(R"({"type":"chat","id":42,"title":"Answer","chat_type":"private","order":"10"})");
    sentLines();
    emit ui->chatsList->triggered(QVariantList{ui->findChatIndexById(42)});
    EXPECT_EQ(visibleScreens(), QStringList{"chat_screen"});
    EXPECT_EQ(ui->currentChatId(), 42);
    EXPECT_EQ(ui->conversationPart().chatScreen().chatTitleLabel->text(), "Answer");
    EXPECT_EQ(sentLines(), QStringList{"chat_info 42"});
    ui->conversationPart().onOpenChatTimeout();
    EXPECT_EQ(sentLines(), QStringList{"open 42"});
    // Back on the chat list, a new login state keeps it there.
    ui->conversationPart().onBackToChats(nullptr);
    EXPECT_EQ(sentLines(), QStringList{"close 42"});
    event(R"({"type":"auth_state","state":"Ready"})");
    EXPECT_EQ(visibleScreens(), QStringList{"chat_list_screen"});
}

// The answer to a link's user name opens the found chat; its picture is fetched through the
// avatar queue, unless it is already here, when the header shows it at once.
TEST_F(DispatchFixture, AResolvedLinkOpensItsChatAndFetchesItsPicture) {
    event(R"({"type":"auth_state","state":"Ready"})");
    sentLines();
    ConversationController &conversation = ui->conversationPart();
    DownloadQueue &avatars = ui->files().avatarQueue();
    ui->linksPart().handleTgUrl(QUrl("tg://resolve?domain=corvid_news"), "test");
    event(R"({"type":"tg_resolve","username":"Corvid_News","chat_id":-1000000000603,"title":"Corvid News",
              "chat_type":"channel","photo_small_id":77})");
    EXPECT_EQ(ui->currentChatId(), -1000000000603);
    EXPECT_EQ(conversation.chatScreen().chatTitleLabel->text(), "Corvid News");
    EXPECT_TRUE(conversation.chatScreen().chatAvatarLetter->isVisible());
    EXPECT_EQ(avatars.waiting(), QList<qint64>{77});
    avatars.onTick();
    EXPECT_TRUE(sentLines().contains("download 77"));

    // The picture of the next chat is already here.
    const QString picture = QString::fromStdString(dir.file("data/avatar78.png"));
    ui->files().wantAvatar(78);
    event(QStringLiteral(R"({"type":"file","id":78,"path":"%1"})").arg(picture).toUtf8().constData());
    ui->linksPart().handleTgUrl(QUrl("tg://resolve?domain=corvid_dev"), "test");
    event(R"({"type":"tg_resolve","username":"corvid_dev","chat_id":-601,"title":"Corvid Dev",
              "chat_type":"supergroup","photo_small_id":78})");
    EXPECT_EQ(ui->currentChatId(), -601);
    EXPECT_FALSE(avatars.isQueued(78));
    EXPECT_FALSE(conversation.chatScreen().chatAvatarLetter->isVisible());
    EXPECT_EQ(conversation.chatScreen().chatAvatarImage->imageSource(), QUrl::fromLocalFile(picture));
}

// The open chat's side of the chat events runs after the list has applied an event about the
// open chat, and for no other chat. The observer runs after every part's handlers; it sees the
// events about the chat that was open when they arrived.
TEST_F(DispatchFixture, OpenChatHandlersRunForTheOpenChatAfterTheList) {
    event(R"({"type":"chat","id":42,"title":"Old","order":"10"})");
    event(R"({"type":"chat","id":7,"title":"Seven","order":"5"})");
    ui->openChatById(42, QString());
    QStringList seen;
    qint64 openAtArrival = 0;
    const auto eventAboutChat = [&](const char *json) {
        openAtArrival = ui->currentChatId();
        event(json);
    };
    const auto observe = [&](corvid::Event type, corvid::EventMember chatMember) {
        ui->registerEventHandler(type, [&, type, chatMember](const QVariantMap &e) {
            if (corvid::eventInt64(e, chatMember) != openAtArrival) return;
            if (type == corvid::Event::ChatTitle)
                seen << QString("%1:%2").arg(e.value("chat_id").toString(),
                                             ui->chatList->rowForChat(42).value("title").toString());
            if (type == corvid::Event::Chat) seen << "chat:" + e.value("id").toString();
            if (type == corvid::Event::ChatDeleted)
                seen << "deleted:" + e.value("chat_id").toString() + " open=" + QString::number(ui->currentChatId());
        });
    };
    observe(corvid::Event::ChatTitle, corvid::EventMember::ChatId);
    observe(corvid::Event::Chat, corvid::EventMember::Id);
    observe(corvid::Event::ChatDeleted, corvid::EventMember::ChatId);
    eventAboutChat(R"({"type":"chat_title","chat_id":7,"title":"Other"})");
    eventAboutChat(R"({"type":"chat_title","chat_id":42,"title":"New"})");
    eventAboutChat(R"({"type":"chat","id":42,"title":"New"})");
    eventAboutChat(R"({"type":"chat","id":7,"title":"Seven"})");
    eventAboutChat(R"({"type":"chat_deleted","chat_id":7})");
    eventAboutChat(R"({"type":"chat_deleted","chat_id":42})");
    eventAboutChat(R"({"type":"chat_title","chat_id":42,"title":"After"})");
    // The list has left the deleted open chat before its handlers run.
    EXPECT_EQ(seen, (QStringList{"42:New", "chat:42", "deleted:42 open=0"}));
    EXPECT_EQ(ui->chatList->findChatIndexById(42), -1);
    EXPECT_TRUE(ui->chatListScreen->isVisible());
}

// The start-up steps later parts complete run once, on the first turn of the event loop, in
// their fixed order whatever the order of registration; a late registration runs at once.
TEST_F(DispatchFixture, StartupStepsRunOnceInTheirOrder) {
    QStringList ran;
    ui->registerStartupStep(DuVezudOzoda::StartupStep::PendingShare, [&] { ran << "share"; });
    ui->registerStartupStep(DuVezudOzoda::StartupStep::OpenFromHub, [&] { ran << "hub1"; });
    ui->registerStartupStep(DuVezudOzoda::StartupStep::OpenFromHub, [&] { ran << "hub2"; });
    EXPECT_TRUE(ran.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"hub1", "hub2", "share"}));
    ui->registerStartupStep(DuVezudOzoda::StartupStep::OpenFromHub, [&] { ran << "late"; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (QStringList{"hub1", "hub2", "share", "late"}));
}

// The poll: ten ticks at the active interval after activity, then idle; slower in the
// background.
TEST_F(DispatchFixture, PollIntervalFollowsActivity) {
    QFile events(QString::fromStdString(dir.file("data/backend_events.jsonl")));
    ASSERT_TRUE(events.open(QIODevice::Append));
    events.write("{\"type\":\"need\",\"what\":\"phone\"}\n");
    events.flush();
    ui->onPoll();
    EXPECT_EQ(ui->statusText(), "Need: phone");
    EXPECT_EQ(ui->currentPollInterval(), 200);
    for (int quiet = 1; quiet <= 9; ++quiet) {
        ui->onPoll();
        EXPECT_EQ(ui->currentPollInterval(), 200) << quiet;
    }
    ui->onPoll();
    EXPECT_EQ(ui->currentPollInterval(), 1000);

    ui->onAppThumbnailed();
    EXPECT_EQ(ui->currentPollInterval(), 2500);
    events.write("{\"type\":\"need\",\"what\":\"code\"}\n");
    events.flush();
    ui->onPoll();
    EXPECT_EQ(ui->currentPollInterval(), 800);
    ui->onAppFullscreen();
    EXPECT_EQ(ui->currentPollInterval(), 1000);
    ui->onPoll();
    EXPECT_EQ(ui->currentPollInterval(), 200);
}

TEST_F(DispatchFixture, LogKeepsItsLast12000Characters) {
    ui->onLowMemory(bb::LowMemoryWarningLevel::LowPriority);  // starts from an empty log
    ui->appendLog(QString(11999, 'a') + "\n");
    ui->appendLog("bcd\n");
    EXPECT_EQ(ui->logText().size(), 12000);
    EXPECT_TRUE(ui->logText().endsWith("a\nbcd\n"));
}

TEST_F(DispatchFixture, InterfaceFileLogLinesCarryAUtcStamp) {
    ui->appendUiFileLog("ui: one");
    ui->appendUiFileLog("ui: two\n");
    QFile log(QString::fromStdString(dir.file("data/ui_debug.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z ui: (one|two)$");
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(stamp.match(lines.at(lines.size() - 2)).hasMatch()) << lines.at(lines.size() - 2).toStdString();
    EXPECT_TRUE(stamp.match(lines.last()).hasMatch()) << lines.last().toStdString();
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// The backend's own log is tailed only while the log view is open, from where it stood then.
TEST_F(DispatchFixture, BackendLogTailStartsWhenTheViewOpens) {
    QFile zuvovLog(QString::fromStdString(dir.file("data/zuvov.log")));
    ASSERT_TRUE(zuvovLog.open(QIODevice::Append));
    zuvovLog.write("[backend] AUTH_STATE Old\n");
    zuvovLog.flush();
    ui->onPoll();  // the view is hidden: the poll does not read the backend's log
    EXPECT_NE(ui->statusText(), "Auth: Old");
    ui->onToggleDebugLog();  // open: the tail starts at the present end
    EXPECT_EQ(ui->pollActivityCountdown(), 10);
    zuvovLog.write("[tdlib:2] AUTH_STATE Ignored\n[backend]  BACKEND_READY \n[backend] NEED co");
    zuvovLog.flush();
    EXPECT_TRUE(ui->tailZuvovLog());
    EXPECT_EQ(ui->statusText(), "Backend ready");
    zuvovLog.write("de\n");
    zuvovLog.flush();
    EXPECT_TRUE(ui->tailZuvovLog());
    EXPECT_EQ(ui->statusText(), "Need: code");
    EXPECT_FALSE(ui->tailZuvovLog());
    EXPECT_FALSE(ui->logText().contains("Old"));
    EXPECT_FALSE(ui->logText().contains("Ignored"));
    EXPECT_TRUE(ui->logText().contains("[backend] NEED code\n"));
    ui->onToggleDebugLog();
}

// Every line the interface writes to its log ends with exactly one line feed, whoever wrote
// it: a line left open runs into the next one ("ui: files cacheui: close files cache"), a
// doubled one leaves blank lines, and outside text with its own breaks must not start lines
// of its own.
struct LogAction {
    const char *name;
    std::function<void(DuVezudOzoda &)> run;
};

TEST_F(DispatchFixture, EveryLogLineEndsWithExactlyOneLineFeed) {
    using bb::multimedia::MediaError;
    using bb::multimedia::MediaState;
    const std::vector<LogAction> actions = {
        {"open and close the side menu",
         [](DuVezudOzoda &c) {
             c.onOpenMenu();
             c.onCloseMenu();
         }},
        {"files cache page",
         [](DuVezudOzoda &c) {
             c.onOpenFilesCache();
             c.filesPart().filesCachePage().onFilesCacheRecalculate();
             c.filesPart().filesCachePage().onFilesCacheClear();
             c.onCloseFilesCache();
         }},
        {"photo viewer closed", [](DuVezudOzoda &c) { c.filesPart().photoViewer().onCloseMediaViewer(); }},
        {"video player states and errors",
         [](DuVezudOzoda &c) {
             c.filesPart().videoViewer().onVideoMediaStateChanged(MediaState::Prepared);
             c.filesPart().videoViewer().onVideoMediaStateChanged(MediaState::Started);
             c.filesPart().videoViewer().onVideoError(MediaError::SourceUnavailable, 0);
         }},
        {"events",
         [](DuVezudOzoda &c) {
             c.handleEventMap({{"type", "send_ok"}});
             c.handleEventMap({{"type", "code_info"}, {"delivery", "sms"}});
             c.handleEventMap({{"type", "td_error"}});
         }},
        {"backend status lines", [](DuVezudOzoda &c) { c.handleOutput("FATAL disk full\nFATAL again\n"); }},
        {"a caller that still ends its line", [](DuVezudOzoda &c) { c.appendLog("ui: ended\n"); }},
        {"outside text with line breaks", [](DuVezudOzoda &c) { c.appendLog("ui: name=a\r\nb\nc\n\n"); }},
    };
    const QRegularExpression lineStart("^(ui|video|voice|backend|app|react): |^\\[event\\] |^FATAL ");
    const QRegularExpression prefixInside("\\S(ui|video|voice|backend|app|react): |\\S\\[event\\] ");
    for (const LogAction &action : actions) {
        ui->onLowMemory(bb::LowMemoryWarningLevel::LowPriority);  // an empty log
        action.run(*ui);
        const QString text = ui->logText();
        ASSERT_FALSE(text.isEmpty()) << action.name;
        EXPECT_TRUE(text.endsWith('\n')) << action.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains("\n\n")) << action.name << ": " << text.toStdString();
        EXPECT_FALSE(text.contains('\r')) << action.name;
        QStringList lines = text.split('\n');
        lines.removeLast();
        for (const QString &line : lines) {
            EXPECT_TRUE(lineStart.match(line).hasMatch()) << action.name << ": " << line.toStdString();
            EXPECT_FALSE(prefixInside.match(line).hasMatch()) << action.name << ": " << line.toStdString();
        }
    }
}

// Outside text keeps its words on the one line it was logged with.
TEST_F(DispatchFixture, ALogLineWithBreaksInsideStaysOneLine) {
    ui->onLowMemory(bb::LowMemoryWarningLevel::LowPriority);
    ui->appendLog("ui: name=a\r\nb\n");
    ui->appendLog("ui: next");
    EXPECT_EQ(ui->logText(), "ui: name=a  b\nui: next\n");
}

}  // namespace
