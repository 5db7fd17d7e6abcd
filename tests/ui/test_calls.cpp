// Calls against a fake host and the stand-in's toasts and dialogs: the status texts, the call
// URIs, what the call updates send and show, and the incoming-call dialog's once-per-call and
// user-only rules.
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/system/InvokeRequest>
#include <bb/system/SystemDialog>
#include <bb/system/SystemToast>
#include <corvid/platform/system_ui.h>

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include "calls/call_texts.h"
#include "calls/calls_controller.h"
#include "chat_extras_test_support.h"

namespace {

class FakeCallsHost : public CallsController::Host {
public:
    SendResult sendLine(const QString &line) override {
        sent << line;
        return SendResult::Sent;
    }
    void showToast(const QString &text) override { toasts << text; }
    void appendLog(const QString &text) override { log << text; }
    qint64 currentChatId() const override { return openChat; }
    QString currentChatType() const override { return openChatType; }
    qint64 peerUserIdOfChat(qint64 chatId) const override { return peers.value(chatId); }
    qint64 chatIdOfPeer(qint64 userId) const override { return peers.key(userId); }
    QString chatRowTitle(qint64 chatId) const override { return titles.value(chatId); }
    void openChatById(qint64 chatId, const QString &) override { opened << chatId; }
    bool backgroundMode() const override { return background; }
    void stopVoice() override { ++voiceStops; }
    QString appDir() const override { return QStringLiteral("/app"); }
    bool invocationFromOwnService(const bb::system::InvokeRequest &r) const override {
        return r.source().groupId() == 4242;
    }

    QStringList sent, toasts, log;
    QList<qint64> opened;
    qint64 openChat = 0;
    QString openChatType;
    QHash<qint64, qint64> peers{{1005, 1005}, {1007, 1007}};
    QHash<qint64, QString> titles{{1005, QStringLiteral("Sofia Rossi")}, {1007, QStringLiteral("Priya Nair")}};
    bool background = false;
    int voiceStops = 0;
};

QStringList openDialogBodies() {
    extras_test::drainEvents();
    QStringList out;
    for (const QJsonValue &v : corvid::platform::describeOpenUis())
        if (v.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("dialog"))
            out << v.toObject().value(QStringLiteral("body")).toString();
    return out;
}

void ring(CallsController &calls, qint64 callId, qint64 user) {
    calls.handleCallUpdateEvent(callId, user, false, QStringLiteral("callStatePending"), user, QString(), 0, QString());
}

}  // namespace

TEST(CallTexts, StatusByState) {
    const struct {
        const char *state;
        bool outgoing;
        const char *name;
        int code;
        const char *message;
        const char *text;
    } cases[] = {
        {"callStatePending", true, " Sofia ", 0, "", "Calling Sofia..."},
        {"callStatePending", false, "Sofia", 0, "", "Incoming call from Sofia"},
        {"callStateExchangingKeys", true, "", 0, "", "Connecting to Unknown..."},
        {"callStateReady", false, "Sofia", 0, "", "In call with Sofia"},
        {"callStateHangingUp", false, "Sofia", 0, "", "Ending call..."},
        {"callStateDiscarded", false, "Sofia", 0, "", "Call ended"},
        {"callStateError", false, "Sofia", 0, " ", "Call failed"},
        {"callStateError", false, "Sofia", 5, "", "Call failed (5)"},
        {"callStateError", false, "Sofia", 403, "USER_PRIVACY_RESTRICTED",
         "Call failed: (403) USER_PRIVACY_RESTRICTED"},
        {"callStateError", false, "Sofia", 0, "BUSY", "Call failed: BUSY"},
        {"callStateError", false, "Sofia", 400, "CALL_PROTOCOL_COMPAT_LAYER_INVALID",
         "Call failed: incompatible protocol (peer requires WebRTC)"},
        {"", false, "Sofia", 0, "", "Call"},
        {"callStateOdd", false, "Sofia", 0, "", "Call state: callStateOdd"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(formatCallStatusToast(QString::fromLatin1(c.state), c.outgoing, QString::fromLatin1(c.name), c.code,
                                        QString::fromLatin1(c.message)),
                  QString::fromLatin1(c.text))
            << c.state << " " << c.code;
    const QString longMessage(10000, QLatin1Char('x'));
    EXPECT_EQ(formatCallStatusToast(QStringLiteral("callStateError"), false, QString(), 0, longMessage).size(),
              QStringLiteral("Call failed: ").size() + 160);
}

TEST(CallTexts, CallUris) {
    const struct {
        const char *uri;
        bool isCall;
        qint64 call, user, chat;
        const char *autoAction;
        bool autoUnknown;
    } cases[] = {
        {"corvid://call?chat_id=5&call_id=7&user_id=9", true, 7, 9, 5, "", false},
        {"CORVID://CALL?call_id=7&auto=%20Answer%20", true, 7, 0, 0, "answer", false},
        {"corvid://call?call_id=7&auto=discard", true, 7, 0, 0, "discard", false},
        {"corvid://call?call_id=7&auto=yes", true, 7, 0, 0, "", true},
        {"corvid://call?call_id=-7&user_id=+9&chat_id=0x5", true, 0, 0, 0, "", false},
        {"corvid://call?call_id=99999999999999999999", true, 0, 0, 0, "", false},
        {"corvid://call?call_id=9223372036854775807", true, 9223372036854775807LL, 0, 0, "", false},
        {"corvid://call?call_id=0", true, 0, 0, 0, "", false},
        {"corvid://hub?call_id=7", false, 0, 0, 0, "", false},
        {"tg://call?call_id=7", false, 0, 0, 0, "", false},
    };
    for (const auto &c : cases) {
        const CallUri u = parseCallUri(QUrl(QString::fromLatin1(c.uri)));
        EXPECT_EQ(u.isCall, c.isCall) << c.uri;
        EXPECT_EQ(u.callId, c.call) << c.uri;
        EXPECT_EQ(u.userId, c.user) << c.uri;
        EXPECT_EQ(u.chatId, c.chat) << c.uri;
        EXPECT_EQ(u.autoAction, QString::fromLatin1(c.autoAction)) << c.uri;
        EXPECT_EQ(u.autoUnknown, c.autoUnknown) << c.uri;
    }
}

class CallsTest : public ::testing::Test {
protected:
    void SetUp() override { extras_test::ensureApp(); }
    void TearDown() override {
        // Dialogs of one case are not left for the next.
        while (corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "cancel"}}).isEmpty()) {
        }
        extras_test::drainEvents();
    }
    FakeCallsHost host;
    CallsController calls{host, CallsController::Controls{}};
};

TEST_F(CallsTest, ProgramClosedDialogsNeverDecline) {
    ring(calls, 7, 1005);
    ring(calls, 7, 1005);
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    ring(calls, 8, 1007);  // replaces the dialog of call 7
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Priya Nair")});
    calls.handleCallUpdateEvent(8, 1007, false, QStringLiteral("callStateDiscarded"), 1007, QString(), 0, QString());
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_TRUE(host.sent.isEmpty()) << host.sent.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(host.opened, (QList<qint64>{1005, 1005, 1007}));

    // The user's own choice does send.
    ring(calls, 9, 1005);
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "cancel"}}).isEmpty());
    extras_test::drainEvents();
    EXPECT_EQ(host.sent, QStringList{QStringLiteral("call_discard 9")});
}

TEST_F(CallsTest, EndBeforeTheCallIdHangsUpOnce) {
    host.openChat = 1007;
    host.openChatType = QStringLiteral("private");
    calls.startOutgoingCallFromCurrentChat();
    EXPECT_EQ(host.sent, QStringList{QStringLiteral("call_start 1007")});
    EXPECT_EQ(host.voiceStops, 1);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Calling Priya Nair..."));
    calls.onCallStatusToastFinished(bb::system::SystemUiResult::ButtonSelection);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Ending call..."));
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStatePending"), 1007, QString(), 0, QString());
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateExchangingKeys"), 1007, QString(), 0,
                                QString());
    EXPECT_EQ(host.sent, (QStringList{QStringLiteral("call_start 1007"), QStringLiteral("call_discard 3")}));
    // A late "ready" does not undo the hang-up; the end clears the record.
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateReady"), 1007, QString(), 0, QString());
    EXPECT_EQ(calls.activeCall().callState, QStringLiteral("callStateHangingUp"));
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateDiscarded"), 1007, QString(), 0, QString());
    EXPECT_EQ(calls.activeCall().callId, 0);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Call ended"));
    EXPECT_TRUE(calls.callStatusToast()->button()->label().isEmpty());
}

TEST_F(CallsTest, PlacingNeedsTheChatsPeer) {
    host.openChat = 2000;
    host.openChatType = QStringLiteral("private");
    calls.startOutgoingCallFromCurrentChat();
    EXPECT_EQ(host.sent, QStringList{QStringLiteral("chat_info 2000")});
    EXPECT_EQ(host.toasts, QStringList{QStringLiteral("Call info not ready")});
    host.openChatType = QStringLiteral("supergroup");
    calls.onChatCallTapped();
    EXPECT_EQ(host.sent.size(), 1);
    calls.discardActiveCall();
    calls.toggleActiveCallMute();
    EXPECT_EQ(host.toasts.mid(1), (QStringList{QStringLiteral("No active call"), QStringLiteral("No active call")}));
}

TEST_F(CallsTest, AutoAnswerOnlyFromTheOwnService) {
    const auto invocation = [](const char *uri, qint64 pid) {
        bb::system::InvokeRequest r;
        r.setUri(QString::fromLatin1(uri));
        r.setSource(bb::system::InvokeSource(QStringLiteral("com.nimbo.corvid.service"), pid));
        return r;
    };
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=7&user_id=1005&auto=answer", 17)));
    EXPECT_TRUE(host.sent.isEmpty());
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=7&user_id=1005&auto=answer", 4242)));
    EXPECT_EQ(host.sent, QStringList{QStringLiteral("call_accept 7")});
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=abc&auto=decline", 4242)));
    EXPECT_EQ(host.sent.size(), 1);
    EXPECT_FALSE(calls.handleCallInvocation(invocation("corvid://hub?screen=chats", 4242)));
}

TEST_F(CallsTest, RingingInTheBackgroundAsksOnReturn) {
    FakePartContext part;
    calls.registerWith(part);
    ASSERT_TRUE(part.handlerCount(corvid::Event::CallUpdate) == 1 && part.foreground.size() == 1);
    host.background = true;
    part.dispatch(extras_test::ev(
        R"({"type":"call_update","call_id":12,"user_id":1005,"chat_id":1005,"state":"callStatePending",)"
        R"("outgoing":false,"chat_title":"  Sofia\nRossi  "})"));
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_TRUE(host.opened.isEmpty());
    EXPECT_TRUE(host.log.contains(
        QStringLiteral("[event] call_update call_id=12 user_id=1005 outgoing=false state=callStatePending\n")));
    host.background = false;
    part.fireForeground(true);
    EXPECT_EQ(host.opened, QList<qint64>{1005});
    // A line break in a name does not break the one-line texts.
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    part.fireForeground(true);
    EXPECT_EQ(openDialogBodies().size(), 1);
    part.fireLoginReset(false);
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_EQ(calls.activeCall().callId, 0);
    EXPECT_TRUE(host.sent.isEmpty());
}
