#pragma once
// One corvid-service per data folder: an exclusive lock on "service.lock" in the folder, held
// for the life of the process. The descriptor is closed on exec, so the backend child never
// keeps it, and the kernel lets it go when the service ends, however it ends.
#include <string>

namespace corvid::service {

constexpr const char *kServiceLockFileName = "service.lock";

struct InstanceLock {
    enum State { Taken, HeldByAnother, Failed };
    State state = Failed;
    int fd = -1;        // open while Taken
    std::string error;  // Failed: why
};

InstanceLock take_instance_lock(const std::string &dataDir);

}  // namespace corvid::service
