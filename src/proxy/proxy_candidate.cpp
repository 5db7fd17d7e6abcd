/*
 * Parses and checks MTProto proxy links. A link is normalised to a URL and its scheme, host and
 * path are matched. The first server, port and secret query values are then taken, and each is
 * checked against the character rules before the record is filled. The list parser runs each line
 * through the link parser and drops repeats. The server key, the secret preview and the log form
 * serve the page that shows and stores the records.
 */
#include "proxy/proxy_candidate.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

const char *const kProxyShortLinkHost = "t.me";
const char *const kProxyLongLinkHost = "telegram.me";

namespace {

// Checks code units against ASCII ranges, so letters and digits of other scripts fail the
// validators below, where QChar's own letter and digit tests would accept them.
bool is_ascii_alnum(QChar c) {
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Only the first value of a repeated key counts; a missing key gives an empty string, which the
// validators reject.
QString first_query_value(const QUrlQuery &query, const QString &key) {
    const QStringList values = query.allQueryItemValues(key, QUrl::FullyDecoded);
    return values.isEmpty() ? QString() : values.first().trimmed();
}

bool is_link_host(const QString &hostLower) {
    return hostLower == QLatin1String(kProxyShortLinkHost) || hostLower == QLatin1String(kProxyLongLinkHost);
}

}  // namespace

bool proxy_server_is_valid(const QString &server) {
    if (server.isEmpty() || server.size() > kProxyServerMaxChars) return false;
    for (QChar c : server) {
        const ushort u = c.unicode();
        // Host names, IPv4 and bracketed IPv6 literals.
        if (!is_ascii_alnum(c) && u != '.' && u != '-' && u != '_' && u != ':' && u != '[' && u != ']') return false;
    }
    return true;
}

bool proxy_secret_is_valid(const QString &secret) {
    if (secret.isEmpty() || secret.size() > kProxySecretMaxChars) return false;
    for (QChar c : secret) {
        const ushort u = c.unicode();
        // Hex, base64url and standard base64 ('+', '/'), with or without '=' padding.
        if (!is_ascii_alnum(c) && u != '-' && u != '_' && u != '=' && u != '+' && u != '/') return false;
    }
    return true;
}

bool parseMtprotoProxyLink(const QString &textIn, MtprotoProxyCandidate &out) {
    QString text = textIn.trimmed();
    if (text.isEmpty()) return false;
    if (!text.contains(QLatin1String("://"))) {
        const QString lower = text.toLower();
        if (lower.startsWith(QLatin1String(kProxyShortLinkHost) + QLatin1Char('/')) ||
            lower.startsWith(QLatin1String(kProxyLongLinkHost) + QLatin1Char('/')))
            text.prepend(QStringLiteral("https://"));
    }
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (scheme == QLatin1String("tg")) {
        if (host != QLatin1String("proxy")) return false;
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The path must be exactly "/proxy"; "/proxy/" or a longer path is refused.
        if (!is_link_host(host) || url.path() != QLatin1String("/proxy")) return false;
    } else {
        return false;
    }
    const QUrlQuery query(url);
    const QString server = first_query_value(query, QStringLiteral("server"));
    const QString portText = first_query_value(query, QStringLiteral("port"));
    const QString secret = first_query_value(query, QStringLiteral("secret"));
    bool ok = false;
    const int port = portText.toInt(&ok, 10);
    // Base 10 and 1..65535 only: "0", "65536" or text that is no number is refused before anything
    // is written to out.
    if (!ok || port < 1 || port > 65535) return false;
    if (!proxy_server_is_valid(server) || !proxy_secret_is_valid(secret)) return false;
    out.server = server;
    out.port = port;
    out.secret = secret;
    return true;
}

QVector<MtprotoProxyCandidate> parseMtprotoProxyListText(const QString &text) {
    QVector<MtprotoProxyCandidate> list;
    QSet<QString> seen;
    for (const QStringRef &piece : text.splitRef(QLatin1Char('\n'))) {
        const QString line = piece.trimmed().toString();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        MtprotoProxyCandidate c;
        if (!parseMtprotoProxyLink(line, c)) continue;
        // Duplicates are exact on all three fields, case included, so "Host" and "host" with one
        // port and secret both stay. proxyServerKey, by contrast, lowers the server and ignores
        // the secret.
        const QString key = c.server + QLatin1Char(':') + QString::number(c.port) + QLatin1Char(':') + c.secret;
        if (seen.contains(key)) continue;
        seen.insert(key);
        list.append(c);
    }
    return list;
}

QString proxyServerKey(const QString &server, int port) {
    const QString s = server.trimmed().toLower();
    if (s.isEmpty() || port < 1 || port > 65535) return QString();
    return s + QLatin1Char(':') + QString::number(port);
}

int findProxyIndexByServerKey(const QVector<MtprotoProxyCandidate> &list, const QString &keyIn) {
    const QString key = keyIn.trimmed().toLower();
    if (key.isEmpty()) return -1;
    for (int i = 0; i < list.size(); ++i)
        if (proxyServerKey(list.at(i).server, list.at(i).port) == key) return i;
    return -1;
}

QString proxyImportSecretPreview(const QString &secret) {
    const QString s = secret.trimmed();
    // Example: a 100-character secret shows as 24 + 3 + 16 = 43 characters; one of 64 or fewer is
    // shown whole.
    if (s.size() > 64) return s.left(24) + QStringLiteral("...") + s.right(16);
    return s;
}

QString proxy_link_for_log(const QString &link) {
    // Matches "secret=" in any case up to the next '&', '#' or white space, so
    // "...&secret=abc&x=1" becomes "...&secret=<hidden>&x=1". The pattern is compiled once.
    static const QRegularExpression secretValue(QStringLiteral("(secret=)[^&#\\s]*"),
                                                QRegularExpression::CaseInsensitiveOption);
    QString out = link;
    out.replace(secretValue, QStringLiteral("\\1<hidden>"));
    return out;
}
