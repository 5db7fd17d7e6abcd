/*
 * Loads the push relay settings and holds the small helpers of its client. load_herald_config
 * parses the first readable candidate with parse_env_file. It keeps the poll URL only when
 * usablePollUrl accepts it, then reads the four integer settings through applyInt; each keeps its
 * default when missing, malformed or out of range. The URL, jitter, backoff and cursor helpers
 * depend only on their arguments.
 */
#include "service_main/herald_config.h"

#include <QFile>
#include <QFileInfo>

namespace corvid::service {

bool parse_env_file(const QString &path, QHash<QString, QString> &out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // A settings file is a few lines; a huge one is read no further than this.
    const QByteArray all = file.read(256 * 1024);
    for (const QByteArray &raw : all.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const int eq = line.indexOf('=');
        // eq <= 0 skips lines without '=' and lines that begin with it, such as "=x".
        if (eq <= 0) continue;
        const QString key = QString::fromUtf8(line.left(eq)).trimmed();
        QString value = QString::fromUtf8(line.mid(eq + 1)).trimmed();
        // Only a matching pair is removed: a value written "a" in double quotes gives a, while one
        // opening with a double quote and closing with a single quote stays as it is.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        if (key.isEmpty()) continue;
        out.insert(key, value);
    }
    return true;
}

namespace {
void applyInt(const QHash<QString, QString> &values, const char *key, int lo, int hi, int *target) {
    const auto it = values.find(QLatin1String(key));
    if (it == values.end()) return;
    const QString text = it.value();
    if (text.isEmpty()) return;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Only digits with an optional leading sign pass, so "5 000" or "5s" keep the default;
        // toLongLong then rejects a lone sign or a number too large for 64 bits.
        if (!(c.isDigit() || (i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'))))) return;
    }
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // A value outside [lo, hi] keeps the default rather than being clamped.
    if (ok && v >= lo && v <= hi) *target = int(v);
}

bool usablePollUrl(const QString &text) {
    // StrictMode makes malformed text invalid instead of correcting it, so such a URL is refused.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}
}  // namespace

HeraldConfig load_herald_config(const QStringList &candidates, const std::function<void(const QString &)> &log) {
    HeraldConfig config;
    QHash<QString, QString> values;
    for (const QString &path : candidates) {
        // Each candidate tried is logged with whether it exists; the loop stops at the first file
        // that opens, so later candidates are read only when earlier ones are missing or fail to
        // open.
        const bool exists = QFileInfo(path).isFile();
        log(QStringLiteral("herald try=%1 exists=%2").arg(path).arg(exists ? 1 : 0));
        if (!exists) continue;
        if (parse_env_file(path, values)) {
            config.path = path;
            break;
        }
        log(QStringLiteral("herald open failed path=%1").arg(path));
    }
    const QString url = values.value(QStringLiteral("HERALD_POLL_URL")).trimmed();
    // A refused URL leaves pollUrl empty, so the service runs in backend mode; the log shows only
    // the loggable form of the URL.
    if (!url.isEmpty() && !usablePollUrl(url)) {
        log(QStringLiteral("herald poll url refused (http or https with a host only) url=%1").arg(loggable_url(url)));
    } else {
        config.pollUrl = url;
    }
    if (config.heraldMode())
        log(QStringLiteral("herald config=%1 url=%2").arg(config.path, loggable_url(config.pollUrl)));
    else
        log(QStringLiteral("herald disabled (missing HERALD_POLL_URL)"));
    // The integer settings are read whether or not relay mode is on.
    applyInt(values, "HERALD_TIMEOUT_MS", 0, 300000, &config.timeoutMs);
    applyInt(values, "HERALD_NOTIFY_MIN_INTERVAL_MS", 0, 3600000, &config.notifyMinIntervalMs);
    applyInt(values, "HERALD_NOTIFY_COALESCE_MS", 0, 600000, &config.notifyCoalesceMs);
    applyInt(values, "HERALD_POLL_DELAY_ON_EVENTS_MS", 0, 60000, &config.pollDelayOnEventsMs);
    return config;
}

QString loggable_url(const QString &text) {
    QUrl url(text);
    if (!url.isValid()) return QStringLiteral("(invalid url)");
    // Removing user info, query and fragment keeps credentials or tokens carried there out of the
    // log line.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString herald_poll_url(const QString &pollUrl, quint64 since, int timeoutMs) {
    // The separator is "&" when the URL already has a query, so its own parameters are kept.
    return QStringLiteral("%1%2since=%3&timeout_ms=%4")
        .arg(pollUrl, pollUrl.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?"))
        .arg(since)
        .arg(timeoutMs);
}

// With base 5000, j is 500, so the wait falls in 4500..5500; with base 1000, j is raised to 250,
// giving 750..1250; without randomUpTo the wait is base exactly. A base below 1 (at once) is
// returned unchanged.
qint64 jitter_delay_ms(qint64 base, const std::function<qint64(qint64)> &randomUpTo) {
    if (base < 1) return base;
    const qint64 j = qBound<qint64>(250, base / 10, 30000);
    const qint64 r = randomUpTo ? qBound<qint64>(0, randomUpTo(2 * j), 2 * j) : j;
    return qMax<qint64>(0, base - j + r);
}

// The sequence runs 5000, 10000, 20000 and so on, until it reaches 300000 and stays there.
int next_herald_backoff_ms(int current) { return current < 1 ? 5000 : qMin(300000, current * 2); }

bool parse_herald_since(const QByteArray &text, quint64 *out) {
    const QByteArray t = text.trimmed();
    // Twenty digits is the most a 64-bit unsigned number has; toULongLong still rejects
    // twenty-digit values above its maximum.
    if (t.isEmpty() || t.size() > 20) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    bool ok = false;
    const quint64 v = t.toULongLong(&ok);
    if (!ok) return false;
    *out = v;
    return true;
}

}  // namespace corvid::service
