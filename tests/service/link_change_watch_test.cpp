// The kernel's link notices reach the service: an address put on the loopback link, and taken
// off again, each tell of a change. Changing addresses needs the network admin right; without
// it (an unprivileged run) the case is skipped.
#include "service_main/link_change_watch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

using corvid::service::LinkChangeWatch;

namespace {

// An address alias on the loopback link ("lo:<n>"), made and removed through the classic
// interface calls; false when the caller may not change links.
constexpr char kAlias[] = "lo:87";

bool setAlias(bool up) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, kAlias, IFNAMSIZ - 1);
    bool ok;
    if (up) {
        auto *address = reinterpret_cast<sockaddr_in *>(&request.ifr_addr);
        address->sin_family = AF_INET;
        ::inet_pton(AF_INET, "127.87.0.1", &address->sin_addr);
        ok = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    } else {
        request.ifr_flags = 0;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

TEST(LinkChangeWatch, AnAddressPutOnAndTakenOffIsAChange) {
    LinkChangeWatch watch;
    ASSERT_TRUE(watch.isOpen());
    QSignalSpy changes(&watch, &LinkChangeWatch::changed);
    if (!setAlias(true)) GTEST_SKIP() << "may not change the loopback link's addresses here";
    EXPECT_TRUE(changes.wait(5000));
    const int afterAdd = changes.count();
    EXPECT_GE(afterAdd, 1);
    ASSERT_TRUE(setAlias(false));
    EXPECT_TRUE(changes.count() > afterAdd || changes.wait(5000));
}
