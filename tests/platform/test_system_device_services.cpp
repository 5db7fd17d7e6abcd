// Device services: JSON data access, display information, Hub notifications
// and their dialog, notification settings, the device lock and the memory
// monitor.

#include <bb/MemoryInfo.h>
#include <bb/data/JsonDataAccess.h>
#include <bb/device/DisplayInfo.h>
#include <bb/platform/Notification.h>
#include <bb/platform/NotificationDefaultApplicationSettings.h>
#include <bb/platform/NotificationDialog.h>
#include <bps/navigator.h>
#include <corvid/platform/system_ui.h>
#include <corvid/probe/probe_registry.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <sys/stat.h>

namespace {

// argc and argv are static because QCoreApplication keeps references to them for its whole life.
// The application is made once and never deleted, so every test in the process shares it.
void ensureApp() {
    static int argc = 1;
    static char name[] = "test_system_device_services";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// Reads the trace as JSON lines and keeps the objects whose "kind" matches. A missing file gives
// an empty list, and a blank or broken line parses to an empty object that never matches.
QList<QJsonObject> traceLines(const QString& path, const QString& kind) {
    QList<QJsonObject> out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("kind").toString() == kind) out.append(o);
        }
    }
    return out;
}

// Each test points the data folder and the trace file at its own new temporary directory, so the
// hub, the lock state and the trace begin empty. TearDown unsets both before the fixture's
// destructor removes the directory.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApp();
        // Without a temporary directory the variables would point nowhere, so the test stops here.
        ASSERT_TRUE(tmp.isValid());
        qputenv("CORVID_DATA_DIR", tmp.path().toLocal8Bit());
        trace = tmp.path() + "/trace.jsonl";
        qputenv("CORVID_PLATFORM_TRACE", trace.toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("CORVID_DATA_DIR");
        qunsetenv("CORVID_PLATFORM_TRACE");
    }
    QTemporaryDir tmp;
    QString trace;
};

struct JsonIntCase {
    const char* text;
    qlonglong expected;
};

class JsonIntegers : public ::testing::TestWithParam<JsonIntCase> {};

// Each id must come back as LongLong with its exact value. 2147483648 is one past the largest
// 32-bit int, 9007199254740992 is 2 to the 53rd, and the last two are the 64-bit limits.
TEST_P(JsonIntegers, StayExactSixtyFourBitIntegers) {
    const JsonIntCase c = GetParam();
    bb::data::JsonDataAccess jda;
    // The number sits inside an object, so it is read through the map like any field.
    const QVariant v = jda.loadFromBuffer(QByteArray("{\"type\":\"message_new\",\"id\":") + c.text + "}");
    ASSERT_FALSE(jda.hasError()) << jda.error().errorMessage().toStdString();
    const QVariant id = v.toMap().value("id");
    EXPECT_EQ(id.userType(), QMetaType::LongLong) << c.text;
    EXPECT_EQ(id.toLongLong(), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Ids, JsonIntegers,
    ::testing::Values(JsonIntCase{"0", 0}, JsonIntCase{"-1", -1}, JsonIntCase{"2147483648", 2147483648LL},
                      JsonIntCase{"9007199254740992", 9007199254740992LL},
                      JsonIntCase{"9007199254740993", 9007199254740993LL},  // first integer a double cannot hold
                      JsonIntCase{"-1001234567890123457", -1001234567890123457LL},
                      JsonIntCase{"9223372036854775807", std::numeric_limits<qlonglong>::max()},
                      JsonIntCase{"-9223372036854775808", std::numeric_limits<qlonglong>::min()}));

// Strings stay strings even when they hold digits ("5", "6"), integers become LongLong, fractions
// become Double, and a null value still leaves its key in the map.
TEST(JsonDataAccess, ShapesAndErrors) {
    bb::data::JsonDataAccess jda;
    const QVariant v = jda.loadFromBuffer(QByteArray(
        R"({"reactions":[{"emoji":"👍","count":3,"chosen":true}],"message_ids":["5","6"],"ratio":0.5,"none":null})"));
    ASSERT_FALSE(jda.hasError());
    const QVariantMap m = v.toMap();
    const QVariantList reactions = m.value("reactions").toList();
    ASSERT_EQ(reactions.size(), 1);
    const QVariantMap r = reactions.at(0).toMap();
    EXPECT_EQ(r.value("emoji").toString(), QString::fromUtf8("👍"));
    EXPECT_EQ(r.value("count").userType(), QMetaType::LongLong);
    EXPECT_EQ(r.value("chosen").toBool(), true);
    EXPECT_EQ(m.value("message_ids").toList().value(1).toString(), "6");
    EXPECT_EQ(m.value("ratio").userType(), QMetaType::Double);
    EXPECT_TRUE(m.contains("none"));

    // Rejected in turn: empty input, an unclosed object, a missing value, trailing text, a leading
    // zero, a bare trailing dot, a lone surrogate escape, a raw newline in a string, an unknown
    // escape, a missing colon and a trailing comma.
    for (const char* bad : {"", "{", "{\"a\":}", "not json", "{\"a\":1}x", "[01]", "[1.]", "[\"\\ud800\"]",
                            "[\"a\nb\"]", "[\"\\x\"]", "{\"a\" 1}", "[1,]"}) {
        jda.loadFromBuffer(QByteArray(bad));
        EXPECT_TRUE(jda.hasError()) << bad;
    }
    const QVariant deep = jda.loadFromBuffer(QByteArray(100000, '['));
    EXPECT_TRUE(jda.hasError()) << "deep nesting is refused, not a stack overflow";
    // The exponent makes 1e3 a Double even though its value is whole. 18446744073709551616 is 2 to
    // the 64th, past any 64-bit integer, and the escaped surrogate pair joins into one character.
    const QVariantList mixed =
        jda.loadFromBuffer(QByteArray(R"([1e3, -0.25, 18446744073709551616, "\u00e9\ud83d\udc4d\n"])")).toList();
    ASSERT_FALSE(jda.hasError());
    EXPECT_EQ(mixed.value(0).userType(), QMetaType::Double);
    EXPECT_EQ(mixed.value(0).toDouble(), 1000.0);
    EXPECT_EQ(mixed.value(1).toDouble(), -0.25);
    EXPECT_EQ(mixed.value(2).userType(), QMetaType::Double) << "beyond 64 bits a number can only be a double";
    EXPECT_EQ(mixed.value(3).toString(), QString::fromUtf8("é👍\n"));
    jda.loadFromBuffer(QByteArray("[1,2]"));
    EXPECT_FALSE(jda.hasError()) << "a later good load clears the error";
    jda.load("/nonexistent/file.json");
    EXPECT_EQ(jda.error().errorType(), bb::data::DataAccessErrorType::SourceNotFound);
}

// A spec reads pixel width x height, then "@", then physical width x height in millimetres.
// Surrounding spaces are allowed, while a zero or negative size or a missing "@" part fails.
TEST(DisplayInfo, SpecParsingAndResolution) {
    const struct {
        const char* text;
        bool ok;
        QSize px;
        QSizeF mm;
    } cases[] = {
        {"1440x1440@83x83", true, {1440, 1440}, {83, 83}},
        {"720x1280@62.5x111", true, {720, 1280}, {62.5, 111}},
        {" 720x1280@62x111 ", true, {720, 1280}, {62, 111}},
        {"0x1280@62x111", false, {}, {}},
        {"720x1280@0x111", false, {}, {}},
        {"720x1280", false, {}, {}},
        {"-720x1280@62x111", false, {}, {}},
        {"", false, {}, {}},
    };
    for (const auto& c : cases) {
        QSize px;
        QSizeF mm;
        EXPECT_EQ(corvid::platform::parseDisplaySpec(c.text, &px, &mm), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(px, c.px) << c.text;
            EXPECT_EQ(mm, c.mm) << c.text;
        }
    }
    qputenv("CORVID_DISPLAY", "1440x1440@83x83");
    bb::device::DisplayInfo fromEnv;
    EXPECT_EQ(fromEnv.pixelSize(), QSize(1440, 1440));
    // Resolution is pixels per metre: 1440 px over 83 mm is 1440 × 1000 / 83, about 17349.
    EXPECT_NEAR(fromEnv.resolution().width(), 1440 * 1000.0 / 83, 1e-6);
    // The override wins while the variable is still set: 720 px over 90 mm gives 720 × 1000 / 90 =
    // 8000. Empty sizes then clear it.
    corvid::platform::setDisplayOverride({720, 720}, {90, 90});
    bb::device::DisplayInfo overridden;
    EXPECT_EQ(overridden.pixelSize(), QSize(720, 720));
    EXPECT_NEAR(overridden.resolution().height(), 8000.0, 1e-6);
    corvid::platform::setDisplayOverride({}, {});
    qunsetenv("CORVID_DISPLAY");
}

TEST_F(DataFolder, NotificationsArePostedReplacedRemovedAndTraced) {
    // Posting the same key again replaces the entry instead of adding one. After two summary posts
    // and one call, the hub holds two keys, and the summary has the newer body.
    bb::platform::Notification summary("nimbo_hub_summary");
    summary.setTitle("Skylark");
    summary.setBody("3 new messages");
    summary.setTimestamp(QDateTime::fromSecsSinceEpoch(1700000000));
    bb::system::InvokeRequest open;
    open.setTarget("com.nimbo.corvid");
    open.setAction("bb.action.START");
    open.setUri(QUrl("corvid://hub?screen=chats"));
    summary.setInvokeRequest(open);
    EXPECT_EQ(summary.notify(), bb::platform::NotificationError::None);
    summary.setBody("4 new messages");
    EXPECT_EQ(summary.notify(), bb::platform::NotificationError::None);
    bb::platform::Notification call("nimbo_hub_call");
    call.setTitle("Skylark");
    call.setBody("Incoming call from Alice");
    EXPECT_EQ(call.notify(), bb::platform::NotificationError::None);

    QFile hubFile(corvid::platform::hubStatePath());
    ASSERT_TRUE(hubFile.open(QIODevice::ReadOnly));
    QJsonObject hub = QJsonDocument::fromJson(hubFile.readAll()).object();
    hubFile.close();
    ASSERT_EQ(hub.size(), 2);
    EXPECT_EQ(hub.value("nimbo_hub_summary").toObject().value("body").toString(), "4 new messages");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(corvid::platform::hubStatePath()).constData(), &st), 0);
    // Only the permission bits are compared: the hub file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Deleting a key that is already gone still returns None; only the trace's "existed" tells the
    // two deletes apart.
    EXPECT_EQ(bb::platform::Notification::deleteFromInbox("nimbo_hub_summary"), bb::platform::NotificationError::None);
    EXPECT_EQ(bb::platform::Notification::deleteFromInbox("nimbo_hub_summary"), bb::platform::NotificationError::None);
    ASSERT_TRUE(hubFile.open(QIODevice::ReadOnly));
    hub = QJsonDocument::fromJson(hubFile.readAll()).object();
    EXPECT_EQ(hub.keys(), QStringList{"nimbo_hub_call"});

    corvid::platform::failNextNotification(bb::platform::NotificationError::Unknown);
    EXPECT_EQ(call.notify(), bb::platform::NotificationError::Unknown);
    EXPECT_EQ(call.notify(), bb::platform::NotificationError::None) << "the forced error is for one post only";

    // Five posts are traced: the two summary posts, the call post, the forced failure at index 3
    // with its error, and the call post after it.
    const auto posts = traceLines(trace, "notification_post");
    ASSERT_EQ(posts.size(), 5);
    EXPECT_EQ(posts[0].value("key").toString(), "nimbo_hub_summary");
    EXPECT_EQ(posts[0].value("timestamp").toDouble(), 1700000000.0);
    EXPECT_EQ(posts[0].value("invoke").toObject().value("uri").toString(), "corvid://hub?screen=chats");
    EXPECT_EQ(posts[3].value("error").toInt(), int(bb::platform::NotificationError::Unknown));
    const auto deletes = traceLines(trace, "notification_delete");
    ASSERT_EQ(deletes.size(), 2);
    EXPECT_TRUE(deletes[0].value("existed").toBool());
    EXPECT_FALSE(deletes[1].value("existed").toBool());
}

// Buttons are numbered from 0, so index 2 of two buttons is refused with a non-empty answer, and
// index 1 picks "Decline"; an empty answer means success. Only the chosen button's invocation is
// sent, and finished comes later, so the spy waits for it.
TEST_F(DataFolder, NotificationDialogButtonSendsItsInvocation) {
    bb::platform::NotificationDialog dialog;
    dialog.setTitle("Skylark");
    dialog.setBody("Incoming call from Alice");
    dialog.setRepeat(true);
    bb::system::InvokeRequest answer, decline;
    answer.setAction("bb.action.OPEN");
    answer.setUri(QUrl("https://example.org/answer"));
    decline.setAction("bb.action.OPEN");
    decline.setUri(QUrl("https://example.org/decline"));
    dialog.appendButton("Answer", answer);
    dialog.appendButton("Decline", decline);
    QSignalSpy spy(&dialog, SIGNAL(finished(bb::platform::NotificationResult::Type)));
    dialog.show();
    EXPECT_FALSE(corvid::platform::answerOpenUi({{"kind", "notification_dialog"}, {"index", 2}}).isEmpty());
    ASSERT_TRUE(corvid::platform::answerOpenUi({{"kind", "notification_dialog"}, {"index", 1}}).isEmpty());
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(dialog.buttonSelection()->label(), "Decline");
    const auto sent = traceLines(trace, "invoke_sent");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].value("uri").toString(), "https://example.org/decline");

    // Cancelled by the program: no finished.
    bb::platform::NotificationDialog again;
    again.appendButton("Answer", answer);
    QSignalSpy none(&again, SIGNAL(finished(bb::platform::NotificationResult::Type)));
    again.show();
    // A dialog cancelled by the program sends nothing. processEvents gives any pending delivery of
    // finished its chance before the count is checked.
    again.cancel();
    QCoreApplication::processEvents();
    EXPECT_EQ(none.count(), 0);
}

TEST_F(DataFolder, NotificationSettingsReadBackWhatWasApplied) {
    bb::platform::NotificationApplicationSettings before;
    EXPECT_EQ(before.sound(), bb::platform::NotificationPolicy::Default);
    bb::platform::NotificationDefaultApplicationSettings defaults;
    defaults.setSound(bb::platform::NotificationPolicy::Allow);
    defaults.setVibrate(bb::platform::NotificationPolicy::Allow);
    defaults.setLed(bb::platform::NotificationPolicy::Deny);
    defaults.setPreview(bb::platform::NotificationPriorityPolicy::Allow);
    EXPECT_EQ(defaults.apply(), bb::platform::NotificationSettingsError::None);
    bb::platform::NotificationApplicationSettings after;
    EXPECT_EQ(after.sound(), bb::platform::NotificationPolicy::Allow);
    EXPECT_EQ(after.vibrate(), bb::platform::NotificationPolicy::Allow);
    EXPECT_EQ(after.led(), bb::platform::NotificationPolicy::Deny);
    EXPECT_EQ(after.preview(), bb::platform::NotificationPriorityPolicy::Allow);
    EXPECT_EQ(traceLines(trace, "notification_settings_apply").size(), 1);
}

// The query reads deviceLockStatePath, as the garbage write at the end shows, and each accepted
// probe command must change what it reads.
TEST_F(DataFolder, DeviceLockFollowsTheProbe) {
    EXPECT_EQ(navigator_get_device_lock_state(), NAVIGATOR_DEVICE_LOCK_STATE_UNLOCKED) << "no state file: unlocked";
    const struct {
        QJsonValue state;
        bool ok;
        int expected;
    } cases[] = {{2, true, 2}, {1, true, 1}, {0, true, 0}, {"locked", false, 0}};
    // The rejected string state leaves the lock where the previous case put it, 0.
    for (const auto& c : cases) {
        const QJsonObject reply = corvid::probe::dispatch({{"cmd", "setDeviceLock"}, {"state", c.state}});
        EXPECT_EQ(reply.value("ok").toBool(), c.ok);
        EXPECT_EQ(navigator_get_device_lock_state(), c.expected);
    }
    QFile garbage(corvid::platform::deviceLockStatePath());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("??");
    garbage.close();
    EXPECT_EQ(navigator_get_device_lock_state(), -1) << "an unreadable state is a failed query";
    EXPECT_EQ(traceLines(trace, "device_lock").size(), 6);
}

// Every MemoryInfo object receives the warning. Level 2 arrives as HighPriority on both, while
// level 7 is refused and emits nothing, which keeps each count at 1.
TEST_F(DataFolder, LowMemoryReachesEveryMonitor) {
    bb::MemoryInfo a, b;
    QSignalSpy sa(&a, SIGNAL(lowMemory(bb::LowMemoryWarningLevel::Type)));
    QSignalSpy sb(&b, SIGNAL(lowMemory(bb::LowMemoryWarningLevel::Type)));
    EXPECT_TRUE(corvid::probe::dispatch({{"cmd", "lowMemory"}, {"level", 2}}).value("ok").toBool());
    EXPECT_FALSE(corvid::probe::dispatch({{"cmd", "lowMemory"}, {"level", 7}}).value("ok").toBool());
    ASSERT_EQ(sa.count(), 1);
    ASSERT_EQ(sb.count(), 1);
    EXPECT_EQ(sa.at(0).at(0).value<bb::LowMemoryWarningLevel::Type>(), bb::LowMemoryWarningLevel::HighPriority);
    EXPECT_GT(a.totalDeviceMemory(), 0);
}

}  // namespace
