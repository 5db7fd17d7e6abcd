/*
 * Adds or takes off the alias through an ioctl on a throwaway datagram socket, and closes the
 * socket before returning; number 3 gives "lo:3" at 127.3.0.1.
 */
#include "support/loopback_alias.h"

#include <arpa/inet.h>
#include <cstring>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

bool set_loopback_alias(int number, bool up) {
    const std::string alias = "lo:" + std::to_string(number);
    const std::string address = "127." + std::to_string(number) + ".0.1";
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    // Copying at most IFNAMSIZ - 1 bytes leaves the zero-initialised last byte as the name's
    // terminator.
    std::strncpy(request.ifr_name, alias.c_str(), IFNAMSIZ - 1);
    bool ok;
    if (up) {
        auto *in = reinterpret_cast<sockaddr_in *>(&request.ifr_addr);
        in->sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &in->sin_addr);
        ok = ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    } else {
        // Clearing every flag, IFF_UP included, takes the alias down.
        request.ifr_flags = 0;
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}
