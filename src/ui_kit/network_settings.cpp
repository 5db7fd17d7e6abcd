/*
 * Resolves the configurable hosts and extra trusted roots, then builds requests that use them.
 * Each host key is looked up first in the environment and then in the data folder's settings file.
 * A value that fails network_host_is_valid falls back to a default host or, for the update host,
 * to none. make_network_request applies the loaded settings to one request and leaves the global
 * TLS defaults untouched.
 */
#include "ui_kit/network_settings.h"

#include <QFile>
#include <QSslConfiguration>
#include <QTextStream>

namespace {

const char *const kDefaultListHosts[3] = {"raw.githubusercontent.com", "cdn.jsdelivr.net", "fastly.jsdelivr.net"};

// Scans every line, so the last matching key wins. Lines without '=', starting with '=' or
// starting with '#' are skipped, and one pair of surrounding double quotes is stripped, so
// KEY="a.test" gives a.test. A missing file gives an empty string.
QString setting_from_file(const QString &path, const QString &key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QString found;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
        if (line.left(eq).trimmed() != key) continue;
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        found = value;
    }
    return found;
}

QString setting(const QString &dataDir, const char *key) {
    const QString name = QString::fromLatin1(key);
    // A set variable wins even when it is empty, so the file is then not consulted.
    if (qEnvironmentVariableIsSet(key)) return qEnvironmentVariable(key).trimmed();
    return setting_from_file(dataDir + QStringLiteral("/network_hosts.env"), name);
}

}  // namespace

bool network_host_is_valid(const QString &hostPort) {
    // Only the last ':' splits off a port, so "a.test:8080" passes while "a:b:80" fails on the
    // colon left in the host. An empty or out-of-range port, as in "a.test:" or "a.test:0", fails.
    if (hostPort.isEmpty() || hostPort.size() > 260) return false;
    const int colon = hostPort.lastIndexOf(QLatin1Char(':'));
    const QString host = colon < 0 ? hostPort : hostPort.left(colon);
    if (host.isEmpty()) return false;
    for (QChar c : host) {
        const ushort u = c.unicode();
        const bool ok =
            (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '.' || u == '-';
        if (!ok) return false;
    }
    if (colon >= 0) {
        bool ok = false;
        const int port = hostPort.mid(colon + 1).toInt(&ok, 10);
        if (!ok || port < 1 || port > 65535) return false;
    }
    return true;
}

NetworkSettings load_network_settings(const QString &dataDir) {
    NetworkSettings s;
    const QStringList listed = setting(dataDir, "CORVID_PROXY_LIST_HOSTS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Slots are filled by position: "a.test,bad host" gives a.test, then the second and third
    // defaults, because the space makes the second entry invalid. Entries past the third are
    // ignored.
    for (int i = 0; i < 3; ++i) {
        const QString host = i < listed.size() ? listed.at(i).trimmed() : QString();
        s.proxyListHosts << (network_host_is_valid(host) ? host : QString::fromLatin1(kDefaultListHosts[i]));
    }
    const QString update = setting(dataDir, "CORVID_UPDATE_HOST");
    if (network_host_is_valid(update)) s.updateHost = update;
    const QString caPath = qEnvironmentVariable("CORVID_TLS_EXTRA_CA");
    if (!caPath.isEmpty()) s.extraCaCertificates = QSslCertificate::fromPath(caPath, QSsl::Pem);
    return s;
}

QByteArray network_user_agent() { return QByteArrayLiteral("Nimbo/ (BB10)"); }

QNetworkRequest make_network_request(const QUrl &url, const NetworkSettings &settings) {
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", network_user_agent());
    // Redirects are the caller's to judge, one by one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // With no extra roots, the request keeps Qt's default TLS configuration.
    if (!settings.extraCaCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> roots = tls.caCertificates();
        roots += settings.extraCaCertificates;
        tls.setCaCertificates(roots);
        request.setSslConfiguration(tls);
    }
    return request;
}
