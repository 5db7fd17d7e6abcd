// What outside input may become: "tg" user names, logged URIs, tapped web links, shared data
// and files, and the Hub's ids.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "links/link_checks.h"
#include "links/tg_resolve.h"

namespace {

QVariantMap ev(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).toVariant().toMap(); }

TEST(TgResolveLinks, OnlyPlainUserNamesReachACommand) {
    // Each pair is a link and the name it must yield: a leading @ and percent-encoded blanks
    // around the name are dropped, and both the domain and username keys, with any of the tg slash
    // forms, must reach the resolve command.
    const std::pair<const char *, const char *> accepted[] = {
        {"tg://resolve?domain=mayap", "mayap"},
        {"tg://resolve?domain=@mayap", "mayap"},
        {"tg:resolve?username=Priya_N", "Priya_N"},
        {"tg:/resolve?domain=%20mayap%20", "mayap"},
    };
    for (const auto &c : accepted) {
        const QUrl url(QString::fromLatin1(c.first));
        EXPECT_EQ(tg_link_command(url), QStringLiteral("resolve")) << c.first;
        EXPECT_EQ(tg_resolve_name(url), QString::fromLatin1(c.second)) << c.first;
        // Validity is checked on the extracted name, so a link passes only when extraction and the
        // user-name rule both agree.
        EXPECT_TRUE(tg_username_valid(tg_resolve_name(url))) << c.first;
    }
    // Refused links cover encoded line breaks and a NUL that would carry text after the name, an
    // inner blank, a doubled @, an empty or absent domain, and percent-encoded non-ASCII bytes.
    const char *refused[] = {
        "tg://resolve?domain=a%0Adelete_chat%20-501",
        "tg://resolve?domain=a%0Ddelete_chat",
        "tg://resolve?domain=a%00b",
        "tg://resolve?domain=a%20b",
        "tg://resolve?domain=@@mayap",
        "tg://resolve?domain=",
        "tg://resolve",
        "tg://resolve?domain=ma%C3%BFa",
    };
    for (const char *link : refused)
        EXPECT_FALSE(tg_username_valid(tg_resolve_name(QUrl(QString::fromLatin1(link))))) << link;
    // The length limit falls between these two: 64 characters is the longest accepted name.
    EXPECT_FALSE(tg_username_valid(QString(65, QLatin1Char('a'))));
    EXPECT_TRUE(tg_username_valid(QString(64, QLatin1Char('a'))));
}

TEST(LoggedUris, ProxySecretsAreHidden) {
    const QString logged =
        uri_for_log(QUrl(QStringLiteral("tg://proxy?server=1.2.3.4&port=443&secret=ee00112233445566")));
    // The secret value must vanish from the logged form while the server parameter stays readable.
    EXPECT_FALSE(logged.contains("ee00112233445566")) << logged.toStdString();
    EXPECT_TRUE(logged.contains("server=1.2.3.4")) << logged.toStdString();
    // The same hiding holds for an https proxy link passed as a string, with the secret as the
    // first parameter.
    EXPECT_FALSE(uri_for_log(QStringLiteral("https://t.me/proxy?secret=abcdef&server=x")).contains("abcdef"));
    // A URI with no secret is logged unchanged.
    EXPECT_EQ(uri_for_log(QUrl(QStringLiteral("tg://resolve?domain=mayap"))), "tg://resolve?domain=mayap");
}

TEST(TappedWebLinks, SchemesAddedAndOnlyWebOpened) {
    // A www prefix gains http, a t.me host in any letter case gains https, an existing scheme is
    // kept, and a bare domain gives an empty string.
    EXPECT_EQ(web_link_with_scheme("www.example.org/a"), "http://www.example.org/a");
    EXPECT_EQ(web_link_with_scheme("T.ME/mayap"), "https://T.ME/mayap");
    EXPECT_EQ(web_link_with_scheme("https://example.org"), "https://example.org");
    EXPECT_EQ(web_link_with_scheme("example.org"), "");
    EXPECT_TRUE(web_link_openable(QUrl("https://example.org/x")));
    EXPECT_TRUE(web_link_openable(QUrl("HTTP://example.org")));
    // Only http or https with a host is openable, with the scheme matched in any case; file,
    // javascript, ftp and a host-less http URL are refused.
    for (const char *blocked : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "http:///nohost"})
        EXPECT_FALSE(web_link_openable(QUrl(QString::fromLatin1(blocked)))) << blocked;
}

TEST(SharedData, OnlyCleanTextIsShared) {
    // Tabs and CR LF count as clean; invalid UTF-8, an embedded NUL, other control bytes and empty
    // input all give an empty string.
    EXPECT_EQ(shared_data_text("Hello\tthere\r\n"), "Hello\tthere\r\n");
    EXPECT_EQ(shared_data_text(QByteArray("caf\xc3\xa9")), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(shared_data_text(QByteArray("bad \xff\xfe utf8")), "");
    // The explicit length 10 keeps the NUL and the bytes after it, which the C-string constructor
    // would cut off.
    EXPECT_EQ(shared_data_text(QByteArray("nul\0inside", 10)), "");
    EXPECT_EQ(shared_data_text(QByteArray("\x01\x02\x03")), "");
    EXPECT_EQ(shared_data_text(QByteArray()), "");
}

TEST(SharedFiles, OnlyReadableRegularFilesOutsideThePrivateFolders) {
    // Every fixture sits under one temporary directory that is removed at the end of the test;
    // data and settings are the two private folders passed to the check.
    QTemporaryDir root;
    const QString data = root.path() + "/data", settings = root.path() + "/settings", outside = root.path() + "/out";
    for (const QString &d : {data, settings, outside}) ASSERT_TRUE(QDir().mkpath(d));
    auto write = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x\n");
    };
    write(outside + "/notes.txt");
    write(data + "/zuvov.db");
    write(settings + "/tg_api.env");
    // A symbolic link from outside to a private file must still count as private, so the check has
    // to resolve links before it compares folders.
    ASSERT_TRUE(QFile::link(data + "/zuvov.db", outside + "/innocent.txt"));
    ASSERT_EQ(mkfifo(QFile::encodeName(outside + "/pipe").constData(), 0600), 0);
    write(outside + "/locked.txt");
    // Clearing every permission bit makes the file unreadable for a non-root user; see the geteuid
    // guard below.
    ASSERT_TRUE(QFile::setPermissions(outside + "/locked.txt", QFileDevice::Permissions()));
    // A second name of a private file, and a file with two names of its own.
    ASSERT_EQ(::link(QFile::encodeName(data + "/zuvov.db").constData(),
                     QFile::encodeName(outside + "/hardlinked.db").constData()),
              0);
    write(outside + "/twice.txt");
    // twice.txt gets a second name yet stays Ok, so having more than one name is not by itself
    // what makes hardlinked.db private.
    ASSERT_EQ(::link(QFile::encodeName(outside + "/twice.txt").constData(),
                     QFile::encodeName(outside + "/twice-again.txt").constData()),
              0);
    // Kernel files that look regular, reached directly and through a link.
    ASSERT_TRUE(QFile::link("/proc/self/environ", outside + "/environ.txt"));

    struct Case {
        QString path;
        SharedFileCheck expected;
    };
    // The dotted path canonicalises to notes.txt, the folder and the pipe are NotRegular, /proc
    // files are PseudoFile whether reached directly or through a link, and device files are
    // NotRegular.
    const Case cases[] = {
        {outside + "/notes.txt", SharedFileCheck::Ok},
        {outside + "/../out/./notes.txt", SharedFileCheck::Ok},
        {data + "/zuvov.db", SharedFileCheck::Private},
        {outside + "/innocent.txt", SharedFileCheck::Private},
        {settings + "/tg_api.env", SharedFileCheck::Private},
        {outside, SharedFileCheck::NotRegular},
        {outside + "/pipe", SharedFileCheck::NotRegular},
        {outside + "/missing.txt", SharedFileCheck::Missing},
        {outside + "/hardlinked.db", SharedFileCheck::Private},
        {outside + "/twice.txt", SharedFileCheck::Ok},
        {"/proc/self/environ", SharedFileCheck::PseudoFile},
        {outside + "/environ.txt", SharedFileCheck::PseudoFile},
        {"/proc/self/status", SharedFileCheck::PseudoFile},
        {"/dev/zero", SharedFileCheck::NotRegular},
        {"/dev/null", SharedFileCheck::NotRegular},
    };
    for (const Case &c : cases) {
        QString real;
        // The real path is compared only for Ok cases, where the dotted path must come back as the
        // plain .../out/notes.txt.
        EXPECT_EQ(check_shared_file(c.path, data, settings, &real), c.expected) << c.path.toStdString();
        if (c.expected == SharedFileCheck::Ok) {
            EXPECT_EQ(real, QFileInfo(c.path).canonicalFilePath());
        }
    }
    // Root reads everything; the check matters for other users only.
    if (geteuid() != 0) {
        // This call leaves out the real-path argument, so that argument may be omitted.
        EXPECT_EQ(check_shared_file(outside + "/locked.txt", data, settings), SharedFileCheck::Unreadable);
    }
}

TEST(HubIds, DecimalOnly) {
    qint64 id = 0;
    // Surrounding blanks are trimmed and a leading minus is allowed, giving 1001 and a 13-digit
    // negative id.
    EXPECT_TRUE(parse_hub_id(" 1001 ", &id));
    EXPECT_EQ(id, 1001);
    EXPECT_TRUE(parse_hub_id("-1000000000601", &id));
    EXPECT_EQ(id, -1000000000601LL);
    // Rejected inputs: empty, letters, a hex prefix, an inner blank, a 20-digit value beyond the
    // qint64 range, a plus sign, exponent form and an embedded newline.
    for (const char *bad : {"", "12ab", "0x10", "1 2", "99999999999999999999", "+5", "1e3", "1\n2"})
        EXPECT_FALSE(parse_hub_id(QString::fromLatin1(bad), &id)) << bad;
}

TEST(TgResolveAnswers, ResolvedNamesOpenAChatOnlyForThePendingValidName) {
    // The pending name is lower case yet matches, so names compare without regard to case; the id
    // becomes a string, and an empty title falls back to @ plus the name as the event spells it.
    ResolveOutcome o = tg_resolve_outcome(ev(R"({"username":"Corvid_Dev","chat_id":-601,"title":""})"), "corvid_dev");
    EXPECT_TRUE(o.forPendingName);
    EXPECT_EQ(o.chatRow.value("id"), "-601");
    EXPECT_EQ(o.chatRow.value("title"), "@Corvid_Dev");
    // Another name: nothing opens.
    o = tg_resolve_outcome(ev(R"({"username":"other","chat_id":-601})"), "corvid_dev");
    EXPECT_FALSE(o.forPendingName);
    EXPECT_TRUE(o.chatRow.isEmpty());
    // A name outside the user-name rule never opens a chat, even when it is the pending one.
    o = tg_resolve_outcome(QVariantMap{{"username", "a\nleave 5"}, {"chat_id", 5}}, "a\nleave 5");
    EXPECT_TRUE(o.chatRow.isEmpty());
    EXPECT_FALSE(tg_username_valid(QString(65, 'a')));
    EXPECT_FALSE(tg_username_valid("with blank"));
    EXPECT_TRUE(tg_username_valid("abc_123"));
    // A chat id of zero opens nothing and gives a toast naming the user.
    o = tg_resolve_outcome(ev(R"({"username":"ghost","chat_id":0})"), "ghost");
    EXPECT_EQ(o.toast, "Can't open @ghost");
    // The error toast carries the server's message text.
    o = tg_resolve_error_outcome(ev(R"({"username":"","code":400,"message":"USERNAME_INVALID"})"), "x");
    EXPECT_EQ(o.toast, "Can't open Telegram link: USERNAME_INVALID");
}

}  // namespace
