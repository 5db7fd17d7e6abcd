// The kernel's link notices reach the service: an address put on the loopback link, and taken
// off again, each tell of a change. Changing addresses needs the network admin right; without
// it (an unprivileged run) the case is skipped.
#include "events_watch/link_change_watch.h"
#include "support/loopback_alias.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using corvid::LinkChangeWatch;

namespace {
constexpr int kAlias = 87;  // "lo:87", 127.87.0.1
}  // namespace

TEST(LinkChangeWatch, AnAddressPutOnAndTakenOffIsAChange) {
    LinkChangeWatch watch;
    ASSERT_TRUE(watch.isOpen());
    QSignalSpy changes(&watch, &LinkChangeWatch::changed);
    if (!set_loopback_alias(kAlias, true)) GTEST_SKIP() << "may not change the loopback link's addresses here";
    EXPECT_TRUE(changes.wait(5000));
    const int afterAdd = changes.count();
    EXPECT_GE(afterAdd, 1);
    ASSERT_TRUE(set_loopback_alias(kAlias, false));
    EXPECT_TRUE(changes.count() > afterAdd || changes.wait(5000));
}
