// The lines that wait for a backend that logs in again, by the rule the interface and the
// service share: which wait, their bound (and what each owner does at it), their order, how
// long a bounded wait lasts, and what a lost login does to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/login_wait_queue.h"

namespace {

using corvid::command_line_needs_login;
using corvid::LoginWaitQueue;
using Hold = LoginWaitQueue::Hold;
using WhenFull = LoginWaitQueue::WhenFull;

TEST(LoginWaitQueue, OnlyLinesTheBackendRunsLoggedInWait) {
    struct Case {
        const char *line;
        bool waits;
    };
    const Case cases[] = {
        {"chats 60", true},
        {"open 42 7", true},
        {"  history 42", true},
        {"\thistory 42", true},
        {"chats\t60", true},
        {"send64 42 dGV4dA==", true},
        {"chats", true},
        {"phone +1555", false},
        {"code 12345", false},
        {"state", false},
        {"ping", false},
        {"quit", false},
        {"proxy_get", false},
        {"openx 42", false},
        {"Chats 60", false},  // words are exact
        {"", false},
        {"   ", false},
    };
    for (const Case &c : cases) EXPECT_EQ(command_line_needs_login(c.line), c.waits) << c.line;
}

TEST(LoginWaitQueue, NothingWaitsBeforeTheWaitBeginsNorAfterItEnds) {
    LoginWaitQueue wait;
    EXPECT_FALSE(wait.waiting());
    EXPECT_EQ(wait.hold("chats 60", WhenFull::RefuseTheLine), Hold::GoesNow);
    wait.begin();
    EXPECT_EQ(wait.hold("chats 60", WhenFull::RefuseTheLine), Hold::Held);
    EXPECT_EQ(wait.release(), (std::vector<std::string>{"chats 60"}));
    EXPECT_FALSE(wait.waiting());
    for (const WhenFull whenFull : {WhenFull::RefuseTheLine, WhenFull::KeepPastTheBound, WhenFull::DropTheOldest})
        EXPECT_EQ(wait.hold("chats 60", whenFull), Hold::GoesNow);
    EXPECT_EQ(wait.size(), 0u);
}

TEST(LoginWaitQueue, TheWaitingLinesGoOutOldestFirstAndTheOthersGoAtOnce) {
    LoginWaitQueue wait;
    wait.begin();
    const struct {
        const char *line;
        Hold hold;
    } sent[] = {
        {"chats 60", Hold::Held},     {"state", Hold::GoesNow},   {"open 42", Hold::Held},
        {"proxy_get", Hold::GoesNow}, {"history 42", Hold::Held}, {"ping", Hold::GoesNow},
    };
    for (const auto &s : sent) EXPECT_EQ(wait.hold(s.line, WhenFull::DropTheOldest), s.hold) << s.line;
    EXPECT_EQ(wait.size(), 3u);
    EXPECT_EQ(wait.release(), (std::vector<std::string>{"chats 60", "open 42", "history 42"}));
    EXPECT_FALSE(wait.waiting());
    EXPECT_EQ(wait.size(), 0u);
    EXPECT_TRUE(wait.release().empty());
}

// Five more lines than the bound, each owner's way: what each line got, which lines are kept
// and how many were dropped.
TEST(LoginWaitQueue, AtItsBoundEachOwnerRefusesKeepsOrDropsTheOldest) {
    constexpr size_t kOver = 5;
    const size_t bound = LoginWaitQueue::kMaxLines;
    struct Case {
        const char *name;
        WhenFull whenFull;
        size_t refused;    // the last lines sent, not kept
        size_t firstKept;  // the number of the oldest line kept
        size_t dropped;
    };
    const Case cases[] = {
        {"the interface refuses a new line aloud", WhenFull::RefuseTheLine, kOver, 0, 0},
        {"a line taken already stays past the bound", WhenFull::KeepPastTheBound, 0, 0, 0},
        {"the service drops the oldest", WhenFull::DropTheOldest, 0, kOver, kOver},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginWaitQueue wait;
        wait.begin();
        const size_t sent = bound + kOver;
        for (size_t i = 0; i < sent; ++i)
            EXPECT_EQ(wait.hold("history " + std::to_string(i), c.whenFull),
                      i >= sent - c.refused ? Hold::Refused : Hold::Held)
                << i;
        EXPECT_EQ(wait.dropped(), c.dropped);
        const std::vector<std::string> kept = wait.release();
        ASSERT_EQ(kept.size(), sent - c.refused - c.dropped);
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i], "history " + std::to_string(c.firstKept + i));
    }
}

// Lines kept past the bound leave no room for a new one: it is refused, and the service's way
// brings the lines back within the bound.
TEST(LoginWaitQueue, LinesKeptPastTheBoundLeaveNoRoom) {
    const size_t bound = LoginWaitQueue::kMaxLines;
    LoginWaitQueue wait;
    wait.begin();
    for (size_t i = 0; i < bound + 2; ++i)
        ASSERT_EQ(wait.hold("history " + std::to_string(i), WhenFull::KeepPastTheBound), Hold::Held);
    EXPECT_EQ(wait.hold("chats 60", WhenFull::RefuseTheLine), Hold::Refused);
    EXPECT_EQ(wait.size(), bound + 2);
    EXPECT_EQ(wait.hold("chats 60", WhenFull::DropTheOldest), Hold::Held);
    EXPECT_EQ(wait.size(), bound);
    EXPECT_EQ(wait.dropped(), 3u);
    EXPECT_EQ(wait.lines().front(), "history 3");
    EXPECT_EQ(wait.lines().back(), "chats 60");
}

// A backend that ends again before its Ready: the wait goes on with what it held, and the
// lines dropped are counted from the wait's start, not from each backend's.
TEST(LoginWaitQueue, BeginningAgainWhileWaitingKeepsTheHeldLines) {
    LoginWaitQueue wait;
    wait.begin();
    for (size_t i = 0; i < LoginWaitQueue::kMaxLines + 1; ++i)
        wait.hold("history " + std::to_string(i), WhenFull::DropTheOldest);
    ASSERT_EQ(wait.dropped(), 1u);
    wait.begin();
    EXPECT_TRUE(wait.waiting());
    EXPECT_EQ(wait.size(), LoginWaitQueue::kMaxLines);
    EXPECT_EQ(wait.dropped(), 1u);
    wait.release();
    wait.begin();
    EXPECT_EQ(wait.dropped(), 0u);
    EXPECT_EQ(wait.size(), 0u);
}

// The login is lost (the new backend asks for one): the held lines are not run for whoever
// logs in next, and what comes after goes at once.
TEST(LoginWaitQueue, ALostLoginDropsTheHeldLines) {
    LoginWaitQueue wait;
    EXPECT_EQ(wait.drop(), 0u);
    wait.begin();
    wait.hold("chats 60", WhenFull::RefuseTheLine);
    wait.hold("open 42", WhenFull::RefuseTheLine);
    EXPECT_EQ(wait.drop(), 2u);
    EXPECT_FALSE(wait.waiting());
    EXPECT_EQ(wait.size(), 0u);
    EXPECT_EQ(wait.hold("history 42", WhenFull::RefuseTheLine), Hold::GoesNow);
    EXPECT_TRUE(wait.release().empty());
}

// A wait bounded to a time after the new backend's start (the service's minute).
TEST(LoginWaitQueue, ABoundedWaitIsOverOnlyAfterItsTimeFromTheStart) {
    constexpr int64_t kLimit = 60000;
    struct Case {
        const char *name;
        bool waiting;
        int64_t startedMs;
        int64_t nowMs;
        bool overdue;
    };
    const Case cases[] = {
        {"within the time", true, 1000, 1000 + kLimit - 1, false},
        {"at the limit", true, 1000, 1000 + kLimit, false},
        {"past the limit", true, 1000, 1000 + kLimit + 1, true},
        {"long past", true, 1000, 1000 + 10 * kLimit, true},
        {"no backend started yet", true, 0, 10 * kLimit, false},
        {"a clock behind the start", true, 10 * kLimit, 1000, false},
        {"nothing waits", false, 1000, 1000 + 10 * kLimit, false},
    };
    for (const Case &c : cases) {
        LoginWaitQueue wait;
        if (c.waiting) wait.begin();
        EXPECT_EQ(wait.overdue(c.startedMs, c.nowMs, kLimit), c.overdue) << c.name;
    }
}

}  // namespace
