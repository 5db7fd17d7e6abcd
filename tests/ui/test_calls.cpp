// Calls against the fake context and the stand-in's toasts and dialogs: the status texts, the call
// URIs, what the call updates send and show, and the incoming-call dialog's once-per-call and
// user-only rules.
#include "support/fake_part_context.h"

#include <gtest/gtest.h>

#include <bb/system/InvokeRequest>
#include <bb/system/SystemDialog>
#include <bb/system/SystemToast>
#include <corvid/platform/system_ui.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <unistd.h>

#include "calls/call_texts.h"
#include "calls/calls_controller.h"
#include "chat_extras_test_support.h"

namespace {

// What the call part asked of others through its signals.
struct CallRequests {
    // Each controller signal is recorded here: the chat ids it asks to open, and how many times it
    // asks for voice playback to stop. The lambdas capture this with no context object, so they
    // stay connected for as long as the controller does.
    explicit CallRequests(CallsController &calls) {
        QObject::connect(&calls, &CallsController::openChatRequested,
                         [this](qint64 chatId, const QString &) { opened << chatId; });
        QObject::connect(&calls, &CallsController::voicePlaybackMustStop, [this] { ++voiceStops; });
    }
    // Chat ids appear in the order the requests came, and duplicates are kept, so a repeated ring
    // shows up twice.
    QList<qint64> opened;
    // Counts voicePlaybackMustStop emissions; placing a call is expected to raise it once.
    int voiceStops = 0;
};

// A program folder whose "corvid-service" is this test program, so the test process counts as
// the package's own service.
QString ownServiceAppDir() {
    // The folder is static, so it lives for the whole test program and the link inside it stays
    // valid for every fixture that uses it.
    static QTemporaryDir dir;
    // The link is made only on the first call. /proc/self/exe resolves to the running test binary,
    // which then appears in the folder under the service's file name.
    static const bool linked =
        QFile::link(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), dir.path() + "/corvid-service");
    // The result is an empty string when linking failed; the auto-answer test asserts that the
    // file exists before relying on it.
    return linked ? dir.path() : QString();
}

// Returns the bodies of the dialogs on screen, in the order describeOpenUis lists them, and skips
// every other kind of open UI.
QStringList openDialogBodies() {
    // Queued events are delivered first, so dialogs that were shown or closed by pending work are
    // counted correctly.
    extras_test::drainEvents();
    QStringList out;
    for (const QJsonValue &v : corvid::platform::describeOpenUis())
        if (v.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("dialog"))
            out << v.toObject().value(QStringLiteral("body")).toString();
    return out;
}

// Simulates an incoming pending update for a call. The same id fills both peer arguments, which
// matches the fixture's private chats, whose chat id equals the peer's user id.
void ring(CallsController &calls, qint64 callId, qint64 user) {
    calls.handleCallUpdateEvent(callId, user, false, QStringLiteral("callStatePending"), user, QString(), 0, QString());
}

}  // namespace

// Each row maps a state, a direction, a name, an error code and a message to one status text. A
// name with spaces around it is trimmed, and an empty name reads "Unknown". A blank message with a
// zero code gives a plain failure. An empty state gives "Call", and an unknown state is echoed
// back.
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
    // The state and code go into the failure output so that the failing row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(formatCallStatusToast(QString::fromLatin1(c.state), c.outgoing, QString::fromLatin1(c.name), c.code,
                                        QString::fromLatin1(c.message)),
                  QString::fromLatin1(c.text))
            << c.state << " " << c.code;
    // A 10000-character error message is cut so that exactly 160 of its characters follow the
    // failure prefix.
    const QString longMessage(10000, QLatin1Char('x'));
    EXPECT_EQ(formatCallStatusToast(QStringLiteral("callStateError"), false, QString(), 0, longMessage).size(),
              QStringLiteral("Call failed: ").size() + 160);
}

// The scheme and host are matched without regard to case. The auto value is trimmed and
// lowercased, and any other value sets autoUnknown. Ids that are negative, carry a plus sign, are
// hex, overflow 64 bits or are zero all read as 0, while the 64-bit maximum is kept. Any other
// host or scheme is not a call.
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
    // Every field is checked for every URI, so a row shows each field that parsed differently.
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
    // chat_info tells the controller each chat's peer, and the rows supply the titles that appear
    // in dialog and status texts.
    void SetUp() override {
        extras_test::ensureApp();
        // The chats' peers and the chat list's titles.
        for (qint64 id : {1005, 1007})
            host.dispatch(QVariantMap{{"type", "chat_info"}, {"chat_id", id}, {"user_id", id}});
        host.rows = {QVariantMap{{"id", "1005"}, {"title", "Sofia Rossi"}},
                     QVariantMap{{"id", "1007"}, {"title", "Priya Nair"}}};
    }
    // answerOpenUi returns an empty string while it still finds a dialog to answer, so the loop
    // cancels one dialog after another until none is left.
    void TearDown() override {
        // Dialogs of one case are not left for the next.
        while (corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "cancel"}}).isEmpty()) {
        }
        // Then the queued results of those cancels are delivered before the next case starts.
        extras_test::drainEvents();
    }
    // Changes only the open chat's id and type in the fake context; a test that needs the call
    // button redrawn calls updateChatCallButtonState itself.
    void openChat(qint64 chatId, const char *type) {
        host.chat.currentChatId = chatId;
        host.chat.currentChatType = QString::fromLatin1(type);
    }

    // Member order matters: host is built first, calls takes it by reference, and requests
    // connects to calls. appDir is the linked folder, so invocations from this process's pid count
    // as coming from the package's own service.
    FakePartContext host{QString(), ownServiceAppDir()};
    CallsController calls{host};
    CallRequests requests{calls};
};

TEST_F(CallsTest, ProgramClosedDialogsNeverDecline) {
    ring(calls, 7, 1005);
    // A repeated pending update for call 7 opens no second dialog, but it asks again for the chat
    // to be opened, which is why 1005 appears twice in opened.
    ring(calls, 7, 1005);
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    ring(calls, 8, 1007);  // replaces the dialog of call 7
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Priya Nair")});
    // The caller's discard closes the dialog, and that close sends no command.
    calls.handleCallUpdateEvent(8, 1007, false, QStringLiteral("callStateDiscarded"), 1007, QString(), 0, QString());
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_TRUE(host.lines.isEmpty()) << host.lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(requests.opened, (QList<qint64>{1005, 1005, 1007}));

    // The user's own choice does send.
    ring(calls, 9, 1005);
    // The user's cancel is the only close in this test that sends call_discard.
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "cancel"}}).isEmpty());
    extras_test::drainEvents();
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("call_discard 9")});
}

// A second call rings while the first one's dialog is up, and the user answers the second: the
// answered call is the tracked one, so its status shows and "End call" hangs up that call. The
// first call's dialog went without a word for it (it is left to ring).
TEST_F(CallsTest, TheAnsweredSecondCallIsTheTrackedOne) {
    // Two calls ring, and the dialog on screen now belongs to call 13, because a new ring replaces
    // the earlier dialog.
    ring(calls, 12, 1007);
    ring(calls, 13, 1005);
    ASSERT_EQ(calls.activeCall().callId, 12) << "the first ringing call is tracked until one is answered";
    // Confirming answers that on-screen dialog, so the accept goes to call 13 and it becomes the
    // tracked call.
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "dialog"}, {"result", "confirm"}}).isEmpty());
    extras_test::drainEvents();
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("call_accept 13")});
    EXPECT_EQ(calls.activeCall().callId, 13);
    EXPECT_EQ(calls.activeCall().peerUserId, 1005);
    calls.handleCallUpdateEvent(13, 1005, false, QStringLiteral("callStateExchangingKeys"), 1005, QString(), 0,
                                QString());
    ASSERT_TRUE(calls.callStatusToast());
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Connecting to Sofia Rossi..."));
    // The first call's news changes nothing of the tracked one, nor does its end.
    ring(calls, 12, 1007);
    EXPECT_EQ(calls.activeCall().callId, 13);
    calls.handleCallUpdateEvent(12, 1007, false, QStringLiteral("callStateDiscarded"), 1007, QString(), 0, QString());
    EXPECT_EQ(calls.activeCall().callId, 13);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Connecting to Sofia Rossi..."));
    EXPECT_EQ(calls.callStatusToast()->button()->label(), QStringLiteral("End"));
    // Hanging up uses the tracked id, 13, and switches the status to the hanging-up text right
    // away.
    calls.discardActiveCall();
    EXPECT_EQ(host.lines.last(), QStringLiteral("call_discard 13"));
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Ending call..."));
}

// Another call ends (discarded or failed) while the tracked one goes on: the status keeps
// telling the tracked call, with its "End". Only while the tracked call still rings unanswered,
// when no status stands for it, is the other call's end told.
TEST_F(CallsTest, AnotherCallsEndLeavesTheStatusOfTheCallThatGoesOn) {
    // Each row gives the tracked call's state and direction, how the other call ends, the status
    // text expected afterwards, and whether that status shows an End button. In the last two rows
    // the tracked call is still an unanswered incoming call, so the other call's end text shows,
    // with no button.
    const struct {
        const char *trackedState;
        bool trackedOutgoing;
        const char *otherEnd;
        const char *body;
        bool endButton;
    } cases[] = {
        {"callStateReady", false, "callStateDiscarded", "In call with Sofia Rossi", true},
        {"callStateReady", false, "callStateError", "In call with Sofia Rossi", true},
        {"callStateExchangingKeys", true, "callStateDiscarded", "Connecting to Sofia Rossi...", true},
        {"callStatePending", true, "callStateError", "Calling Sofia Rossi...", true},
        {"callStatePending", false, "callStateDiscarded", "Call ended", false},
        {"callStatePending", false, "callStateError", "Call failed: (403) USER_PRIVACY_RESTRICTED", false},
    };
    // Each case takes two fresh ids, so no call in one case shares an id with a call from an
    // earlier case.
    qint64 id = 100;
    for (const auto &c : cases) {
        const qint64 tracked = ++id, other = ++id;
        const std::string label = std::string(c.trackedState) + (c.trackedOutgoing ? " out, " : " in, ") + c.otherEnd;
        calls.handleCallUpdateEvent(tracked, 1005, c.trackedOutgoing, QString::fromLatin1(c.trackedState), 1005,
                                    QString(), 0, QString());
        ASSERT_EQ(calls.activeCall().callId, tracked) << label;
        ring(calls, other, 1007);
        // The other call ends with code 403 and a message; only the error row turns these into the
        // failure text.
        calls.handleCallUpdateEvent(other, 1007, false, QString::fromLatin1(c.otherEnd), 1007, QString(), 403,
                                    QStringLiteral("USER_PRIVACY_RESTRICTED"));
        EXPECT_EQ(calls.activeCall().callId, tracked) << label;
        EXPECT_EQ(calls.activeCall().callState, QString::fromLatin1(c.trackedState)) << label;
        ASSERT_TRUE(calls.callStatusToast()) << label;
        EXPECT_EQ(calls.callStatusToast()->body(), QString::fromLatin1(c.body)) << label;
        EXPECT_EQ(calls.callStatusToast()->button()->label(), c.endButton ? QStringLiteral("End") : QString()) << label;
        // The other call's dialog must be gone once that call has ended.
        EXPECT_FALSE(openDialogBodies().contains(QStringLiteral("From Priya Nair"))) << label;
        // The tracked call's own end is told.
        calls.handleCallUpdateEvent(tracked, 1005, c.trackedOutgoing, QStringLiteral("callStateDiscarded"), 1005,
                                    QString(), 0, QString());
        // The tracked call's own discard clears the record, so the id reads 0.
        EXPECT_EQ(calls.activeCall().callId, 0) << label;
        EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Call ended")) << label;
    }
    // Across all cases no command is sent: ends that arrive as updates are only displayed.
    EXPECT_TRUE(host.lines.isEmpty()) << host.lines.join(QLatin1Char('|')).toStdString();
}

// The backend has no voice path and refuses "call_mute"; the interface never hears that, so it
// never shows the call as muted: the entry keeps saying "Mute mic".
TEST_F(CallsTest, MuteIsAskedForButNeverShownWithoutTheBackend) {
    calls.handleCallUpdateEvent(21, 1005, true, QStringLiteral("callStateReady"), 1005, QString(), 0, QString());
    // Both toggles send the same mute-on request, because the local muted flag is never set
    // without a reply from the backend.
    calls.toggleActiveCallMute();
    calls.toggleActiveCallMute();
    EXPECT_EQ(host.lines, (QStringList{QStringLiteral("call_mute 21 1"), QStringLiteral("call_mute 21 1")}));
    EXPECT_FALSE(calls.activeCall().muted);
}

TEST_F(CallsTest, EndBeforeTheCallIdHangsUpOnce) {
    openChat(1007, "private");
    // The outgoing call goes to the open chat's peer, and placing it stops voice playback once.
    calls.startOutgoingCallFromCurrentChat();
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("call_start 1007")});
    EXPECT_EQ(requests.voiceStops, 1);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Calling Priya Nair..."));
    // Pressing the status toast's button before any call id is known cannot send a discard yet; it
    // only shows the hanging-up text.
    calls.onCallStatusToastFinished(bb::system::SystemUiResult::ButtonSelection);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Ending call..."));
    // The first update that carries id 3 sends the held-back discard, and the next update for the
    // same call does not send it again.
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStatePending"), 1007, QString(), 0, QString());
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateExchangingKeys"), 1007, QString(), 0,
                                QString());
    EXPECT_EQ(host.lines, (QStringList{QStringLiteral("call_start 1007"), QStringLiteral("call_discard 3")}));
    // A late "ready" does not undo the hang-up; the end clears the record.
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateReady"), 1007, QString(), 0, QString());
    // The late ready update leaves the state at hanging up.
    EXPECT_EQ(calls.activeCall().callState, QStringLiteral("callStateHangingUp"));
    calls.handleCallUpdateEvent(3, 1007, true, QStringLiteral("callStateDiscarded"), 1007, QString(), 0, QString());
    EXPECT_EQ(calls.activeCall().callId, 0);
    EXPECT_EQ(calls.callStatusToast()->body(), QStringLiteral("Call ended"));
    EXPECT_TRUE(calls.callStatusToast()->button()->label().isEmpty());
}

TEST_F(CallsTest, PlacingNeedsTheChatsPeer) {
    // Chat 2000 never got chat_info, so its peer is unknown: placing a call asks for the chat's
    // details and shows a not-ready toast.
    openChat(2000, "private");
    calls.startOutgoingCallFromCurrentChat();
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("chat_info 2000")});
    EXPECT_EQ(host.toasts, QStringList{QStringLiteral("Call info not ready")});
    // Tapping the call button in a supergroup sends nothing; the line count stays at 1.
    host.chat.currentChatType = QStringLiteral("supergroup");
    calls.onChatCallTapped();
    EXPECT_EQ(host.lines.size(), 1);
    // With no active call, both hanging up and muting show the no-active-call toast. mid(1) skips
    // the first toast.
    calls.discardActiveCall();
    calls.toggleActiveCallMute();
    EXPECT_EQ(host.toasts.mid(1), (QStringList{QStringLiteral("No active call"), QStringLiteral("No active call")}));
}

TEST_F(CallsTest, AutoAnswerOnlyFromTheOwnService) {
    // Builds an invocation whose source carries a pid, which decides whether the request counts as
    // coming from the package's own service.
    const auto invocation = [](const char *uri, qint64 pid) {
        bb::system::InvokeRequest r;
        r.setUri(QString::fromLatin1(uri));
        r.setSource(bb::system::InvokeSource(QStringLiteral("com.nimbo.corvid.service"), pid));
        return r;
    };
    ASSERT_TRUE(QFileInfo::exists(host.appDir() + "/corvid-service"));
    // The parent process's pid stands for a process that is not this program.
    const qint64 own = QCoreApplication::applicationPid(), other = qint64(getppid());
    // An auto-answer from another process is still handled, but it only shows the incoming dialog
    // and sends nothing.
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=7&user_id=1005&auto=answer", other)));
    EXPECT_TRUE(host.lines.isEmpty());
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    // The same request from this process accepts call 7 at once and closes its dialog.
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=7&user_id=1005&auto=answer", own)));
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("call_accept 7")});
    EXPECT_TRUE(openDialogBodies().isEmpty());
    // A call id that is not a number is still handled as a call URI but sends nothing; a URI for
    // another host returns false.
    EXPECT_TRUE(calls.handleCallInvocation(invocation("corvid://call?call_id=abc&auto=decline", own)));
    EXPECT_EQ(host.lines.size(), 1);
    EXPECT_FALSE(calls.handleCallInvocation(invocation("corvid://hub?screen=chats", own)));
}

TEST_F(CallsTest, RingingInTheBackgroundAsksOnReturn) {
    // The controller must have registered exactly one call-update handler and one foreground
    // listener.
    ASSERT_TRUE(host.handlerCount(corvid::Event::CallUpdate) == 1 && host.foreground.size() == 1);
    host.fireForeground(false);
    // A ring that arrives while the app is in the background is only logged: no dialog opens and
    // no chat is asked for.
    host.dispatch(extras_test::ev(
        R"({"type":"call_update","call_id":12,"user_id":1005,"chat_id":1005,"state":"callStatePending",)"
        R"("outgoing":false,"chat_title":"  Sofia\nRossi  "})"));
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_TRUE(requests.opened.isEmpty());
    EXPECT_TRUE(host.logLines.contains(
        QStringLiteral("[event] call_update call_id=12 user_id=1005 outgoing=false state=callStatePending\n")));
    // Coming back to the foreground opens the ringing call's chat and shows its dialog, with the
    // title's surrounding spaces trimmed and its line break turned into one line of text.
    host.fireForeground(true);
    EXPECT_EQ(requests.opened, QList<qint64>{1005});
    // A line break in a name does not break the one-line texts.
    EXPECT_EQ(openDialogBodies(), QStringList{QStringLiteral("From Sofia Rossi")});
    // A second return to the foreground does not add another dialog for the same call.
    host.fireForeground(true);
    EXPECT_EQ(openDialogBodies().size(), 1);
    // A login reset closes the dialog and clears the tracked call without sending a discard.
    host.fireLoginReset(false);
    EXPECT_TRUE(openDialogBodies().isEmpty());
    EXPECT_EQ(calls.activeCall().callId, 0);
    EXPECT_TRUE(host.lines.isEmpty());
}

TEST_F(CallsTest, TheCallButtonFollowsTheOpenChatAndItsCall) {
    // Records every chatCallButtonChanged emission as a pair of visibility and icon.
    QList<QPair<bool, QUrl>> drawn;
    QObject::connect(&calls, &CallsController::chatCallButtonChanged,
                     [&drawn](bool shown, const QUrl &icon) { drawn << qMakePair(shown, icon); });
    const QUrl place = QUrl::fromLocalFile(host.appDir() + "/assets/osicons/call/icon_phone_ongoing.png");
    const QUrl end = QUrl::fromLocalFile(host.appDir() + "/assets/osicons/call/ca_phone_missed.png");
    // Rows: with no open chat, or in a supergroup, the button is hidden; in private and secret
    // chats it is shown with the place-call icon.
    const struct {
        qint64 chat;
        const char *type;
        bool shown;
        QUrl icon;
    } cases[] = {
        {0, "", false, QUrl()},
        {1005, "supergroup", false, QUrl()},
        {1005, "private", true, place},
        {1007, "secret", true, place},
    };
    for (const auto &c : cases) {
        openChat(c.chat, c.type);
        calls.updateChatCallButtonState();
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_EQ(drawn.last(), qMakePair(c.shown, c.icon)) << c.chat << " " << c.type;
    }
    // In a call with the open chat's peer the button ends the call; another chat's peer does
    // not count.
    openChat(1005, "private");
    // The ring alone redraws the button with the end-call icon, because the ringing peer is the
    // open chat's peer.
    ring(calls, 7, 1005);
    EXPECT_EQ(drawn.last(), qMakePair(true, end));
    openChat(1007, "private");
    calls.updateChatCallButtonState();
    EXPECT_EQ(drawn.last(), qMakePair(true, place));
    openChat(1005, "private");
    // Tapping the button in the ringing chat discards call 7 rather than placing a new call.
    calls.onChatCallTapped();
    EXPECT_EQ(host.lines, QStringList{QStringLiteral("call_discard 7")});
}
