// The proxy list fetch and the update check against local web servers: HTTPS with a test
// authority trusted through CORVID_TLS_EXTRA_CA, redirects, fallbacks between sources,
// certificate failures, the verified package download and the refusal of plain HTTP.
#include "proxy_test_support.h"

#include "ui_kit/network_settings.h"
#include "proxy/proxy_list_fetch.h"
#include "updates/update_checker.h"
#include "updates/update_manifest.h"

#include <bb/system/SystemDialog>
#include <corvid/platform/system_ui.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

using namespace proxy_test;

namespace {

const QString kList = QStringLiteral(
    "tg://proxy?server=a.example&port=443&secret=dd00112233445566778899aabbccddeeff\n"
    "tg://proxy?server=b.example&port=443&secret=dd00112233445566778899aabbccddeeff\n"
    "https://t.me/proxy?server=c.example&port=8443&secret=ee0011\n");

// The fake context (log, toasts, the network access manager) and the bodies the fetch
// delivered.
struct FetchHost : FakePartContext {
    // Each body the fetch delivered through listFetched, in arrival order.
    QList<QByteArray> bodies;
};

// A fetch through the host's network access manager that hands its bodies to the host.
struct Fetch : ProxyListFetch {
    // The lambda keeps a reference to host, so each test declares the host before the Fetch to
    // make it outlive the connection.
    Fetch(FetchHost &host, NetworkSettings settings) : ProxyListFetch(host, std::move(settings)) {
        QObject::connect(this, &ProxyListFetch::listFetched, [&host](const QByteArray &body) { host.bodies << body; });
    }
};

// One temporary folder, certificate, HTTPS server and plain server are shared by every test in the
// suite. Each test replaces the routes it needs through setRoutes.
class NetworkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir();
        cert = new TestCertificate();
        // The certificate files are written into the folder, and the HTTPS server is started with
        // them. A failed ASSERT here stops the suite's setup.
        ASSERT_TRUE(cert->make(dir->path()));
        https = new RouteServer();
        ASSERT_TRUE(https->start(dir->path(), "https", cert));
        plain = new RouteServer();
        ASSERT_TRUE(plain->start(dir->path(), "plain", nullptr));
    }
    static void TearDownTestSuite() {
        // The servers are deleted before the certificate and folder they were started from.
        delete https;
        delete plain;
        delete cert;
        delete dir;
    }
    // All three list sources name the same HTTPS server, so the sources differ only by the paths
    // below. With trusted false no extra authority is added, and the handshake with the test
    // certificate fails.
    NetworkSettings settings(bool trusted) const {
        NetworkSettings s;
        s.proxyListHosts = QStringList{https->hostPort(), https->hostPort(), https->hostPort()};
        s.updateHost = https->hostPort();
        if (trusted) s.extraCaCertificates = QSslCertificate::fromPath(cert->cert);
        return s;
    }
    // Counts toasts and bodies together before starting. The fetch is done when it no longer runs
    // and one more toast or body has come, and spin_until's result is returned for the caller to
    // assert. A second fetch on the same host counts from the earlier results.
    bool fetch(Fetch &f, FetchHost &h, bool ignoreSsl) {
        const int before = h.toasts.size() + h.bodies.size();
        f.start(ignoreSsl);
        return spin_until([&] { return !f.running() && h.toasts.size() + h.bodies.size() > before; });
    }

    static QTemporaryDir *dir;
    static TestCertificate *cert;
    static RouteServer *https;
    static RouteServer *plain;
};
QTemporaryDir *NetworkTest::dir = nullptr;
TestCertificate *NetworkTest::cert = nullptr;
RouteServer *NetworkTest::https = nullptr;
RouteServer *NetworkTest::plain = nullptr;

// The path the first list source asks for.
const char *kSource1 = "/Wendmark/mtproto/master/all_proxies.txt";
// The path shared by the second and third sources, as the "2/3" log line and the routes below
// show.
const char *kSource23 = "/gh/Wendmark/mtproto@master/all_proxies.txt";

// The first source's 404 moves the fetch to source 2. Its Location "../../lists/p.txt" is resolved
// against /gh/Wendmark/mtproto@master/all_proxies.txt: the first ".." leaves /gh/Wendmark/, the
// second leaves /gh/, and the result is /gh/lists/p.txt, which serves the list.
TEST_F(NetworkTest, ListFetchMovesPastA404AndFollowsARelativeRedirect) {
    https->setRoutes({{kSource1, route(404, "gone")},
                      {kSource23, route(301, "moved", {{"Location", "../../lists/p.txt"}})},
                      {"/gh/lists/p.txt", route(200, kList)}});
    FetchHost h;
    Fetch f(h, settings(true));
    ASSERT_TRUE(fetch(f, h, false));
    ASSERT_EQ(h.bodies.size(), 1);
    EXPECT_EQ(h.bodies[0], kList.toUtf8());
    EXPECT_TRUE(f.proxyListLastError.isEmpty());
    EXPECT_TRUE(h.log.contains("ui: proxy list retry next source 2/3\n"));
    EXPECT_TRUE(h.log.contains("ui: proxy list redirect "));
}

// Source 1 redirects to http and is refused. The other sources go from kSource23 to /r1 and then
// step by step: /r5 → /r6 is the sixth redirect, which is refused. The whole fetch ends in one
// toast, with the last source's error kept.
TEST_F(NetworkTest, RedirectsToHttpAndTheSixthRedirectAreErrorsOfTheirSource) {
    QJsonObject routes{{kSource1, route(302, "", {{"Location", "http://localhost/x"}})},
                       {kSource23, route(302, "", {{"Location", "/r1"}})}};
    for (int i = 1; i <= 6; ++i)
        routes.insert(QStringLiteral("/r%1").arg(i),
                      route(302, "six redirects", {{"Location", QStringLiteral("/r%1").arg(i + 1)}}));
    https->setRoutes(routes);
    FetchHost h;
    Fetch f(h, settings(true));
    ASSERT_TRUE(fetch(f, h, false));
    EXPECT_TRUE(h.bodies.isEmpty());  // never "Loaded 0 proxies" from a redirect page
    EXPECT_EQ(h.toasts, QStringList{"Proxy list fetch failed (see status)"});
    EXPECT_TRUE(h.log.contains("Redirect to a non-https address refused"));
    EXPECT_TRUE(h.log.contains("Too many redirects"));
    EXPECT_TRUE(f.proxyListLastError.contains("Too many redirects"));
}

TEST_F(NetworkTest, UntrustedCertificateFailsUnlessTheUserIgnoresIt) {
    https->setRoutes({{kSource1, route(200, kList)}, {kSource23, route(200, kList)}});
    FetchHost h;
    Fetch f(h, settings(false));
    ASSERT_TRUE(fetch(f, h, false));
    EXPECT_TRUE(h.bodies.isEmpty());
    EXPECT_EQ(h.toasts, QStringList{"Proxy list fetch failed (see status)"});
    EXPECT_TRUE(h.log.contains("ui: proxy list sslErrors: "));
    EXPECT_FALSE(f.proxyListLastError.isEmpty());
    // The same fetch started with ignoreSsl true accepts the untrusted certificate and delivers
    // the one body.
    ASSERT_TRUE(fetch(f, h, true));
    ASSERT_EQ(h.bodies.size(), 1);
    EXPECT_TRUE(h.log.contains("ui: proxy list ignoring SSL errors\n"));
}

TEST_F(NetworkTest, OversizedAndStalledBodiesAreErrors) {
    // Source 1's body is ten bytes over the limit. The other sources never finish sending, and the
    // 1500 ms transfer timeout ends them with the same single toast.
    https->setRoutes({{kSource1, route(200, QString(ProxyListFetch::kMaxBodyBytes + 10, 'x'))},
                      {kSource23, QJsonObject{{"stall", true}}}});
    FetchHost h;
    Fetch f(h, settings(true));
    f.setTransferTimeoutMs(1500);
    ASSERT_TRUE(fetch(f, h, false));
    EXPECT_TRUE(h.bodies.isEmpty());
    EXPECT_TRUE(h.log.contains("List is larger than 4 MiB"));
    EXPECT_EQ(h.toasts, QStringList{"Proxy list fetch failed (see status)"});
}

// -- Update check.

QByteArray manifest(int build, const QString &url, const QString &sha, qint64 size, const QString &version = "2.0",
                    const QString &httpUrl = "http://x/p.bar") {
    return QJsonDocument(QJsonObject{{"version_number", version},
                                     {"build_id", build},
                                     {"download_url", url},
                                     {"download_url_http", httpUrl},
                                     {"sha256", sha},
                                     {"size_bytes", size}})
        .toJson();
}

TEST(UpdateManifest, PackageAddressOfEachTry) {
    const struct {
        const char *https;
        const char *http;
        int tryIndex;
        const char *expected;  // "" when no address may be asked
    } cases[] = {
        {"https://h/p.bar", "http://h/p.bar", 0, "https://h/p.bar"},
        {"https://h/p.bar", "http://mirror/p.bar", 1, "http://mirror/p.bar"},
        {"https://h/p.bar", "http://mirror/p.bar", 2, "http://mirror/p.bar"},
        // Without a plain-HTTP address the https one is asked over http.
        {"https://h:8443/d/p.bar", "", 1, "http://h:8443/d/p.bar"},
        {"https://h/p.bar", "  ", 1, "http://h/p.bar"},
        // Only its scheme changes: an https address further in (a query) stays as it is.
        {"https://h/p.bar?from=https://h/", "", 1, "http://h/p.bar?from=https://h/"},
        // A second address that is https is fine too.
        {"https://h/p.bar", "https://mirror/p.bar", 1, "https://mirror/p.bar"},
        // Nothing but http and https, always with a host.
        {"https://h/p.bar", "file:///etc/passwd", 1, ""},
        {"https://h/p.bar", "ftp://h/p.bar", 1, ""},
        {"https://h/p.bar", "http:///p.bar", 1, ""},
        {"https://h/p.bar", "p.bar", 1, ""},
        {"https://h/p.bar", "http://h/a b.bar", 1, ""},
        // The first try is https only.
        {"http://h/p.bar", "", 0, ""},
        {"", "http://h/p.bar", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.https) + " | " + c.http + " | " + std::to_string(c.tryIndex));
        UpdateManifest m;
        m.download_url = c.https;
        m.download_url_http = c.http;
        const QUrl url = update_package_url_for_try(m, c.tryIndex);
        // An invalid URL compares as the empty string.
        EXPECT_EQ(url.isValid() ? url.toString().toStdString() : std::string(), c.expected);
    }
}

// Build 75 is reported as up to date, the build the checks below run as. A size of 0 is accepted.
// A non-https or empty URL, a digest that is not 64 hex characters, build 0, a build given as a
// string, numbers too large, and a non-object root make the manifest invalid. Only unparsable or
// empty text gives InvalidJson.
TEST(UpdateManifest, VerdictsAndPackageNames) {
    const QString sha(64, 'a');
    const struct {
        QByteArray body;
        ManifestVerdict verdict;
    } cases[] = {
        {manifest(75, "https://h/p.bar", sha, 10), ManifestVerdict::UpToDate},
        {manifest(76, "https://h/p.bar", sha, 0), ManifestVerdict::UpdateAvailable},
        {manifest(76, "http://h/p.bar", sha, 10), ManifestVerdict::InvalidManifest},
        {manifest(76, "file:///etc/passwd", sha, 10), ManifestVerdict::InvalidManifest},
        {manifest(76, "https://h/p.bar", "abc", 10), ManifestVerdict::InvalidManifest},
        {manifest(76, "https://h/p.bar", QString(64, 'g'), 10), ManifestVerdict::InvalidManifest},
        {manifest(0, "https://h/p.bar", sha, 10), ManifestVerdict::InvalidManifest},
        {manifest(76, "", sha, 10), ManifestVerdict::InvalidManifest},
        {"{\"build_id\": \"76\", \"download_url\": \"https://h/p\", \"sha256\": \"" + sha.toUtf8() + "\"}",
         ManifestVerdict::InvalidManifest},
        {"{\"build_id\": 1e300, \"download_url\": \"https://h/p\", \"sha256\": \"" + sha.toUtf8() + "\"}",
         ManifestVerdict::InvalidManifest},
        {"{\"build_id\": 76, \"size_bytes\": 1e300, \"download_url\": \"https://h/p\", \"sha256\": \"" + sha.toUtf8() +
             "\"}",
         ManifestVerdict::InvalidManifest},
        {"[1, 2]", ManifestVerdict::InvalidManifest},
        {"not json", ManifestVerdict::InvalidJson},
        {"", ManifestVerdict::InvalidJson},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body.left(120).toStdString());
        UpdateManifest m;
        EXPECT_EQ(parse_update_manifest(c.body, m), c.verdict);
    }
    // A version of letters, digits, dots, dashes and underscores goes into the name. One with a
    // slash, a ".." or only blanks is replaced by "update".
    EXPECT_EQ(update_package_file_name("2.0.1-rc_1", 76), "Nimbo_2.0.1-rc_1_build76.bar");
    EXPECT_EQ(update_package_file_name("../x", 76), "Nimbo_update_build76.bar");
    EXPECT_EQ(update_package_file_name("a/b", 76), "Nimbo_update_build76.bar");
    EXPECT_EQ(update_package_file_name("..", 76), "Nimbo_update_build76.bar");
    EXPECT_EQ(update_package_file_name(" ", 77), "Nimbo_update_build77.bar");
    // Only names of that shape are taken for packages of earlier downloads.
    const std::pair<const char *, bool> names[] = {
        {"Nimbo_update_build76.bar", true},
        {"Nimbo_2.0.1-rc_1_build80.bar", true},
        {"Nimbo_x_build1.bar", true},
        {"Nimbo_build76.bar", false},
        {"Nimbo_2.0_build.bar", false},
        {"Nimbo_2.0_build76.bar.tmp", false},
        {"Nimbo_2.0_build76.bar.Ab12Cd", false},
        {"nimbo_2.0_build76.bar", false},
        {"Nimbo_a b_build76.bar", false},
        {"Other_2.0_build76.bar", false},
        {"notes.txt", false},
    };
    // A name is taken as an earlier package only when it has "Nimbo_", a non-empty token without
    // blanks, "_build", digits, and ends in ".bar". The case of the prefix must match exactly.
    for (const auto &n : names) EXPECT_EQ(is_update_package_file_name(QString::fromUtf8(n.first)), n.second) << n.first;
}

class UpdateTest : public NetworkTest {
protected:
    // Points CORVID_DEVICE_ROOT under the host's temporary folder before any checker is made. It
    // then writes a package of 300000 bytes plus "end" and keeps its lowercase SHA-256 hex digest.
    void SetUp() override {
        qputenv("CORVID_DEVICE_ROOT", host.dir.path().toUtf8() + "/device");
        QFile pkg(dir->path() + "/package.bar");
        ASSERT_TRUE(pkg.open(QIODevice::WriteOnly));
        package = QByteArray(300000, 'p') + "end";
        pkg.write(package);
        pkg.close();
        sha = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    }
    // The package address on the HTTPS server, matched by the route serve adds.
    QString packageUrl() const { return QStringLiteral("https://%1/pkg/p.bar").arg(https->hostPort()); }
    // Serves the manifest at the path the checker asks for, and the package from the file written
    // in SetUp.
    void serve(const QByteArray &manifestBody) {
        https->setRoutes({{"/download/latest.json", route(200, QString::fromUtf8(manifestBody))},
                          {"/pkg/p.bar", QJsonObject{{"status", 200}, {"body_file", dir->path() + "/package.bar"}}}});
    }
    // The check ends with a second toast, or with the "Update available" dialog.
    QStringList check(UpdateChecker &u) {
        // Clearing the toasts makes the "two toasts" condition count only this check's toasts.
        host.toasts.clear();
        u.onCheckUpdates();
        spin_until([&] {
            return !u.checking() && (host.toasts.size() >= 2 || !corvid::platform::describeOpenUis().isEmpty());
        });
        return host.toasts;
    }
    QStringList confirmDownload(UpdateChecker &u) {
        host.toasts.clear();
        // An empty answer means a dialog was open and was confirmed.
        EXPECT_TRUE(corvid::platform::answerOpenUi(QJsonObject{{"kind", "dialog"}}).isEmpty());
        spin_until(
            [&] { return !u.downloading() && !host.toasts.isEmpty() && host.toasts.last() != "Downloading update…"; });
        return host.toasts;
    }
    QStringList packageFolderFiles() const {
        // Hidden files are listed too, so a partial or temporary file left behind would show up.
        return QDir(UpdateChecker::packageFolder()).entryList(QDir::Files | QDir::Hidden);
    }

    FakePartContext host;
    QByteArray package;
    QString sha;
};

TEST_F(UpdateTest, SameBuildIsUpToDate) {
    // The manifest's build equals the running build, 75, so no dialog opens.
    serve(manifest(75, packageUrl(), sha, package.size()));
    UpdateChecker u(host, settings(true));
    EXPECT_EQ(check(u), (QStringList{"Checking for updates…", "You're up to date (build 75)"}));
}

TEST_F(UpdateTest, NewerBuildDownloadsAVerifiedPackage) {
    // The digest in upper case still matches. The version "../x" is shown as given in the dialog,
    // but the file falls back to Nimbo_update_build76.bar.
    serve(manifest(76, packageUrl(), sha.toUpper(), package.size(), "../x"));
    UpdateChecker u(host, settings(true));
    check(u);
    ASSERT_TRUE(u.updateDialog);
    EXPECT_EQ(u.updateDialog->title(), "Update available");
    EXPECT_EQ(u.updateDialog->body(), "Version ../x (build 76) is available.\nDownload now?");
    EXPECT_EQ(confirmDownload(u), (QStringList{"Downloading update…", "Update downloaded: Nimbo_update_build76.bar"}));
    QFile saved(UpdateChecker::packageFolder() + "/Nimbo_update_build76.bar");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QCryptographicHash::hash(saved.readAll(), QCryptographicHash::Sha256).toHex(), sha.toLatin1());
    EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_update_build76.bar"});
}

TEST_F(UpdateTest, WrongDigestOrSizeLeavesNoFileAndKeepsAnEarlierPackage) {
    const QString otherSha(64, 'b');
    const struct {
        QString sha;
        qint64 size;
    } cases[] = {{otherSha, package.size()}, {sha, package.size() + 1}, {sha, package.size() - 1}, {otherSha, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        QDir(UpdateChecker::packageFolder()).removeRecursively();
        serve(manifest(76, packageUrl(), c.sha, c.size));
        UpdateChecker u(host, settings(true));
        check(u);
        EXPECT_EQ(confirmDownload(u).value(1), "Update download failed (corrupted file)");
        EXPECT_TRUE(packageFolderFiles().isEmpty()) << qPrintable(packageFolderFiles().join(","));
    }
    // A good package of an earlier try stays when a later download of the same name fails.
    serve(manifest(76, packageUrl(), sha, package.size()));
    // One checker serves both downloads. The second check replaces its manifest with one whose
    // digest cannot match the same file name.
    UpdateChecker u(host, settings(true));
    check(u);
    confirmDownload(u);
    serve(manifest(76, packageUrl(), otherSha, package.size()));
    check(u);
    EXPECT_EQ(confirmDownload(u).value(1), "Update download failed (corrupted file)");
    EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_2.0_build76.bar"});
}

// Each good download leaves only itself of the packages: those of earlier downloads, of this
// run or an earlier one, are deleted; a failed download deletes nothing; other files stay.
TEST_F(UpdateTest, ANewerPackageReplacesThePackagesOfEarlierDownloads) {
    ASSERT_TRUE(QDir().mkpath(UpdateChecker::packageFolder()));
    // Nimbo_1.0_build70.bar has the package name shape and is removed by the first good download.
    // Nimbo_manual.bar has no "_build" number, so it stays, and notes.txt stays too.
    for (const char *name : {"Nimbo_1.0_build70.bar", "Nimbo_manual.bar", "notes.txt"}) {
        QFile other(UpdateChecker::packageFolder() + "/" + name);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("kept by someone");
    }
    const QStringList others{"Nimbo_manual.bar", "notes.txt"};
    UpdateChecker u(host, settings(true));
    serve(manifest(76, packageUrl(), sha, package.size()));
    check(u);
    EXPECT_EQ(confirmDownload(u).value(1), "Update downloaded: Nimbo_2.0_build76.bar");
    EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_2.0_build76.bar"} + others);

    serve(manifest(77, packageUrl(), sha, package.size(), "2.1"));
    check(u);
    EXPECT_EQ(confirmDownload(u).value(1), "Update downloaded: Nimbo_2.1_build77.bar");
    EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_2.1_build77.bar"} + others);
    EXPECT_TRUE(host.logLines.contains("ui: update removed earlier package Nimbo_2.0_build76.bar\n"));

    // A wrong digest fails before anything is deleted, so build 77 stays.
    serve(manifest(78, packageUrl(), QString(64, 'b'), package.size(), "2.2"));
    check(u);
    EXPECT_EQ(confirmDownload(u).value(1), "Update download failed (corrupted file)");
    EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_2.1_build77.bar"} + others);
}

// The package is tried once more over plain HTTP when HTTPS fails, and what comes is held to
// the digest and size of the manifest read over HTTPS.
TEST_F(UpdateTest, APackageThatFailsOverHttpsIsTriedOnceOverHttp) {
    // The plain server's address is given as the manifest's second address. The other file has the
    // same size as the package but different bytes, and the longer body has one extra byte.
    const QString httpUrl = QStringLiteral("http://%1/pkg/p.bar").arg(plain->hostPort());
    const QByteArray other = QByteArray(package.size(), 'q');
    QFile otherFile(dir->path() + "/other.bar");
    ASSERT_TRUE(otherFile.open(QIODevice::WriteOnly));
    otherFile.write(other);
    otherFile.close();
    const QJsonObject goodOverHttp{{"status", 200}, {"body_file", dir->path() + "/package.bar"}};
    const QJsonObject wrongOverHttp{{"status", 200}, {"body_file", dir->path() + "/other.bar"}};
    // The one-byte-longer body over HTTP must still fail the size that was read over HTTPS.
    const QJsonObject longerOverHttp{{"status", 200}, {"body", QString::fromLatin1(package + "x")}};
    const QStringList fellBack{"Downloading update…", "HTTPS download failed, trying HTTP…", "Downloading update…"};
    const struct {
        const char *name;
        QJsonObject overHttps;
        QJsonObject overHttp;
        QString last;
    } cases[] = {
        {"404 over https, good over http", route(404, "gone"), goodOverHttp,
         "Update downloaded: Nimbo_2.0_build76.bar"},
        {"wrong digest over http", route(404, "gone"), wrongOverHttp, "Update download failed (corrupted file)"},
        {"longer over http", route(500, "down"), longerOverHttp, "Update download failed (corrupted file)"},
        {"both fail", route(404, "gone"), route(404, "gone too"), "Update download failed"},
        {"a redirect over https is no package", route(302, "", {{"Location", httpUrl}}), goodOverHttp,
         "Update downloaded: Nimbo_2.0_build76.bar"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(UpdateChecker::packageFolder()).removeRecursively();
        https->setRoutes(
            {{"/download/latest.json",
              route(200, QString::fromUtf8(manifest(76, packageUrl(), sha, package.size(), "2.0", httpUrl)))},
             {"/pkg/p.bar", c.overHttps}});
        plain->setRoutes({{"/pkg/p.bar", c.overHttp}});
        const int plainBefore = plain->requests().size();
        UpdateChecker u(host, settings(true));
        check(u);
        EXPECT_EQ(confirmDownload(u), fellBack + QStringList{c.last});
        // Exactly one plain-HTTP request is made for each case: the single fallback try.
        EXPECT_EQ(plain->requests().size(), plainBefore + 1);
        EXPECT_TRUE(host.log.contains("ui: update download error try=0 err="));
        if (c.last.startsWith("Update downloaded")) {
            QFile saved(UpdateChecker::packageFolder() + "/Nimbo_2.0_build76.bar");
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
            EXPECT_EQ(saved.readAll(), package);
            EXPECT_EQ(packageFolderFiles(), QStringList{"Nimbo_2.0_build76.bar"});
        } else {
            EXPECT_TRUE(packageFolderFiles().isEmpty()) << qPrintable(packageFolderFiles().join(","));
        }
    }
}

// Without a plain-HTTP address the second try asks the https address over http; a package
// that comes whole over https is never asked for again, nor one that fails its checks.
TEST_F(UpdateTest, TheSecondTryWithoutAPlainAddressAndNoSecondTryAfterACheck) {
    // The https address names the plain server: the TLS handshake fails, http answers.
    const QString overPlainPort = QStringLiteral("https://%1/pkg/p.bar").arg(plain->hostPort());
    // The manifest's https address names the plain server's port and the second address is empty.
    // Try 1 therefore asks http on that same host and port, succeeds, and leaves updateDownloadTry
    // at 1.
    https->setRoutes({{"/download/latest.json",
                       route(200, QString::fromUtf8(manifest(76, overPlainPort, sha, package.size(), "2.0", "")))}});
    plain->setRoutes({{"/pkg/p.bar", QJsonObject{{"status", 200}, {"body_file", dir->path() + "/package.bar"}}}});
    UpdateChecker u(host, settings(true));
    check(u);
    EXPECT_EQ(confirmDownload(u).last(), "Update downloaded: Nimbo_2.0_build76.bar");
    EXPECT_EQ(u.updateDownloadTry, 1);

    // Over https with a wrong digest: corrupted, and plain HTTP is not asked.
    const int plainBefore = plain->requests().size();
    // A download that arrives whole over https with the wrong digest is not retried. No plain
    // request is made, and the try index goes back to 0.
    serve(manifest(77, packageUrl(), QString(64, 'b'), package.size(), "2.1",
                   "http://" + plain->hostPort() + "/pkg/p.bar"));
    check(u);
    EXPECT_EQ(confirmDownload(u), (QStringList{"Downloading update…", "Update download failed (corrupted file)"}));
    EXPECT_EQ(plain->requests().size(), plainBefore);
    EXPECT_EQ(u.updateDownloadTry, 0);
}

TEST_F(UpdateTest, NoPlainHttpWhenHttpsFails) {
    // Only the plain server has a manifest. The HTTPS host is reached as localhost without the
    // test authority, and the check fails rather than asking over http, as the empty plain request
    // list confirms.
    plain->setRoutes({{"/download/latest.json", route(200, QString::fromUtf8(manifest(76, packageUrl(), sha, 0)))}});
    NetworkSettings s = settings(false);  // the certificate is not trusted: HTTPS fails
    s.updateHost = QStringLiteral("localhost:%1").arg(https->port);
    UpdateChecker u(host, s);
    EXPECT_EQ(check(u), (QStringList{"Checking for updates…", "Update check failed"}));
    NetworkSettings none = settings(true);
    // With no update host at all, no request is made.
    none.updateHost.clear();
    UpdateChecker unset(host, none);
    // Without a host nothing failed: the user is told there is no server to ask.
    EXPECT_EQ(check(unset), (QStringList{"Checking for updates…", "No update server is set"}));
    EXPECT_TRUE(plain->requests().isEmpty());
}

TEST_F(UpdateTest, FolderOccupiedByAFileIsReported) {
    // A plain file sits where the package folder should be, so the folder cannot be created. The
    // error is the first toast, with no "Downloading update…" before it.
    QDir().mkpath(QFileInfo(UpdateChecker::packageFolder()).path());
    QFile blocker(UpdateChecker::packageFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    serve(manifest(76, packageUrl(), sha, package.size()));
    UpdateChecker u(host, settings(true));
    check(u);
    EXPECT_EQ(confirmDownload(u).value(0), "Update download failed (can't create downloads folder)");
}

}  // namespace
