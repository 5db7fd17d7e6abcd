#pragma once
// MTProto proxy records and the text around them: one proxy link, a whole list text (one link
// per line), the identity key that tells whether two records name the same server, and the
// shortened secret shown to the user.
//
// Every field that reaches a backend command is checked here: the server holds host-name or
// IP-literal characters only, the port is 1..65535 and the secret holds hex, base64url or
// standard base64 characters only (a link carries '+' and '/' percent-encoded; they are passed
// on as they stand), so no blank, control character or line feed can shift or split
// "proxy_test_mtproto <seq> <server> <port> <secret>".
#include <QString>
#include <QVector>

// The messenger's two web link hosts, compared in lower case.
extern const char *const kProxyShortLinkHost;
extern const char *const kProxyLongLinkHost;

constexpr int kProxyServerMaxChars = 253;
constexpr int kProxySecretMaxChars = 1024;

struct MtprotoProxyCandidate {
    QString server;
    int port = 0;
    QString secret;

    void clear() { *this = MtprotoProxyCandidate(); }
    bool operator==(const MtprotoProxyCandidate &o) const {
        return server == o.server && port == o.port && secret == o.secret;
    }
};

// Whether a server, a port and a secret may go into a backend command.
bool proxy_server_is_valid(const QString &server);
bool proxy_secret_is_valid(const QString &secret);

// True and `out` filled when the text is an acceptable proxy link ("tg://proxy?...", or a web
// link "https://<short or long link host>/proxy?..." with or without the scheme); false and
// `out` untouched otherwise.
bool parseMtprotoProxyLink(const QString &text, MtprotoProxyCandidate &out);

// The records of a list text in the order of their first occurrence: lines are split at line
// feeds and trimmed; blank lines, "#" lines, lines that are not acceptable links and exact
// duplicates (server, port and secret) are skipped.
QVector<MtprotoProxyCandidate> parseMtprotoProxyListText(const QString &text);

// "server:port" with the server trimmed and in lower case; empty when the server is empty or
// the port lies outside 1..65535. The secret is not part of it.
QString proxyServerKey(const QString &server, int port);

// Index of the first record whose identity key equals the key (trimmed, lower case), or -1.
int findProxyIndexByServerKey(const QVector<MtprotoProxyCandidate> &list, const QString &key);

// The secret as the confirmation dialog shows it: trimmed; above 64 characters its first 24,
// "..." and its last 16.
QString proxyImportSecretPreview(const QString &secret);

// A link as it may appear in a log: the value of every "secret" query item is hidden.
QString proxy_link_for_log(const QString &link);
