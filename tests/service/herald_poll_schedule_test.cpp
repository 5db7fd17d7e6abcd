// When the relay client polls: the gates of a due poll, the plans after state changes and the
// waits after each kind of reply.
#include "service_main/herald_poll_schedule.h"

#include <gtest/gtest.h>

using namespace corvid::service;
using Plan = HeraldPollSchedule::Plan;
using Due = HeraldPollSchedule::Due;

namespace {
// The middle of every jitter range: each wait is its base.
qint64 middle(qint64 n) { return n / 2; }
// Returns the bottom of the range it is given, so a jittered wait comes out at its base minus the
// jitter.
qint64 lowest(qint64) { return 0; }
// Returns n, the top of the range, giving base plus jitter.
qint64 highest(qint64 n) { return n; }

// delayMs is compared only when a poll is planned; for other plans it is not checked.
void expectPlan(const Plan &plan, bool abort, bool poll, qint64 delayMs, const char *what) {
    EXPECT_EQ(plan.abort, abort) << what;
    EXPECT_EQ(plan.poll, poll) << what;
    if (poll) {
        EXPECT_EQ(plan.delayMs, delayMs) << what;
    }
}
}  // namespace

// The table shows the gates in order. Stopped wins over everything. Next comes Skip, for a live
// interface or a poll already out, which wins even when offline. Offline applies only when nothing
// else blocks, and Send only when none of these hold.
TEST(HeraldPollSchedule, GatesOfADuePoll) {
    const struct {
        bool enabled, uiAlive, online, inFlight;
        Due due;
    } cases[] = {
        {true, false, true, false, Due::Send},     {true, false, false, false, Due::Offline},
        {true, true, true, false, Due::Skip},      {true, false, true, true, Due::Skip},
        {true, false, false, true, Due::Skip},     {true, true, false, false, Due::Skip},
        {false, false, true, false, Due::Stopped}, {false, true, false, false, Due::Stopped},
    };
    for (const auto &c : cases) {
        // With middle, every wait equals its base, and 5000 is the wait after a reply that carried
        // events.
        HeraldPollSchedule s(5000, middle);
        s.start(c.uiAlive);
        s.setOnline(c.online);
        // sent() marks a poll as in flight, which alone makes due() return Skip.
        if (c.inFlight) s.sent();
        if (!c.enabled) s.stop();
        EXPECT_EQ(s.due(), c.due) << c.enabled << c.uiAlive << c.online << c.inFlight;
    }
}

TEST(HeraldPollSchedule, PlansAfterStateChanges) {
    {
        HeraldPollSchedule s(5000, middle);
        // Starting with the interface away plans an immediate poll.
        expectPlan(s.start(false), false, true, 0, "start, interface away: poll now");
        s.sent();
        expectPlan(s.stop(), true, false, 0, "STOP aborts the poll out");
        EXPECT_FALSE(s.inFlight());
        expectPlan(s.setOnline(false), true, false, 0, "offline while stopped: no retry");
        s.setOnline(true);
        expectPlan(s.resume(), false, true, 0, "START polls now");
    }
    {
        HeraldPollSchedule s(5000, middle);
        // While the interface is alive no poll is planned; the first one comes when
        // setUiAlive(false) reports it gone.
        expectPlan(s.start(true), false, false, 0, "start, interface alive: no poll");
        expectPlan(s.resume(), false, false, 0, "START while the interface is alive");
        expectPlan(s.setUiAlive(false), false, true, 0, "interface gone: poll now");
        s.sent();
        // The interface coming back aborts the poll already out.
        expectPlan(s.setUiAlive(true), true, false, 0, "interface back: the poll out is aborted");
        expectPlan(s.afterFailure(), false, false, 0, "no poll planned while it is alive");
    }
    {
        HeraldPollSchedule s(5000, middle);
        s.start(false);
        s.sent();
        // Losing the network with a poll out aborts it and plans a retry after kOfflineRetryMs,
        // exactly, because middle removes the jitter.
        expectPlan(s.setOnline(false), true, true, HeraldPollSchedule::kOfflineRetryMs, "offline: retry in a minute");
        expectPlan(s.setUiAlive(false), false, false, 0, "no change while offline");
        s.setUiAlive(true);
        s.setUiAlive(false);
        EXPECT_EQ(s.due(), Due::Offline);
        // Two failures raise the backoff to 5000 and then 10000. A reconnect while the interface
        // is alive keeps it, and one while it is away clears it to 0.
        s.afterFailure();
        s.afterFailure();
        s.setUiAlive(true);
        expectPlan(s.setOnline(true), false, false, 0, "online while the interface is alive");
        EXPECT_EQ(s.backoffMs(), 10000) << "kept while the interface is alive";
        s.setUiAlive(false);
        s.setOnline(false);
        expectPlan(s.setOnline(true), false, true, 0, "back online: poll now");
        EXPECT_EQ(s.backoffMs(), 0);
    }
}

TEST(HeraldPollSchedule, WaitsAfterEachReply) {
    HeraldPollSchedule s(2000, middle);
    s.start(false);
    // The backoff starts at 5000 and doubles, with the cap applied once doubling passes it: 160000
    // × 2 = 320000 becomes 300000.
    for (qint64 expected : {5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000}) {
        s.sent();
        s.ended();
        expectPlan(s.afterFailure(), false, true, expected, "backoff");
        EXPECT_EQ(s.backoffMs(), expected);
    }
    // An empty reply resets the backoff and polls at once, while a reply with events waits the
    // configured base of 2000.
    expectPlan(s.afterAnswer(0), false, true, 0, "an empty reply: poll again at once");
    EXPECT_EQ(s.backoffMs(), 0);
    expectPlan(s.afterFailure(), false, true, 5000, "backoff starts over");
    expectPlan(s.afterAnswer(3), false, true, 2000, "events: the configured wait");
    s.setOnline(false);
    expectPlan(s.afterCanceledOffline(), false, true, HeraldPollSchedule::kOfflineRetryMs, "cancelled offline");

    // Every wait but the immediate one is jittered by 10 % (at least 250 ms).
    const struct {
        // The function receives the width of the jitter range and returns an offset into it: 0,
        // n/2 or n.
        qint64 (*random)(qint64);
        qint64 events, backoff, offline;
    } ranges[] = {{lowest, 1750, 4500, 54000}, {highest, 2250, 5500, 66000}};
    for (const auto &r : ranges) {
        HeraldPollSchedule j(2000, r.random);
        j.start(false);
        EXPECT_EQ(j.afterAnswer(1).delayMs, r.events);
        // The immediate poll after an empty reply is not jittered, even with highest.
        EXPECT_EQ(j.afterAnswer(0).delayMs, 0);
        // This failure follows the reset by the empty reply, so its backoff base is 5000.
        EXPECT_EQ(j.afterFailure().delayMs, r.backoff);
        EXPECT_EQ(j.offlineRetry().delayMs, r.offline);
    }
}

TEST(HeraldPollSchedule, OfflineRetriesWaitAboutAMinuteAndBackOnlinePollsAtOnce) {
    // Each check below must hold at the bottom, middle and top of the jitter range.
    for (qint64 (*random)(qint64) : {lowest, middle, highest}) {
        HeraldPollSchedule s(5000, random);
        // Offline from the start: the first poll comes due at once and finds no network.
        expectPlan(s.start(false, false), false, true, 0, "start offline");
        EXPECT_EQ(s.due(), Due::Offline);
        for (int i = 0; i < 3; ++i) {
            // Repeated offline retries keep the same wait of about a minute and leave the state
            // Offline; they do not back off.
            const Plan retry = s.offlineRetry();
            EXPECT_TRUE(retry.poll);
            EXPECT_GE(retry.delayMs, 54000);
            EXPECT_LE(retry.delayMs, 66000);
            EXPECT_EQ(s.due(), Due::Offline) << "still offline";
        }
        // A poll out when the network goes: given up, retried after the same wait.
        s.setOnline(true);
        s.sent();
        s.afterFailure();
        // Going offline with a poll out both aborts it and plans the offline retry.
        const Plan gone = s.setOnline(false);
        EXPECT_TRUE(gone.abort);
        EXPECT_GE(gone.delayMs, 54000);
        EXPECT_LE(gone.delayMs, 66000);
        EXPECT_GE(s.afterCanceledOffline().delayMs, 54000);
        // Back online: a poll at once, the backoff forgotten.
        expectPlan(s.setOnline(true), false, true, 0, "back online");
        EXPECT_EQ(s.backoffMs(), 0);
        EXPECT_EQ(s.due(), Due::Send);
    }
}

// restart() clears the backoff, so the next failure waits 5000; resume() keeps 20000, so the next
// failure doubles it to 40000. Neither plans a poll while one is out or the interface is alive.
TEST(HeraldPollSchedule, StartBeginsTheChainAgainWhileTheSystemStartKeepsTheBackoff) {
    const struct {
        bool start;  // START, else the system start
        bool inFlight, uiAlive;
        bool poll;
        int backoffAfter, nextFailure;
    } cases[] = {
        {true, false, false, true, 0, 5000},       {false, false, false, true, 20000, 40000},
        {true, true, false, false, 0, 5000},       {true, false, true, false, 0, 5000},
        {false, true, false, false, 20000, 40000},
    };
    for (const auto &c : cases) {
        HeraldPollSchedule s(5000, middle);
        s.start(false);
        // Three failures leave the backoff at 5000, then 10000, then 20000.
        for (int i = 0; i < 3; ++i) s.afterFailure();
        ASSERT_EQ(s.backoffMs(), 20000);
        if (c.uiAlive) s.setUiAlive(true);
        if (c.inFlight) s.sent();
        const Plan plan = c.start ? s.restart() : s.resume();
        expectPlan(plan, false, c.poll, 0, c.start ? "START" : "system start");
        EXPECT_EQ(s.backoffMs(), c.backoffAfter) << c.start << c.inFlight << c.uiAlive;
        // Clearing the in-flight mark and the interface lets the following failure compute its
        // backoff from what restart() or resume() left.
        s.ended();
        s.setUiAlive(false);
        s.afterFailure();
        EXPECT_EQ(s.backoffMs(), c.nextFailure) << c.start << c.inFlight << c.uiAlive;
    }
}
