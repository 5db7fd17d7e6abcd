#pragma once
// The push relay's settings ("herald_proxy.env") and the small rules of its client: the poll
// URL, the URL as it may be logged, the jittered waits and the error backoff.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace corvid::service {

// Settings-file lines KEY=VALUE: trimmed, "#" comments and lines without a key skipped, one pair
// of matching quotes around a value removed, a later line wins. False when the file cannot be
// opened.
bool parse_env_file(const QString &path, QHash<QString, QString> &out);

struct HeraldConfig {
    QString path;     // the settings file used; empty when none
    QString pollUrl;  // empty: backend mode
    int timeoutMs = 300000;
    int notifyMinIntervalMs = 5000;
    int notifyCoalesceMs = 5000;
    int pollDelayOnEventsMs = 5000;
    bool heraldMode() const { return !pollUrl.isEmpty(); }
};

// Reads the first candidate that exists as a file and can be read; `log` gets the lines the
// service writes about it. A poll URL that is not an absolute http or https URL with a host
// is refused (backend mode).
HeraldConfig load_herald_config(const QStringList &candidates, const std::function<void(const QString &)> &log);

// The URL without its query, fragment or user info, for logs.
QString loggable_url(const QString &url);

// "<url>?since=<since>&timeout_ms=<timeout>" ("&" when the URL holds a query already).
QString herald_poll_url(const QString &pollUrl, quint64 since, int timeoutMs);

// base -/+ 10 % (at least 250, at most 30000 ms), never below 0; `randomUpTo(n)` gives 0..n.
qint64 jitter_delay_ms(qint64 base, const std::function<qint64(qint64)> &randomUpTo);
// 5000 after no error, else twice the last, at most 300000.
int next_herald_backoff_ms(int current);

// The cursor file's content: a decimal unsigned 64-bit number (trimmed); false otherwise.
bool parse_herald_since(const QByteArray &text, quint64 *out);

}  // namespace corvid::service
