// Proxy links and list texts: which links become records, the injection cases that must never
// reach a backend command, list parsing with duplicates and noise, identity keys, the secret
// preview, and the logged forms that hide secrets.
#include "proxy/proxy_candidate.h"
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

const QString kSecret = QStringLiteral("dd00112233445566778899aabbccddeeff");

struct LinkCase {
    const char *link;
    bool accepted;
    const char *server;
    int port;
};

TEST(ProxyLinks, AcceptedAndRejectedLinks) {
    const QString s = kSecret;
    const LinkCase cases[] = {
        {"tg://proxy?server=p.example.org&port=443&secret=dd00112233445566778899aabbccddeeff", true, "p.example.org",
         443},
        {"TG://PROXY?server=p.example.org&port=443&secret=dd00112233445566778899aabbccddeeff", true, "p.example.org",
         443},
        {"t.me/proxy?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", true, "a.b", 80},
        {"T.ME/proxy?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", true, "a.b", 80},
        {"T.ME/PROXY?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"https://telegram.me/proxy?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", true, "a.b", 80},
        {"https://t.me/proxy/?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"https://example.org/proxy?server=a.b&port=80&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"tg://socks?server=a.b&port=80&user=x&pass=y", false, "", 0},
        {"tg://proxy?server=a.b&port=80", false, "", 0},
        {"tg://proxy?server=a.b&port=80&secret=%20%20", false, "", 0},
        {"tg://proxy?server=a.b&port=0&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"tg://proxy?server=a.b&port=65536&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"tg://proxy?server=a.b&port=4x3&secret=dd00112233445566778899aabbccddeeff", false, "", 0},
        {"tg://proxy?server=%20a.b%20&port=%20443%20&secret=%20dd00112233445566778899aabbccddeeff%20", true, "a.b",
         443},
        {"tg://proxy?server=first.b&server=second.b&port=1&secret=dd00112233445566778899aabbccddeeff", true, "first.b",
         1},
        {"tg://proxy?server=[2001:db8::1]&port=443&secret=ee0011-_AbC", true, "[2001:db8::1]", 443},
        {"  ", false, "", 0},
        {"mailto:x@y", false, "", 0},
        // Nothing that could split or shift a backend command.
        {"tg://proxy?server=a.b&port=443&secret=ee%0Asendfile64%20x", false, "", 0},
        {"tg://proxy?server=a.b&port=443&secret=ee%0Dproxy_disable", false, "", 0},
        {"tg://proxy?server=a.b&port=443&secret=ee%00", false, "", 0},
        {"tg://proxy?server=a.b&port=443&secret=ee%20ff", false, "", 0},
        {"tg://proxy?server=a%20b&port=443&secret=eeff", false, "", 0},
        {"tg://proxy?server=a.b%0Alogout&port=443&secret=eeff", false, "", 0},
        {"tg://proxy?server=a.b&port=443%0A&secret=eeff", true, "a.b", 443},  // trimmed to a number
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.link);
        MtprotoProxyCandidate out{"keep", 7, "old"};
        EXPECT_EQ(parseMtprotoProxyLink(QString::fromUtf8(c.link), out), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(out.server, QString::fromUtf8(c.server));
            EXPECT_EQ(out.port, c.port);
            EXPECT_FALSE(out.secret.isEmpty());
        } else {
            EXPECT_EQ(out, (MtprotoProxyCandidate{"keep", 7, "old"}));  // untouched
        }
    }
    (void)s;
}

// The secret as the link carries it, URL-decoded and trimmed, in each of the forms proxies are
// published in: hex, base64url and standard base64, whose '+', '/' and '=' a link holds
// percent-encoded (or, in hand-written links, as they are). It reaches the backend unchanged.
TEST(ProxyLinks, SecretsInHexBase64UrlAndStandardBase64) {
    struct SecretCase {
        const char *query;   // the link's secret item as written
        const char *secret;  // what the record holds; null: the link is refused
    };
    const SecretCase cases[] = {
        {"dd00112233445566778899aabbccddeeff", "dd00112233445566778899aabbccddeeff"},
        {"7gAAAAAAAAAAAAAAAAAAAABnb29nbGUuY29t", "7gAAAAAAAAAAAAAAAAAAAABnb29nbGUuY29t"},
        {"7hYDAQIAAQAAAAAAAAAAAA-_ZG9tYWluLmNvbQ", "7hYDAQIAAQAAAAAAAAAAAA-_ZG9tYWluLmNvbQ"},
        {"7hYDAQIAAQAAAAAAAAAAAA%2B%2FZG9tYWluLmNvbQ%3D%3D", "7hYDAQIAAQAAAAAAAAAAAA+/ZG9tYWluLmNvbQ=="},
        {"7hYDAQIAAQAAAAAAAAAAAA%2b%2fZG9tYWluLmNvbQ", "7hYDAQIAAQAAAAAAAAAAAA+/ZG9tYWluLmNvbQ"},
        {"7hYDAQIAAQAAAAAAAAAAAA+/ZG9tYWluLmNvbQ==", "7hYDAQIAAQAAAAAAAAAAAA+/ZG9tYWluLmNvbQ=="},
        {"%20ee%2Bff%2F%20", "ee+ff/"},
        // Still refused: blanks, line breaks and other characters that are no secret's.
        {"ee%2B%20ff", nullptr},
        {"ee%2F%0Aproxy_disable", nullptr},
        {"ee%2B%3Bff", nullptr},
        {"ee%5Cff", nullptr},
        {"%2B%C3%A9", nullptr},
    };
    for (const SecretCase &c : cases) {
        const QString secretItem = QString::fromUtf8(c.query);
        for (const QString &link : {"tg://proxy?server=p.example&port=443&secret=" + secretItem,
                                    "https://t.me/proxy?server=p.example&port=443&secret=" + secretItem}) {
            SCOPED_TRACE(link.toStdString());
            MtprotoProxyCandidate direct;
            EXPECT_EQ(parseMtprotoProxyLink(link, direct), c.secret != nullptr);
            // The invocation and the tapped link hand the parser the URL as Qt encodes it.
            MtprotoProxyCandidate viaUrl;
            EXPECT_EQ(parseMtprotoProxyLink(QUrl(link).toString(QUrl::FullyEncoded), viaUrl), c.secret != nullptr);
            if (!c.secret) continue;
            EXPECT_EQ(direct.secret, QString::fromUtf8(c.secret));
            EXPECT_EQ(viaUrl.secret, QString::fromUtf8(c.secret));
            // A list line of the same link gives the same record.
            const QVector<MtprotoProxyCandidate> list = parseMtprotoProxyListText(link + "\r\n");
            ASSERT_EQ(list.size(), 1);
            EXPECT_EQ(list.at(0).secret, QString::fromUtf8(c.secret));
        }
    }
}

TEST(ProxyLinks, FieldLimits) {
    EXPECT_TRUE(proxy_server_is_valid(QString(253, 'a')));
    EXPECT_FALSE(proxy_server_is_valid(QString(254, 'a')));
    EXPECT_TRUE(proxy_secret_is_valid(QString(1024, 'e')));
    EXPECT_FALSE(proxy_secret_is_valid(QString(1025, 'e')));
    EXPECT_FALSE(proxy_secret_is_valid(QStringLiteral("eé")));
}

TEST(ProxyListText, NoiseDuplicatesAndOrder) {
    const QString a = "tg://proxy?server=A.example&port=443&secret=" + kSecret;
    const QString a2 = "tg://proxy?server=a.example&port=443&secret=" + kSecret;
    const QString b = "https://t.me/proxy?server=b.example&port=8443&secret=ee11";
    const QString text = "# public list\r\n\r\n" + a + "\r\n" + "not a link\r\n" + a + "\r\n" + b + "\n" + a2 +
                         "\n#tg://proxy?server=c&port=1&secret=ee\n" + QString::fromUtf8("\xff\xfe binary \x01\n");
    const QVector<MtprotoProxyCandidate> list = parseMtprotoProxyListText(text);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].server, "A.example");
    EXPECT_EQ(list[1].server, "b.example");
    EXPECT_EQ(list[2].server, "a.example");
    // Differing only in case: two entries, one identity key; the lookup finds the first.
    EXPECT_EQ(proxyServerKey(list[0].server, 443), proxyServerKey(list[2].server, 443));
    EXPECT_EQ(findProxyIndexByServerKey(list, "  A.EXAMPLE:443 "), 0);
    EXPECT_EQ(findProxyIndexByServerKey(list, "b.example:8443"), 1);
    EXPECT_EQ(findProxyIndexByServerKey(list, "b.example:1"), -1);
    EXPECT_EQ(findProxyIndexByServerKey(list, ""), -1);
    EXPECT_TRUE(parseMtprotoProxyListText("# only\n\nnothing\n").isEmpty());
}

TEST(ProxyListText, LargeListKeepsEveryDistinctLine) {
    QString text;
    for (int i = 0; i < 100000; ++i)
        text += QStringLiteral("tg://proxy?server=h%1.example&port=443&secret=ee%2\n").arg(i % 5000).arg(i % 7);
    // 5000 servers x 7 secrets, but i % 5000 and i % 7 pair up to lcm(5000, 7) = 35000 distinct lines.
    EXPECT_EQ(parseMtprotoProxyListText(text).size(), 35000);
}

TEST(ProxyKeys, IdentityKeyAndPreview) {
    EXPECT_EQ(proxyServerKey("  Host.Example ", 443), "host.example:443");
    EXPECT_EQ(proxyServerKey("host", 0), QString());
    EXPECT_EQ(proxyServerKey("host", 70000), QString());
    EXPECT_EQ(proxyServerKey("   ", 443), QString());
    const QString s64(64, 'a');
    EXPECT_EQ(proxyImportSecretPreview(" " + s64 + " "), s64);
    const QString s65 = QString(24, 'b') + QString(25, 'c') + QString(16, 'd');
    EXPECT_EQ(proxyImportSecretPreview(s65), QString(24, 'b') + "..." + QString(16, 'd'));
}

TEST(ProxySecretsInLogs, LinksAndCommandLinesHideTheSecret) {
    const QString link = "tg://proxy?server=a.b&port=443&secret=" + kSecret + "&x=1";
    EXPECT_FALSE(proxy_link_for_log(link).contains(kSecret));
    EXPECT_TRUE(proxy_link_for_log(link).contains("server=a.b"));
    for (const char *word : {"proxy_test_mtproto", "proxy_try_mtproto"}) {
        const QString line = QStringLiteral("%1 7 a.b 443 %2").arg(word, kSecret);
        const QString logged = loggable_command_line(line);
        EXPECT_FALSE(logged.contains(kSecret)) << qPrintable(logged);
        EXPECT_TRUE(logged.startsWith(QStringLiteral("%1 7 a.b 443").arg(word)));
    }
    EXPECT_EQ(loggable_command_line("proxy_get"), "proxy_get");
}

}  // namespace
