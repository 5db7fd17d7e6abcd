// The invocation bus: the wire format, delivery to a target that is not
// running yet (started from the package's program folder by corvid-invoke),
// delivery inside one process, and invocations of other applications.

#include <bb/system/InvokeManager.h>
#include <corvid/platform/invoke_bus.h>
#include <corvid/platform/paths.h>
#include <corvid/probe/probe_registry.h>

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using bb::system::InvokeRequest;
using namespace corvid::platform;

namespace {

// Creates the application once per process. argc and argv are static because QCoreApplication
// keeps referring to them for as long as it lives.
void ensureApp() {
    static int argc = 1;
    static char name[] = "test_invoke_bus";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A missing file gives an empty list. Empty lines, such as the one after the final newline, are
// skipped. A line that is not a JSON object is still appended, as an empty object.
QList<QJsonObject> readLines(const QString& path) {
    QList<QJsonObject> out;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    }
    return out;
}

TEST(InvokeWire, RoundTripKeepsEveryField) {
    InvokeRequest r;
    r.setTarget("com.nimbo.corvid");
    r.setAction("bb.action.SHARE");
    r.setMimeType("text/plain");
    // 9007199254740993 is 2^53+1, which a double cannot hold exactly. The URI must still come back
    // exactly as written.
    r.setUri(QUrl("corvid://call?call_id=9007199254740993&chat_id=-100123"));
    // The length 24 keeps the zero byte and everything after it. The newline inside the data must
    // not break the one-line framing checked below.
    r.setData(QByteArray("line one\nline two\0binary", 24));
    r.setMetadata({{"subject", "hello"}});
    r.setFileTransferMode(bb::system::FileTransferMode::CopyReadOnly);
    // The second argument is the sender's id; it comes back as source().installId().
    const QByteArray line = encodeInvocation(r, "com.nimbo.corvid.service");
    ASSERT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1) << "one invocation is one line";
    InvokeRequest back;
    // decodeInvocation returns an error text, which is empty on success. chopped(1) removes the
    // line's closing newline before decoding.
    ASSERT_EQ(decodeInvocation(line.chopped(1), &back), QString());
    EXPECT_EQ(back.target(), r.target());
    EXPECT_EQ(back.action(), r.action());
    EXPECT_EQ(back.mimeType(), r.mimeType());
    EXPECT_EQ(back.uri(), r.uri());
    EXPECT_EQ(back.data(), r.data());
    EXPECT_EQ(back.metadata(), r.metadata());
    EXPECT_EQ(back.fileTransferMode(), bb::system::FileTransferMode::CopyReadOnly);
    EXPECT_EQ(back.source().installId(), "com.nimbo.corvid.service");
}

TEST(InvokeWire, RejectsMalformedLines) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {"[1,2]", "array"},
        {"{\"action\":", "cut"},
        {"{\"target\":\"com.nimbo.corvid\"}", "no action, no uri"},
        {"{\"action\":5}", "action not a string"},
        {"{\"action\":\"a\",\"data\":\"@@@\"}", "data not base64"},
        {"{\"action\":\"a\",\"metadata\":[1]}", "metadata not an object"},
        {"{\"action\":\"a\",\"file_transfer_mode\":9}", "unknown transfer mode"},
    };
    for (const auto& c : cases) {
        InvokeRequest r;
        // Each malformed line must produce a non-empty error text. The why field names the case
        // that failed.
        EXPECT_FALSE(decodeInvocation(c.line, &r).isEmpty()) << c.why;
    }
    InvokeRequest r;
    // A line one byte over kInvokeLineLimit is refused whatever its content.
    EXPECT_FALSE(decodeInvocation(QByteArray(kInvokeLineLimit + 1, 'x'), &r).isEmpty()) << "over the cap";
}

// Only known ids map to a program name. Foreign ids and path-like ids give an empty name, so
// nothing outside the package folder can be picked.
TEST(InvokeTargets, NamesAndSockets) {
    EXPECT_EQ(programForTarget("com.nimbo.corvid"), "corvid");
    EXPECT_EQ(programForTarget("com.nimbo.corvid.service"), "corvid-service");
    EXPECT_EQ(programForTarget("sys.browser"), "");
    EXPECT_EQ(programForTarget("../../bin/sh"), "");
    EXPECT_EQ(targetForProgram("corvid-service"), "com.nimbo.corvid.service");
    // The socket lives in the data folder, named "invoke-" + target + ".sock".
    EXPECT_EQ(invokeSocketPath("/d", "com.nimbo.corvid"), "/d/invoke-com.nimbo.corvid.sock");
}

// A package tree in a temporary folder: corvid-invoke and the test target
// (installed as corvid-service) in app/native, and the data folder.
class InvokePackage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        programs = tmp.path() + "/app/native";
        data = tmp.path() + "/data";
        ASSERT_TRUE(QDir().mkpath(programs));
        ASSERT_TRUE(QDir().mkpath(data));
        // The build tree is two levels above this test program when the
        // environment does not say where it is.
        QString binary = qEnvironmentVariable("CORVID_BINARY_DIR");
        if (binary.isEmpty()) binary = QDir::cleanPath(programDir() + "/../..");
        QString built = qEnvironmentVariable("CORVID_PROGRAM_DIR");
        if (built.isEmpty()) built = binary + "/package/app/native";
        // Fails if the built corvid-invoke is missing; the folder it was looked for in is printed.
        ASSERT_TRUE(QFile::copy(built + "/corvid-invoke", programs + "/corvid-invoke")) << built.toStdString();
        // The test target is installed under the file name that programForTarget gives for the
        // service target.
        ASSERT_TRUE(QFile::copy(binary + "/test-programs/corvid_invoke_test_target", programs + "/corvid-service"));
    }
    void TearDown() override {
        // Stops the target that a test started, if it left a pid file in the data folder, so it
        // does not outlive its temporary tree.
        QFile pid(data + "/target.pid");
        if (pid.open(QIODevice::ReadOnly)) {
            const pid_t p = pid_t(pid.readAll().toLongLong());
            if (p > 0) ::kill(p, SIGTERM);
        }
    }
    // Returns corvid-invoke's exit code, or -1 if it ran past 30 s or did not exit normally.
    // stderr is captured only when err is given.
    int runInvoke(const QStringList& args, QString* err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With neither variable set, corvid-invoke must find the data folder and target without
        // them. The received file checked below lies in the tree's data folder.
        env.remove("CORVID_DATA_DIR");
        env.remove("CORVID_INVOKE_TARGET");
        env.insert("CORVID_PLATFORM_TRACE", tmp.path() + "/trace.jsonl");
        // Keeps the started target alive long enough for a second invocation to reach the same
        // process.
        env.insert("CORVID_TEST_TARGET_LIFETIME_MS", "15000");
        p.setProcessEnvironment(env);
        p.start(programs + "/corvid-invoke", args);
        if (!p.waitForFinished(30000)) return -1;
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QTemporaryDir tmp;
    QString programs;
    QString data;
};

TEST_F(InvokePackage, StartsATargetThatIsNotRunningAndDelivers) {
    QString err;
    ASSERT_EQ(runInvoke({"--target", "com.nimbo.corvid.service", "--action", "com.nimbo.corvid.service.START"}, &err),
              0)
        << err.toStdString();
    // The target is running now; the second invocation goes to the same process.
    ASSERT_EQ(runInvoke({"--target", "com.nimbo.corvid.service", "--action", "bb.action.system.STARTED", "--uri",
                         "corvid://hub?screen=chats", "--data", "payload"},
                        &err),
              0)
        << err.toStdString();

    const auto received = readLines(data + "/received.jsonl");
    // Both invocations are written to one received file, so both reached the target.
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0].value("action").toString(), "com.nimbo.corvid.service.START");
    EXPECT_EQ(received[0].value("source").toString(), "corvid-invoke");
    // The target must run from the copy in the package tree, compared as a canonical path.
    EXPECT_EQ(received[0].value("program").toString(), QFileInfo(programs + "/corvid-service").canonicalFilePath());
    EXPECT_EQ(received[1].value("uri").toString(), "corvid://hub?screen=chats");
    EXPECT_EQ(received[1].value("data").toString(), "payload");
    EXPECT_GT(received[1].value("source_pid").toDouble(), 0);

    // One invoke_start line and two invoke_sent lines: the second call found the running target
    // instead of starting another one.
    int starts = 0, sent = 0;
    for (const QJsonObject& line : readLines(tmp.path() + "/trace.jsonl")) {
        starts += line.value("kind").toString() == "invoke_start";
        sent += line.value("kind").toString() == "invoke_sent";
        EXPECT_FALSE(line.contains("data")) << "invocation data stays out of the trace";
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(sent, 2);

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(data + "/invoke-com.nimbo.corvid.service.sock").constData(), &st), 0);
    // The socket and the trace file are readable and writable by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(tmp.path() + "/trace.jsonl").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InvokePackage, FailsClearlyWhenTheTargetHasNoProgram) {
    QString err;
    // Exit code 1 with a message: the tree holds no program for this target.
    EXPECT_EQ(runInvoke({"--target", "com.nimbo.corvid", "--action", "bb.action.START"}, &err), 1);
    EXPECT_TRUE(err.contains("no program for target com.nimbo.corvid")) << err.toStdString();
    // An action without a target ends with 2, a different code from the failures above.
    EXPECT_EQ(runInvoke({"--action", "bb.action.START"}, &err), 2);
    EXPECT_EQ(runInvoke({"--uri", "ftp://example.org/x"}, &err), 1) << "only http, https, tg and files open";
}

TEST(InvokeInProcess, ManagersReceiveOverTheSocketAndFromTheProbe) {
    ensureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Set before the managers are built, so the listener's socket is created in the temporary
    // folder.
    qputenv("CORVID_DATA_DIR", tmp.path().toLocal8Bit());
    qputenv("CORVID_INVOKE_TARGET", "com.nimbo.corvid");
    qputenv("CORVID_PLATFORM_TRACE", (tmp.path() + "/trace.jsonl").toLocal8Bit());
    bb::system::InvokeManager first;
    bb::system::InvokeManager second;
    QSignalSpy got1(&first, SIGNAL(invoked(bb::system::InvokeRequest)));
    QSignalSpy got2(&second, SIGNAL(invoked(bb::system::InvokeRequest)));
    // Both managers share one listener instance, and each of them receives every invocation.
    ASSERT_TRUE(InvokeListener::instance()->isListening());

    InvokeRequest r;
    r.setTarget("com.nimbo.corvid");
    r.setAction("bb.action.OPEN");
    r.setUri(QUrl("tg://resolve?domain=corvid"));
    bb::system::InvokeTargetReply* reply = first.invoke(r);
    ASSERT_NE(reply, nullptr);
    QSignalSpy done(reply, SIGNAL(finished()));
    ASSERT_TRUE(done.wait(10000));
    EXPECT_EQ(reply->error(), bb::system::InvokeReplyError::None) << reply->errorText().toStdString();
    // The reply can finish before the invocation arrives over the socket, so the test waits for it
    // if needed.
    if (got1.isEmpty()) {
        ASSERT_TRUE(got1.wait(5000));
    }
    ASSERT_EQ(got1.size(), 1);
    ASSERT_EQ(got2.size(), 1);
    const auto received = got1.at(0).at(0).value<InvokeRequest>();
    EXPECT_EQ(received.uri(), r.uri());
    // The sender's pid is carried in groupId; here the sender is this same process.
    EXPECT_EQ(received.source().groupId(), qint64(::getpid())) << "the sender's pid comes from the socket";

    // The probe's deliverInvocation is checked right after it returns, so it delivers before
    // returning. A call with no action, as below, is refused.
    const QJsonObject probe = corvid::probe::dispatch(
        {{"cmd", "deliverInvocation"}, {"action", "bb.action.OPEN"}, {"uri", "corvid://call?call_id=5&auto=answer"}});
    ASSERT_TRUE(probe.value("ok").toBool()) << probe.value("error").toString().toStdString();
    ASSERT_EQ(got1.size(), 2);
    EXPECT_EQ(got1.at(1).at(0).value<InvokeRequest>().uri().toString(), "corvid://call?call_id=5&auto=answer");
    EXPECT_FALSE(corvid::probe::dispatch({{"cmd", "deliverInvocation"}}).value("ok").toBool());

    // An overlong line is refused, and nothing sent after it is taken as an invocation.
    QLocalSocket raw;
    raw.connectToServer(invokeSocketPath(tmp.path(), "com.nimbo.corvid"));
    ASSERT_TRUE(raw.waitForConnected(5000));
    // Exactly kInvokeLineLimit bytes with no newline fills the limit. The valid line written after
    // them must not be delivered.
    raw.write(QByteArray(kInvokeLineLimit, 'x'));
    raw.write(encodeInvocation(r, "test"));
    QByteArray answer;
    // Both ends live in this thread: let the event loop serve the listener.
    pump_until(
        [&] {
            // Collects the listener's reply until its closing newline has arrived.
            answer += raw.readAll();
            return answer.contains('\n');
        },
        10000);
    EXPECT_TRUE(answer.contains("invocation too long")) << answer.left(200).toStdString();
    // The short wait gives any delivery queued after the refused line time to show up in got1.
    raw.abort();
    QTest::qWait(50);
    EXPECT_EQ(got1.size(), 2) << "data after the refused line was delivered";

    // Cleared so that later tests do not bind to, or trace into, the removed temporary folder.
    qunsetenv("CORVID_DATA_DIR");
    qunsetenv("CORVID_INVOKE_TARGET");
    qunsetenv("CORVID_PLATFORM_TRACE");
}

TEST(InvokeExternal, OpensOnlyLinksAndExistingFilesAndHidesSecrets) {
    ensureApp();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString file = tmp.path() + "/report.pdf";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    qputenv("CORVID_PLATFORM_TRACE", (tmp.path() + "/trace.jsonl").toLocal8Bit());
    // Unset so that no value of it from the environment applies to this test.
    qunsetenv("CORVID_OPEN_EXTERNAL");
    const struct {
        QString uri;
        bool accepted;
    } cases[] = {
        {"https://example.org/a?b=c", true},
        {"http://example.org", true},
        {"tg://proxy?server=p.example&port=443&secret=ee00ffcafe", true},
        {QUrl::fromLocalFile(file).toString(), true},
        {QUrl::fromLocalFile(tmp.path() + "/missing.pdf").toString(), false},
        {QUrl::fromLocalFile(tmp.path()).toString(), false},
        {"ftp://example.org/x", false},
        {"javascript:alert(1)", false},
        {"https:///nohost", false},
        {"mailto:someone@example.org", false},
    };
    bb::system::InvokeManager manager;
    for (const auto& c : cases) {
        InvokeRequest r;
        r.setAction("bb.action.OPEN");
        r.setUri(QUrl(c.uri));
        bb::system::InvokeTargetReply* reply = manager.invoke(r);
        ASSERT_NE(reply, nullptr);
        QSignalSpy done(reply, SIGNAL(finished()));
        ASSERT_TRUE(done.wait(5000));
        // Only the links and files the table marks as accepted finish without error. A directory,
        // a missing file, other schemes and a link with no host are refused.
        EXPECT_EQ(reply->error() == bb::system::InvokeReplyError::None, c.accepted) << c.uri.toStdString();
    }
    // An empty request gives no reply object at all.
    EXPECT_EQ(manager.invoke(InvokeRequest()), nullptr);

    const auto lines = readLines(tmp.path() + "/trace.jsonl");
    // One trace line per case, refused ones included; the empty request adds none.
    ASSERT_EQ(lines.size(), int(std::size(cases)));
    for (const QJsonObject& line : lines) {
        EXPECT_EQ(line.value("route").toString(), "external");
        // Even for an accepted proxy link, the tail of the secret must not appear in the traced
        // URI.
        EXPECT_FALSE(line.value("uri").toString().contains("cafe")) << "proxy secret in the trace";
    }
    qunsetenv("CORVID_PLATFORM_TRACE");
}

}  // namespace
