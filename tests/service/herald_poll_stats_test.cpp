// The relay client's counts and its "herald stats" line: the text, what counts as a time-out,
// and how often the line goes out.
#include "service_main/herald_poll_stats.h"

#include <gtest/gtest.h>

using namespace corvid::service;

// The line lists every counter in a fixed order. started counts pollStarted calls, err counts
// countFailure calls, events sums countAnswer counts, and hub counts hub summaries. The last_*
// fields come from the latest pollEnded: HTTP 200, net 0, and 6250 − 6000 = 250 ms.
TEST(HeraldPollStats, LineCarriesEveryCount) {
    HeraldPollStats s;
    const qint64 t = 1700000000000;
    s.pollStarted(t);
    // firstPoll() is true only after the first pollStarted().
    EXPECT_TRUE(s.firstPoll());
    s.pollEnded(t + 120, 500, 401);
    s.countFailure();
    s.pollStarted(t + 6000);
    EXPECT_FALSE(s.firstPoll());
    s.pollEnded(t + 6250, 200, 0);
    s.countAnswer(3, 300000);
    s.countHubSummary();
    EXPECT_EQ(s.lastDurationMs(), 250);
    // The arguments are the reason, whether the line is forced, now, the cursor, the backoff and
    // the poll timeout.
    EXPECT_EQ(s.takeLine("poll_ok", false, t + 6250, 42, 0, 300000).toStdString(),
              "herald stats reason=poll_ok started=2 ok=1 timeout=0 err=1 events=3 hub=1 since=42 backoff_ms=0 "
              "last_http=200 last_net=0 last_dur_ms=250 timeout_ms=300000");
}

// An empty reply is a time-out when its duration reaches the timeout minus 1500 ms: for 2000 that
// is 500 (499 is not), and for 300000 it is 298500. A reply with events, or a timeout of 0, never
// counts.
TEST(HeraldPollStats, EmptyRepliesAtTheLongPollTimeAreTimeouts) {
    const struct {
        int timeoutMs;
        qint64 durationMs;
        quint64 events;
        bool timeout;
    } cases[] = {
        {2000, 500, 0, true}, {2000, 499, 0, false},     {2000, 1900, 1, false},
        {0, 5000, 0, false},  {300000, 298500, 0, true},
    };
    for (const auto &c : cases) {
        HeraldPollStats s;
        s.pollStarted(1000);
        s.pollEnded(1000 + c.durationMs, 200, 0);
        s.countAnswer(c.events, c.timeoutMs);
        const std::string line = s.takeLine("r", true, 1, 0, 0, c.timeoutMs).toStdString();
        EXPECT_NE(line.find(c.timeout ? " timeout=1 " : " timeout=0 "), std::string::npos)
            << c.timeoutMs << " " << c.durationMs << " " << line;
    }
}

// An unforced line goes out only when more than kIntervalMs has passed since the last line of any
// kind. Measured from the forced line at t+2, t+2+kIntervalms is too soon and t+3+kIntervalMs is
// not.
TEST(HeraldPollStats, UnforcedLinesGoOutHalfHourly) {
    HeraldPollStats s;
    const qint64 t = 1700000000000;
    EXPECT_FALSE(s.takeLine("poll_ok", false, t, 0, 0, 0).isEmpty()) << "the first one";
    EXPECT_TRUE(s.takeLine("poll_ok", false, t + 1, 0, 0, 0).isEmpty());
    EXPECT_FALSE(s.takeLine("poll_error", true, t + 2, 0, 0, 0).isEmpty()) << "forced";
    EXPECT_TRUE(s.takeLine("poll_ok", false, t + 2 + HeraldPollStats::kIntervalMs, 0, 0, 0).isEmpty());
    EXPECT_FALSE(s.takeLine("poll_ok", false, t + 3 + HeraldPollStats::kIntervalMs, 0, 0, 0).isEmpty());
}
