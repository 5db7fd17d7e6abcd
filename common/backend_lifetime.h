#pragma once
// How long a backend lives: never longer than the program that started it.
//
// - The child of corvid or corvid-service asks the kernel, between fork and exec, to end it
//   when its parent ends, whatever ends the parent (SIGKILL and SIGHUP included).
// - A backend left by an earlier run all the same (one started by an older build, or by
//   hand) still holds the database folder's lock, and every new backend would stop at it
//   (exit 9). The programs that start backends look for such a leftover before a start and end
//   it; only that one: the lock's holder must be this user's process running the very backend
//   program of this package, and its parent neither of the programs that start backends
//   (corvid, corvid-service beside it), so a backend whose corvid or service still runs is
//   left alone. Linux only (/proc and the parent-death signal).
#include <fcntl.h>
#include <string>
#include <sys/types.h>

namespace corvid {

// For the child between fork and exec (async-signal-safe): SIGKILL when the parent ends.
// False when the parent, whose id the parent took before the fork, has already ended: the
// child must not run the program then.
bool end_with_parent(pid_t parent);

// "<dbDir>/wirehost.lock", the file whose whole-file write lock the backend holds.
std::string backend_lock_path(const std::string &dbDir);

// The backend's lock on that file, as fcntl takes it (F_SETLK) or asks who holds it (F_GETLK):
// a write lock over the whole file.
struct flock backend_lock_request();

// The process holding the lock of `lockPath` (0 when it is free or the file is missing).
pid_t backend_lock_holder(const std::string &lockPath);

struct LeftoverBackend {
    pid_t pid = 0;       // 0: none to end
    std::string reason;  // why the lock's holder was or was not taken for a leftover (for the log)
    // The program to name to the user when the lock is held by one left alone (0 and empty when
    // the lock is free): the holder, or the corvid or corvid-service beside it that runs it,
    // which is what the user can close. The name is the program's file name, or the process's
    // own name when its program cannot be read (another user's); empty when neither can.
    pid_t holder_pid = 0;
    std::string holder_name;
};

// The lock's holder when it is a leftover backend of this package (see above), else pid 0.
// `backendProgram` is the path of the backend program the caller starts.
LeftoverBackend find_leftover_backend(const std::string &dbDir, const std::string &backendProgram);

// Ends `pid` (SIGTERM, then SIGKILL after graceMs) and waits until it is gone and the lock
// of `lockPath` free, at most graceMs more; true when the lock is free.
bool end_leftover_backend(pid_t pid, const std::string &lockPath, int graceMs = 1500);

}  // namespace corvid
