// The proxy probe runs against the fake context: the commands each run sends, matching of
// events by sequence number, the late "proxy_try_added" of an abandoned run, Stop and Disable,
// the page's status text and server list built from the runs' state, and the list's saved copy
// on a disk that fills up.
#include "proxy_test_support.h"

#include "proxy/proxy_item_provider.h"
#include "proxy/proxy_list_cache.h"
#include "proxy/proxy_page.h"
#include "proxy/proxy_runs.h"
#include "proxy/proxy_status_text.h"
#include "support/cut_short_write.h"
#include "ui_kit/look.h"

#include <bb/cascades/datamodel.h>
#include <bb/cascades/label.h>
#include <bb/system/SystemDialog>
#include <corvid/platform/system_ui.h>

#include <QDir>

using namespace proxy_test;

namespace {

const QString kSecret = QStringLiteral("dd00112233445566778899aabbccddeeff");

// The fake context and the public list the runs walk (the page's, in the application).
struct RunsHost : FakePartContext {
    // Tests rely on take clearing what it returns, so each check sees only the commands sent since
    // the previous take; a bare take() call discards the earlier ones.
    QStringList take() { return takeLines(); }
    // The runs keep this vector itself, not a copy: entries appended after the runs were built are
    // used, and shrinking it mid-run makes the pending step fail with bad_index.
    QVector<MtprotoProxyCandidate> list;
};

// Builds an event map whose "type" is given first and whose members follow; QMap::insert replaces,
// so a repeated key, "type" included, keeps its last value.
QVariantMap ev(const char *type, std::initializer_list<std::pair<const char *, QVariant>> members) {
    QVariantMap m{{"type", type}};
    for (const auto &p : members) m.insert(p.first, p.second);
    return m;
}

class ProxyRunsTest : public ::testing::Test {
protected:
    // The three candidates share port 443 and kSecret, so expected command lines differ only in
    // sequence number and server.
    void SetUp() override {
        for (const char *server : {"one.example", "two.example", "three.example"})
            host.list.append({server, 443, kSecret});
    }
    // Expected test command for entry index under sequence number seq; test(2, 1) gives
    // "proxy_test_mtproto 2 two.example 443 " followed by the secret.
    QString test(qint64 seq, int index) const {
        const auto &c = host.list[index];
        return QStringLiteral("proxy_test_mtproto %1 %2 %3 %4").arg(seq).arg(c.server).arg(c.port).arg(c.secret);
    }
    // The same line with the enabling command; only the command word holds "_test_", so replace
    // changes nothing else.
    QString trial(qint64 seq, int index) const { return QString(test(seq, index)).replace("_test_", "_try_"); }

    RunsHost host;
    // Declared after host, so host is fully built before the runs take references to it and its
    // list.
    ProxyRuns runs{host, host.list};
};

TEST_F(ProxyRunsTest, SequentialTryConnectsTheFirstWorkingEntry) {
    runs.onProxyTrySequential();
    EXPECT_EQ(host.take(), QStringList{test(1, 0)});
    runs.handleProxyTestErrorEvent(ev("proxy_test_error", {{"seq", 1}, {"code", 400}, {"message", "timed out"}}));
    // Each entry gets a new sequence number: the failure of seq 1 moves on to entry 1 under seq 2
    // and logs the code and message.
    EXPECT_EQ(host.take(), QStringList{test(2, 1)});
    EXPECT_TRUE(host.log.contains("ui: proxy try failed: test error 400: timed out"));
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 2}}));
    // A passed test keeps its number for the enabling stage, so the later proxy_try_added is
    // matched by seq 2.
    EXPECT_EQ(host.take(), QStringList{trial(2, 1)});
    EXPECT_EQ(runs.proxyTryRun.stage, 1);
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 2}, {"proxy_id", 9}}));
    // The add ends the run and asks for fresh state with proxy_get; the status is also set at once
    // from the run's own entry.
    EXPECT_EQ(host.take(), QStringList{"proxy_get"});
    EXPECT_FALSE(runs.proxyTryRun.active);
    EXPECT_EQ(host.toasts.last(), "Proxy connected: two.example:443");
    EXPECT_TRUE(runs.proxyStatus.enabled);
    EXPECT_EQ(runs.proxyStatus.proxyId, 9);
    // The key is "server:port", the form the page uses to mark active rows.
    EXPECT_EQ(runs.proxyStatus.serverKey, "two.example:443");
}

TEST_F(ProxyRunsTest, AllEntriesFailingEndsWithNoWorkingProxy) {
    runs.onProxyTrySequential();
    runs.handleProxyTestErrorEvent(ev("proxy_test_error", {{"seq", 1}, {"code", 5}}));
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 2}}));
    // A failed enabling stage sends proxy_disable before the next entry is tested under seq 3.
    runs.handleProxyTryErrorEvent(ev("proxy_try_error", {{"seq", 2}, {"code", 400}, {"message", "bad"}}));
    runs.handleProxyTestErrorEvent(ev("proxy_test_error", {{"seq", 3}, {"code", 5}}));
    EXPECT_EQ(host.take(), (QStringList{test(1, 0), test(2, 1), trial(2, 1), "proxy_disable", test(3, 2)}));
    // Seq 2 is remembered as ignored after the run moved past it; the late add for that number is
    // still handled, as shown below.
    EXPECT_TRUE(runs.isIgnoredProxyTestSeq(2));
    EXPECT_FALSE(runs.proxyTryRun.active);
    EXPECT_EQ(host.toasts, QStringList{"No working proxy found"});
    // Without a message the log line ends right after the code, hence the trailing newline in the
    // check.
    EXPECT_TRUE(host.log.contains("ui: proxy try failed: test error 5\n"));
    // The late add of the failed enabling stage takes the proxy out again, once.
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 2}, {"proxy_id", 31}}));
    // The repeated add sends nothing more, so each abandoned number is undone at most once.
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 2}, {"proxy_id", 31}}));
    EXPECT_EQ(host.take(), QStringList{"proxy_remove 31"});
}

TEST_F(ProxyRunsTest, StaleMismatchedAndIncompleteEventsAreIgnored) {
    runs.onProxyTrySequential();
    host.take();
    // Unknown number, missing number, zero, an add or try error while the run is still testing,
    // and a non-numeric seq.
    const QVariantMap ignored[] = {
        ev("proxy_test_ok", {{"seq", 7}}),
        ev("proxy_test_ok", {}),
        ev("proxy_test_ok", {{"seq", 0}}),
        ev("proxy_try_added", {{"seq", 1}, {"proxy_id", 4}}),  // stage 0: not awaited yet
        ev("proxy_try_error", {{"seq", 1}, {"code", 1}}),
        ev("proxy_test_error", {{"seq", "x"}}),
    };
    // Each handler is called only for its own type, as a dispatcher would.
    for (const QVariantMap &e : ignored) {
        const QString type = e.value("type").toString();
        if (type == "proxy_test_ok") runs.handleProxyTestOkEvent(e);
        if (type == "proxy_test_error") runs.handleProxyTestErrorEvent(e);
        if (type == "proxy_try_added") runs.handleProxyTryAddedEvent(e);
        if (type == "proxy_try_error") runs.handleProxyTryErrorEvent(e);
    }
    // None of these sent a command, ended the run or advanced its stage.
    EXPECT_TRUE(host.take().isEmpty());
    EXPECT_TRUE(runs.proxyTryRun.active);
    EXPECT_EQ(runs.proxyTryRun.stage, 0);
    // In stage 1 a test error for the same number no longer counts; an add without id neither.
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 1}}));
    host.take();
    // Once the run is enabling, an error for its test stage is stale and must not end it.
    runs.handleProxyTestErrorEvent(ev("proxy_test_error", {{"seq", 1}, {"code", 3}}));
    // An add with no proxy_id cannot be acted on, so the run keeps waiting.
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 1}}));
    EXPECT_TRUE(runs.proxyTryRun.active);
    EXPECT_TRUE(host.take().isEmpty());
}

TEST_F(ProxyRunsTest, StopWhileEnablingMakesTheLateAddUndoItself) {
    runs.onProxyTrySequential();
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 1}}));
    host.take();
    // Stop in the enabling stage ends the run and sends proxy_get, but the add already requested
    // may still arrive.
    runs.onProxyStop();
    EXPECT_FALSE(runs.proxyTryRun.active);
    EXPECT_EQ(host.take(), QStringList{"proxy_get"});
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 1}, {"proxy_id", 12}}));
    // The late add of a stopped run is removed by id and never marks the proxy enabled.
    EXPECT_EQ(host.take(), QStringList{"proxy_remove 12"});
    EXPECT_FALSE(runs.proxyStatus.enabled);
    // Stop in stage 0 sends nothing.
    runs.onProxyTrySequential();
    // Restarting after a stop works; its first test command is discarded so only Stop's output is
    // checked.
    host.take();
    runs.onProxyStop();
    EXPECT_TRUE(host.take().isEmpty());
}

TEST_F(ProxyRunsTest, NextServerStartsAfterTheProxyInUse) {
    const struct {
        bool enabled;
        const char *server;
        int expectedIndex;
    } cases[] = {
        {true, "two.example", 2}, {true, "THREE.example", 0}, {false, "two.example", 0}, {true, "elsewhere", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // A fresh host and runs per case, so each case's first sequence number is 1 again.
        RunsHost h;
        h.list = host.list;
        ProxyRuns r(h, h.list);
        r.handleProxyStateEvent(
            ev("proxy_state", {{"enabled", c.enabled}, {"proxy_id", 3}, {"server", c.server}, {"port", 443}}));
        r.onProxyNextServer();
        EXPECT_EQ(r.proxyNextRun.index, c.expectedIndex);
        EXPECT_EQ(
            h.take(),
            QStringList{QStringLiteral("proxy_test_mtproto 1 %1 443 %2").arg(h.list[c.expectedIndex].server, kSecret)});
        // A second request while one is pending only shows a toast.
        r.onProxyNextServer();
        EXPECT_EQ(h.toasts.last(), "Next server is already running");
    }
}

TEST_F(ProxyRunsTest, NextServerWithAShorterListFailsWithBadIndex) {
    runs.handleProxyStateEvent(ev("proxy_state", {{"enabled", true}, {"server", "two.example"}, {"port", 443}}));
    // two.example sits at index 1, so the test starts at index 2.
    runs.onProxyNextServer();  // tests index 2
    // Shrinking the shared list means index 2 no longer exists when the passed test tries to move
    // to the enabling stage.
    host.list.resize(1);
    host.take();
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 1}}));
    EXPECT_EQ(host.take(), QStringList{"proxy_get"});
    EXPECT_EQ(host.toasts.last(), "Next server failed: bad_index");
    // The failed run's number is kept as ignored, like any run that ended.
    EXPECT_TRUE(runs.isIgnoredProxyTestSeq(1));
}

TEST_F(ProxyRunsTest, ImportRunsBesideOthersAndASecondImportInterruptsTheFirst) {
    const MtprotoProxyCandidate a{"a.example", 443, kSecret}, b{"b.example", 8443, kSecret};
    // Imports draw from the same counter, so a gets seq 1 and b seq 2.
    runs.startProxyImportAttempt(a, "invoke");
    runs.startProxyImportAttempt(b, "invoke");
    EXPECT_EQ(host.toasts, (QStringList{"Testing proxy…", "Proxy failed: interrupted", "Testing proxy…"}));
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 1}}));  // the interrupted one
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 2}}));
    runs.handleProxyTryAddedEvent(ev("proxy_try_added", {{"seq", 2}, {"proxy_id", 5}}));
    // Only seq 2 produced an enabling command; the passed test of the interrupted import sent
    // nothing.
    EXPECT_EQ(host.take(), (QStringList{"proxy_test_mtproto 1 a.example 443 " + kSecret,
                                        "proxy_test_mtproto 2 b.example 8443 " + kSecret,
                                        "proxy_try_mtproto 2 b.example 8443 " + kSecret, "proxy_get"}));
    // The first three toasts were checked above; the rest come from b's stages.
    EXPECT_EQ(host.toasts.mid(3), (QStringList{"Enabling proxy…", "Proxy connected: b.example:8443"}));
    EXPECT_EQ(runs.proxyStatus.serverKey, "b.example:8443");
    // A server with a space and a one-character secret is refused with a toast before the test
    // stage.
    runs.startProxyImportAttempt({"bad host", 1, "x"}, "web");
    EXPECT_EQ(host.toasts.last(), "Invalid proxy");
}

TEST_F(ProxyRunsTest, DisableEndsEveryRunAndReportsOff) {
    runs.onProxyTrySequential();
    runs.startProxyImportAttempt({"a.example", 443, kSecret}, "invoke");
    // This passes seq 2, the second number handed out, moving that run into its enabling stage.
    runs.handleProxyTestOkEvent(ev("proxy_test_ok", {{"seq", 2}}));
    host.take();
    runs.onProxyDisable();
    // proxy_disable is sent before proxy_get, so the state read back already reflects the disable.
    EXPECT_EQ(host.take(), (QStringList{"proxy_disable", "proxy_get"}));
    EXPECT_FALSE(runs.proxyTryRun.active || runs.proxyImportRun.active);
    EXPECT_TRUE(runs.isIgnoredProxyTestSeq(2));
    // Disable sets the status itself, known and off, without waiting for the proxy_get reply.
    EXPECT_TRUE(runs.proxyStatus.known);
    EXPECT_FALSE(runs.proxyStatus.enabled);
    EXPECT_EQ(host.toasts.last(), "Proxy disabled");
}

TEST(ProxyStatusText, LinesFollowTheState) {
    ProxyScreenFacts f;
    f.sharedImportPath = "/dev/shared/p.txt";
    // With nothing known the text still has three lines, the shared import path always last.
    EXPECT_EQ(proxy_status_text(f), "No proxy list loaded.\nProxy: unknown\nShared import: /dev/shared/p.txt");
    EXPECT_EQ(proxy_servers_header(0), "Servers");
    EXPECT_EQ(proxy_servers_header(3), "Servers (3)");

    ProxyTestRun tryRun;
    tryRun.active = true;
    // Index 1 shows as "Trying 2/3…": one-based, over listSize.
    tryRun.index = 1;
    // Stage 1 shows as "Phase: enable".
    tryRun.stage = 1;
    const MtprotoProxyCandidate entry{"two.example", 443, kSecret};
    f.listSize = 3;
    // The status with a known, enabled proxy 9; the Active line uses its key.
    f.status = {true, true, 9, "two.example", 443, "two.example:443"};
    f.fetchRunning = true;
    f.fetchUrl = "https://h/list";
    f.lastFetchError = "SSL: bad";
    f.connectionState = "ready";
    f.tryRun = &tryRun;
    f.tryEntry = &entry;
    // Line order: list, proxy state, active key, fetch, last error, shared import, connection,
    // then the run's progress.
    EXPECT_EQ(proxy_status_text(f), QStringLiteral("Public list: 3 proxies\nProxy: ON\nActive: two.example:443\n"
                                                   "Fetching: https://h/list\nLast fetch error: SSL: bad\n"
                                                   "Shared import: /dev/shared/p.txt\nConnection: ready\n"
                                                   "Trying 2/3…\nCurrent: two.example:443\nPhase: enable"));
    f.status.enabled = false;
    f.fetchRunning = false;
    // When off, the Active line goes, and with no fetch running the Fetching line goes too, so the
    // error follows the Proxy line directly.
    EXPECT_TRUE(proxy_status_text(f).contains("Proxy: OFF\nLast fetch error"));
}

class ProxyPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the page is built, so whatever the page derives from it sees the test's
        // temporary directory.
        qputenv("CORVID_DEVICE_ROOT", host.dir.path().toUtf8() + "/device");
        page = std::make_unique<ProxyPage>(host);
    }
    // Each row as "server:port", with " *" when the model flags it active.
    QStringList rows() const {
        QStringList out;
        for (int i = 0; i < page->proxyModel()->size(); ++i) {
            const QVariantMap r = page->proxyModel()->value(i).toMap();
            out << QStringLiteral("%1:%2%3")
                       .arg(r["server"].toString())
                       .arg(r["port"].toInt())
                       .arg(r["active"].toBool() ? " *" : "");
        }
        return out;
    }
    void writeCache(const QStringList &servers) {
        QFile f(page->proxyPublicCachePath());
        // ASSERT in a void helper returns only from the helper; the test goes on with no cache
        // written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString &s : servers)
            f.write(QStringLiteral("tg://proxy?server=%1&port=443&secret=%2\n").arg(s, kSecret).toUtf8());
    }

    FakePartContext host;
    std::unique_ptr<ProxyPage> page;
};

// The page's title is the header title every page has: the default size, right of the back
// button, taking the bar's width.
TEST_F(ProxyPageTest, TheTitleIsThePageHeadersTitle) {
    // Found by object name, so renaming the label breaks this lookup.
    auto *title = page->screen()->findChild<bb::cascades::Label *>(QStringLiteral("proxy_header_title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Proxy"));
    // A default label is the reference for size and weight.
    bb::cascades::Label pageTitle;  // as the account, interface and files cache pages make theirs
    EXPECT_EQ(title->textStyle()->pixelSize(), pageTitle.textStyle()->pixelSize());
    EXPECT_EQ(title->textStyle()->fontWeight(), pageTitle.textStyle()->fontWeight());
    EXPECT_EQ(title->leftMargin(), 0.0f);
}

TEST_F(ProxyPageTest, OpeningReadsTheSavedCopyAndMarksTheActiveRows) {
    page->openPage();
    // Opening always asks for the current state, even with nothing loaded.
    EXPECT_EQ(host.takeLines(), QStringList{"proxy_get"});
    EXPECT_TRUE(page->statusLabel()->text().startsWith("No proxy list loaded.\nProxy: unknown\nShared import: "));
    EXPECT_EQ(page->serversLabel()->text(), "Servers");

    writeCache({"one.example", "TWO.example", "two.example"});
    page->openPage();
    host.dispatch(
        {{"type", "proxy_state"}, {"enabled", true}, {"proxy_id", 4}, {"server", "two.example"}, {"port", 443}});
    // Both spellings are starred, so the active match ignores case.
    EXPECT_EQ(rows(), (QStringList{"one.example:443", "TWO.example:443 *", "two.example:443 *"}));
    EXPECT_EQ(page->serversLabel()->text(), "Servers (3)");
    EXPECT_TRUE(page->statusLabel()->text().contains("Proxy: ON\nActive: two.example:443"));

    // Another list of the same length and the same active key is still drawn.
    writeCache({"four.example", "two.example", "five.example"});
    page->openPage();
    // The model is rebuilt from the rows' contents, not skipped because size and active key are
    // unchanged.
    EXPECT_EQ(rows(), (QStringList{"four.example:443", "two.example:443 *", "five.example:443"}));
}

TEST_F(ProxyPageTest, ProxyLinksOpenTheDialogOrSayInvalid) {
    // A link that is not a proxy link is left unhandled.
    EXPECT_FALSE(page->handleProxyLink(QUrl("https://example.org/"), "invoke"));
    // An encoded newline in the server makes the link invalid; it counts as handled but only
    // warns.
    EXPECT_TRUE(page->handleProxyLink(QUrl("tg://proxy?server=a%0Ab&port=443&secret=ee"), "invoke"));
    EXPECT_EQ(host.takeToasts(), QStringList{"Invalid proxy link"});
    EXPECT_TRUE(host.log.contains("ui: tg proxy invalid uri="));
    const QString longSecret = "ee" + QString(80, 'a');
    EXPECT_TRUE(page->handleProxyLink(QUrl("tg://proxy?server=p.example&port=443&secret=" + longSecret), "invoke"));
    ASSERT_TRUE(page->proxyImportDialog);
    EXPECT_EQ(page->proxyImportDialog->title(), "Enable proxy");
    EXPECT_EQ(page->proxyImportDialog->body(),
              QStringLiteral("Server: p.example\nPort: 443\nSecret: %1...%2\n\nEnable this MTProto proxy?")
                  .arg(longSecret.left(24), longSecret.right(16)));
    EXPECT_FALSE(host.log.contains(longSecret));
    // A second link replaces the dialog; confirming it starts the import of the second.
    EXPECT_TRUE(page->handleProxyLink(QUrl("https://t.me/proxy?server=q.example&port=80&secret=" + kSecret), "invoke"));
    QPointer<bb::system::SystemDialog> dialog = page->proxyImportDialog;
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(corvid::platform::answerOpenUi(QJsonObject{{"kind", "dialog"}}).isEmpty());
    // The confirmation takes effect asynchronously, so wait up to 3000 ms for the command.
    spin_until([&] { return !host.lines.isEmpty(); }, 3000);
    // Seq 1, because the page's runs are new for each test.
    EXPECT_EQ(host.takeLines(), QStringList{"proxy_test_mtproto 1 q.example 80 " + kSecret});
}

TEST_F(ProxyPageTest, ClosingWhileAnImportEnablesEndsItAndUndoesTheLateAdd) {
    page->runs().startProxyImportAttempt({"a.example", 443, kSecret}, "invoke");
    host.dispatch({{"type", "proxy_test_ok"}, {"seq", 1}});
    host.takeLines();
    // Closing the page ends an import in its enabling stage the same way Stop does.
    page->closePage();
    EXPECT_FALSE(page->runs().proxyImportRun.active);
    EXPECT_EQ(host.takeLines(), QStringList{"proxy_get"});
    host.dispatch({{"type", "proxy_try_added"}, {"seq", 1}, {"proxy_id", 8}});
    EXPECT_EQ(host.takeLines(), QStringList{"proxy_remove 8"});
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    // A marker distinct from any list, so a missing file cannot compare equal to an empty copy.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A list of n links, each line about 90 bytes.
QByteArray listOf(int n, const char *prefix) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += QStringLiteral("tg://proxy?server=%1%2.example&port=443&secret=%3\n")
                   .arg(prefix)
                   .arg(i)
                   .arg(kSecret)
                   .toUtf8();
    return out;
}

// The saved copy written on a disk that fills up or by a program killed mid-write: the earlier
// copy stays whole, whatever byte the write stops at (none at all, inside the first line,
// inside a secret further on, one byte short of the end).
TEST(ProxyListCache, AWriteCutShortLeavesTheEarlierCopyWhole) {
    using corvid_test::CutShort;
    const QByteArray before = listOf(3, "old");
    // At least 82 bytes a line, so over 164,000 bytes, far past the 20,480-byte limit.
    const QByteArray after = listOf(2000, "new");
    for (std::size_t limit : {std::size_t(0), std::size_t(40), std::size_t(20 * 1024), std::size_t(after.size() - 1)}) {
        for (CutShort how : {CutShort::Killed, CutShort::DiskFull}) {
            SCOPED_TRACE(std::to_string(limit) + (how == CutShort::Killed ? " killed" : " disk full"));
            // A new directory per case, so no earlier case's file or leftover is seen.
            QTemporaryDir dir;
            const QString path = dir.filePath("public_mtproto_proxies.txt");
            QString error;
            // The earlier copy must be written whole before the cut-short write is tried.
            ASSERT_TRUE(save_proxy_list_cache(path, before, &error)) << qPrintable(error);
            const corvid_test::CutShortEnd end =
                corvid_test::run_cut_short(limit, how, [&] { return save_proxy_list_cache(path, after, &error); });
            if (how == CutShort::Killed) {
                EXPECT_TRUE(end.killed);
            } else {
                EXPECT_TRUE(end.reported && !end.result) << "the failure is reported";
            }
            EXPECT_EQ(contentOf(path), before);
            // The kept copy still parses into its three entries.
            EXPECT_EQ(parseMtprotoProxyListText(QString::fromUtf8(contentOf(path))).size(), 3);
            if (how == CutShort::DiskFull) {
                // Hidden is included so a dot-named temporary file would also be caught.
                EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                          QStringList{"public_mtproto_proxies.txt"})
                    << "no temporary file is left";
            }
            // With room again the whole new list replaces it, for this user only.
            ASSERT_TRUE(save_proxy_list_cache(path, after, &error)) << qPrintable(error);
            EXPECT_EQ(contentOf(path), after);
            // The group and other read bits must both be clear.
            EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
        }
    }
}

// The page loading a list onto a full disk: the list is shown, the user is told it could not
// be saved (not that it loaded), and the next opening reads the earlier copy back.
TEST_F(ProxyPageTest, AListThatCannotBeSavedIsToldAndTheEarlierCopyStays) {
    writeCache({"one.example", "two.example"});
    const QByteArray earlier = contentOf(page->proxyPublicCachePath());
    const QString shared = ProxyPage::proxySharedImportPath();
    // The shared file's directory may not exist under the fresh device root.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shared).path()));
    QFile list(shared);
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(listOf(2000, "new"));
    list.close();

    const corvid_test::CutShortEnd end = corvid_test::run_cut_short(20 * 1024, corvid_test::CutShort::DiskFull, [&] {
        page->onProxyLoadShared();
        // The run counts as passing only if the failure toast, all 2000 rows and the save error in
        // the status all hold together.
        return host.toasts == QStringList{"Proxy list could not be saved"} && page->proxyModel()->size() == 2000 &&
               page->statusLabel()->text().contains("Can't save proxy list: ");
    });
    EXPECT_TRUE(end.reported && end.result) << "told, and the list loaded for now";
    // The failed save left the earlier saved copy byte for byte.
    EXPECT_EQ(contentOf(page->proxyPublicCachePath()), earlier);
    page->openPage();
    // Reopening reads the earlier two-entry copy, not the 2000 rows shown before.
    EXPECT_EQ(rows(), (QStringList{"one.example:443", "two.example:443"}));

    // With room the same load is saved and told as loaded.
    page->onProxyLoadShared();
    EXPECT_EQ(host.takeToasts(), QStringList{"Loaded 2000 proxies"});
    EXPECT_EQ(contentOf(page->proxyPublicCachePath()), listOf(2000, "new"));
}

TEST(ProxyItemProvider, RowSizesFollowTheClampedScale) {
    const auto big = ProxyItemProvider::metricsFor(2.0f);
    // Scale 2.0 stops at 1.15 for the row height, 96 × 1.15 = 110.4, while the font percent stays
    // 90.
    EXPECT_FLOAT_EQ(big.rowHeight, 96 * 1.15f);
    EXPECT_FLOAT_EQ(big.fontPercent, 90);
    const auto small = ProxyItemProvider::metricsFor(0.35f);
    EXPECT_FLOAT_EQ(small.rowHeight, 64);
    EXPECT_FLOAT_EQ(small.checkSide, 40);
    // At 0.35 the row height and check side hold at 64 and 40, yet the font percent follows the
    // raw scale: 90 × 0.35 = 31.5.
    EXPECT_FLOAT_EQ(small.fontPercent, 90 * 0.35f);
}

}  // namespace
