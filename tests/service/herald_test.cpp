// The relay client's rules: the settings file, the poll URL, the URL as logged, the waits and
// the reading of replies.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "service_main/herald_config.h"
#include "service_main/herald_reply.h"

using namespace corvid::service;

namespace {
// The settings text is written to herald_proxy.env and loaded from a list that starts with a
// missing file. Log lines are collected only when a list is given.
HeraldConfig loadFrom(const QTemporaryDir &dir, const QByteArray &text, QStringList *log = nullptr) {
    const QString path = dir.filePath(QStringLiteral("herald_proxy.env"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    return load_herald_config({dir.filePath(QStringLiteral("missing.env")), path}, [log](const QString &line) {
        if (log) log->append(line);
    });
}
}  // namespace

TEST(HeraldSettings, KeysValuesAndRanges) {
    QTemporaryDir dir;
    QStringList log;
    // Comments, lines without a key and lines without '=' are dropped. Spaces around keys and
    // values are trimmed, and single or double quotes are removed.
    const HeraldConfig c = loadFrom(dir,
                                    "# comment\n  HERALD_POLL_URL = 'https://relay.example/poll?token=abc'  \n"
                                    "=nokey\nno equals sign\nHERALD_TIMEOUT_MS=400000\n"
                                    "HERALD_NOTIFY_COALESCE_MS=\"0\"\nHERALD_NOTIFY_MIN_INTERVAL_MS=abc\n"
                                    "HERALD_POLL_DELAY_ON_EVENTS_MS=-1\nHERALD_POLL_DELAY_ON_EVENTS_MS=250\n",
                                    &log);
    EXPECT_TRUE(c.heraldMode());
    EXPECT_EQ(c.pollUrl, QStringLiteral("https://relay.example/poll?token=abc"));
    // 400000 is outside the accepted range, so the default is kept.
    EXPECT_EQ(c.timeoutMs, 300000);          // out of range: default
    EXPECT_EQ(c.notifyCoalesceMs, 0);        // quoted 0
    EXPECT_EQ(c.notifyMinIntervalMs, 5000);  // not a number: default
    EXPECT_EQ(c.pollDelayOnEventsMs, 250);   // the later line wins
    // The token in the query never reaches the log.
    for (const QString &line : log) EXPECT_FALSE(line.contains(QStringLiteral("abc"))) << line.toStdString();
    // The logged URL drops the query, so the token never appears in the log.
    EXPECT_TRUE(log.contains(QStringLiteral("herald config=%1 url=https://relay.example/poll").arg(c.path)));
}

TEST(HeraldSettings, OnlyHttpOrHttpsRelaysAreUsed) {
    const struct {
        const char *url;
        bool used;
    } cases[] = {
        {"http://127.0.0.1:8080/poll", true},    {"https://relay.example/p?x=1", true}, {"ftp://relay.example/", false},
        {"file:///etc/passwd", false},           {"relay.example/poll", false},         {"https://", false},
        {"http://user:pw@relay.example/", true},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        QStringList log;
        const HeraldConfig config = loadFrom(dir, QByteArray("HERALD_POLL_URL=") + c.url + "\n", &log);
        EXPECT_EQ(config.heraldMode(), c.used) << c.url;
        for (const QString &line : log) EXPECT_FALSE(line.contains(QStringLiteral("pw@"))) << line.toStdString();
    }
}

TEST(HeraldPolls, UrlWaitsAndBackoff) {
    // since and timeout_ms are appended with '?', or with '&' when the URL already has a query.
    EXPECT_EQ(herald_poll_url(QStringLiteral("http://r/poll"), 42, 300000),
              QStringLiteral("http://r/poll?since=42&timeout_ms=300000"));
    EXPECT_EQ(herald_poll_url(QStringLiteral("http://r/poll?t=1"), 42, 300000),
              QStringLiteral("http://r/poll?t=1&since=42&timeout_ms=300000"));
    const struct {
        qint64 base, low, high;
    } jitter[] = {{60000, 54000, 66000}, {5000, 4500, 5500}, {1000, 750, 1250}, {900000, 870000, 930000}, {0, 0, 0}};
    for (const auto &j : jitter) {
        EXPECT_EQ(jitter_delay_ms(j.base, [](qint64) { return qint64(0); }), j.low) << j.base;
        EXPECT_EQ(jitter_delay_ms(j.base, [](qint64 n) { return n; }), j.high) << j.base;
    }
    int backoff = 0;
    // The backoff doubles from 5000, and the value past the cap is clamped to 300000.
    for (int expected : {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000}) {
        backoff = next_herald_backoff_ms(backoff);
        EXPECT_EQ(backoff, expected);
    }
    quint64 since = 0;
    // Surrounding whitespace is allowed. A value one past the largest quint64 is rejected rather
    // than wrapped.
    EXPECT_TRUE(parse_herald_since(" 18446744073709551615\n", &since));
    EXPECT_EQ(since, 18446744073709551615ull);
    for (const char *bad : {"", "-1", "12a", "18446744073709551616", "0x10"})
        EXPECT_FALSE(parse_herald_since(bad, &since)) << bad;
}

// Only events whose own id is a non-negative integer within quint64 are counted; ids nested in
// chat or from, strings, negatives, fractions and array entries are not. The cursor never falls
// below since: {"id":3} with since 10 keeps 10. Otherwise it takes the highest event id or
// next_since. A bad next_since string, a missing or non-array events, or a non-object reply makes
// the whole reply invalid.
TEST(HeraldReplies, EventsCountedByTheirOwnIds) {
    const struct {
        const char *body;
        quint64 since;
        bool valid;
        quint64 count, cursor;
    } cases[] = {
        {R"({"events":[{"id":7},{"id":9}],"next_since":"12"})", 5, true, 2, 12},
        {R"({"events":[{"id":7,"chat":{"id":900}},{"from":{"id":901}}]})", 0, true, 1, 7},
        {R"({"events":[{"id":"11"},{"id":-3},{"id":2.5},[{"id":4}]]})", 1, true, 0, 1},
        {R"({"events":[]})", 40, true, 0, 40},
        {R"({"events":[{"id":3}],"next_since":2})", 10, true, 1, 10},  // the cursor only grows
        {R"({"events":[{"id":99999999999999999999999}]})", 0, true, 0, 0},
        {R"({"events":[],"next_since":"18446744073709551615"})", 0, true, 0, 18446744073709551615ull},
        {R"({"events":[],"next_since":"18446744073709551616"})", 0, false, 0, 0},
        {R"({"events":[],"next_since":"12x"})", 0, false, 0, 0},
        {R"({"no_events":[{"id":5}]})", 0, false, 0, 0},
        {R"({"events":{"id":5}})", 0, false, 0, 0},
        {"not json", 0, false, 0, 0},
        {R"([{"id":5}])", 0, false, 0, 0},
    };
    for (const auto &c : cases) {
        const HeraldReply r = parse_herald_reply(QByteArray(c.body), c.since);
        EXPECT_EQ(r.valid, c.valid) << c.body;
        if (!c.valid) continue;
        EXPECT_EQ(r.count, c.count) << c.body;
        EXPECT_EQ(r.cursor, c.cursor) << c.body;
    }
    // These spaces alone reach kMaxHeraldReplyBytes, so the body exceeds the limit and is rejected
    // even though it is valid JSON.
    const QByteArray huge = "{\"events\":[" + QByteArray(kMaxHeraldReplyBytes, ' ') + "]}";
    EXPECT_FALSE(parse_herald_reply(huge, 0).valid);
}
