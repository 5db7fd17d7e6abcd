// The lines held for a backend that logs in again: which wait, their order and their bound.
#include <gtest/gtest.h>

#include "service_main/login_wait_queue.h"

namespace {

using corvid::service::command_line_needs_login;
using corvid::service::LoginWaitQueue;

// Only chats, open and history wait. Leading spaces are skipped, and the command word must match
// whole, so "openx" does not wait. Empty or blank lines never wait.
TEST(LoginWaitQueue, OnlyLinesTheBackendRunsLoggedInWait) {
    struct Case {
        const char *line;
        bool waits;
    };
    const Case cases[] = {
        {"chats 60", true}, {"open 42 7", true}, {"  history 42", true}, {"phone +1555", false},
        {"state", false},   {"ping", false},     {"proxy_get", false},   {"openx 42", false},
        {"", false},        {"   ", false},
    };
    for (const Case &c : cases) EXPECT_EQ(command_line_needs_login(c.line), c.waits) << c.line;
}

TEST(LoginWaitQueue, TakesTheWaitingLinesFromTheQueueAndGivesThemBackInOrder) {
    LoginWaitQueue wait;
    // Before begin() nothing is held: hold() returns false and the caller sends the line at once.
    EXPECT_FALSE(wait.hold("chats 60"));  // no wait yet: the line goes now
    std::deque<std::string> queue{"chats 60", "state", "open 42", "proxy_get"};
    // begin() moves the waiting lines out of the caller's queue, and the rest stay there in their
    // order.
    wait.begin(queue);
    EXPECT_TRUE(wait.waiting());
    EXPECT_EQ(queue, (std::deque<std::string>{"state", "proxy_get"}));
    EXPECT_TRUE(wait.hold("history 42"));
    EXPECT_FALSE(wait.hold("ping"));
    // release() gives the lines taken from the queue first, then those held later, and ends the
    // wait.
    EXPECT_EQ(wait.release(), (std::vector<std::string>{"chats 60", "open 42", "history 42"}));
    EXPECT_FALSE(wait.waiting());
    EXPECT_EQ(wait.size(), 0u);
    EXPECT_FALSE(wait.hold("chats 60"));
}

TEST(LoginWaitQueue, KeepsTheNewestLinesWithinItsBound) {
    LoginWaitQueue wait;
    std::deque<std::string> none;
    wait.begin(none);
    // This is five over the bound, so the five oldest are dropped and counted, and release()
    // starts at "history 5".
    const size_t sent = LoginWaitQueue::kMaxLines + 5;
    for (size_t i = 0; i < sent; ++i) ASSERT_TRUE(wait.hold("history " + std::to_string(i)));
    EXPECT_EQ(wait.dropped(), 5u);
    const std::vector<std::string> held = wait.release();
    ASSERT_EQ(held.size(), LoginWaitQueue::kMaxLines);
    EXPECT_EQ(held.front(), "history 5");
    EXPECT_EQ(held.back(), "history " + std::to_string(sent - 1));
}

}  // namespace
