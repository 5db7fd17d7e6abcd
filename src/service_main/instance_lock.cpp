/*
 * Takes an exclusive, non-blocking flock on the data folder's lock file and, on success, returns
 * the descriptor still open.
 */
#include "service_main/instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace corvid::service {

InstanceLock take_instance_lock(const std::string &dataDir) {
    InstanceLock lock;
    const std::string path = dataDir + "/" + kServiceLockFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        lock.error = std::string("open ") + kServiceLockFileName + ": " + std::strerror(errno);
        return lock;
    }
    int rc;
    // The call is retried when a signal interrupts it.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // errno is saved before close(), which may change it.
        const int err = errno;
        ::close(fd);
        // Another holder gives HeldByAnother with no error text; any other failure gives Failed
        // with a reason.
        if (err == EWOULDBLOCK) {
            lock.state = InstanceLock::HeldByAnother;
        } else {
            lock.error = std::string("lock ") + kServiceLockFileName + ": " + std::strerror(err);
        }
        return lock;
    }
    lock.state = InstanceLock::Taken;
    lock.fd = fd;
    return lock;
}

}  // namespace corvid::service
