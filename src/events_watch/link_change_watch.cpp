#include "events_watch/link_change_watch.h"

#include <QSocketNotifier>

#include <cerrno>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvid {

LinkChangeWatch::LinkChangeWatch(QObject *parent) : QObject(parent) {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &LinkChangeWatch::onReadable);
}

LinkChangeWatch::~LinkChangeWatch() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

void LinkChangeWatch::onReadable() {
    // The notices themselves are not read: any of them means "look again". Draining them all
    // here makes a burst (a link going down takes its addresses with it) one change.
    char buffer[8192];
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        // ENOBUFS: notices were lost while the service was busy; something did change.
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        break;
    }
    if (any) emit changed();
}

}  // namespace corvid
