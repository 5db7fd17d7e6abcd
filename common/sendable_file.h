#pragma once
// A file another program names for sending leaves the device, so it must be a stored file and
// nothing else: not a pipe or a device, not a kernel file that only looks regular (/proc,
// /sys: "/proc/self/environ" would upload the program's own environment), not a file of /dev.
// The checks are made on the opened file, so a link or a bind mount leads nowhere else.
#include <sys/types.h>

#include <string>
#include <vector>

namespace corvid {

enum class SendableFile { Ok, Missing, NotRegular, PseudoFileSystem, Unreadable };

struct SendableFileCheck {
    SendableFile result = SendableFile::Missing;
    // Of the opened file (set when result is Ok).
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

// Opens path (links followed, a pipe never waited for) and checks what was opened: a
// regular file on a file system that stores files.
SendableFileCheck check_sendable_file(const std::string &path);

// Whether a file system type (statfs's f_type) is one of the kernel's own (proc, sysfs, debug,
// security, cgroup, pipe, socket ...) whose "files" are not stored data.
bool is_kernel_file_system(long long type);

// Whether the mount table names device major:minor as devtmpfs or as a file system mounted
// at /dev or below it (the /dev tmpfs of a container, /dev/shm).
bool mount_table_is_dev(const std::string &mountinfo, unsigned major, unsigned minor);

// Whether a folder holds, at any depth, a file with this device and inode; links are not
// followed and the folders in `skipped` (whole paths) are not entered. A hard link to a
// private file has another name but the same identity.
bool folder_holds_file(const std::string &folder, dev_t device, ino_t inode,
                       const std::vector<std::string> &skipped = {});

}  // namespace corvid
