/*
 * Decides whether a named path may be sent. check_sendable_file stats the name and refuses
 * anything but a regular file. It then opens the file without waiting, checks the open descriptor
 * again with fstat and fstatfs, and refuses kernel file systems and tmpfs mounts that
 * /proc/self/mountinfo places at /dev. It returns the file's device, inode and link count.
 * folder_holds_file walks a folder tree without following links and compares device and inode, so
 * a caller can ask whether that identity is also reachable under a given folder. Fd closes the
 * descriptor on every return path.
 */
#include "common/sendable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace corvid {

namespace {

// Not in every kernel's linux/magic.h.
constexpr long long kConfigFsMagic = 0x62656570;
constexpr long long kFuseCtlMagic = 0x65735543;
constexpr long long kMqueueMagic = 0x19800202;

// Owns one descriptor and closes it on destruction unless it is negative. Copying is deleted, so
// the descriptor is closed exactly once.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Matches "/dev" itself or a path starting "/dev/", so "/device" does not match because "/devi"
// differs from "/dev/".
bool below_dev(const std::string &mountPoint) { return mountPoint == "/dev" || mountPoint.compare(0, 5, "/dev/") == 0; }

// A table that cannot be opened gives empty text, which matches no mount.
std::string read_mount_table() {
    std::ifstream in("/proc/self/mountinfo");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool opened_on_dev(const struct stat &st, long long fsType) {
    // devtmpfs reports itself as tmpfs; only the mount table tells /dev from /tmp.
    if (fsType != TMPFS_MAGIC) return false;
    // The mount table names devices as major:minor, so st_dev is split into those two parts here.
    return mount_table_is_dev(read_mount_table(), major(st.st_dev), minor(st.st_dev));
}

}  // namespace

bool is_kernel_file_system(long long type) {
    static const long long kKernel[] = {PROC_SUPER_MAGIC,    SYSFS_MAGIC,        DEBUGFS_MAGIC,      TRACEFS_MAGIC,
                                        SECURITYFS_MAGIC,    SELINUX_MAGIC,      SMACK_MAGIC,        CGROUP_SUPER_MAGIC,
                                        CGROUP2_SUPER_MAGIC, PSTOREFS_MAGIC,     BPF_FS_MAGIC,       EFIVARFS_MAGIC,
                                        BINFMTFS_MAGIC,      DEVPTS_SUPER_MAGIC, PIPEFS_MAGIC,       SOCKFS_MAGIC,
                                        ANON_INODE_FS_MAGIC, NSFS_MAGIC,         AUTOFS_SUPER_MAGIC, kConfigFsMagic,
                                        kFuseCtlMagic,       kMqueueMagic};
    return std::find(std::begin(kKernel), std::end(kKernel), type) != std::end(kKernel);
}

bool mount_table_is_dev(const std::string &mountinfo, unsigned wantMajor, unsigned wantMinor) {
    // Compared as text against the third mountinfo field; major 0, minor 25 gives "0:25".
    const std::string device = std::to_string(wantMajor) + ":" + std::to_string(wantMinor);
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, majorMinor, root, mountPoint, field;
        // Lines with fewer than five fields are skipped.
        if (!(fields >> id >> parent >> majorMinor >> root >> mountPoint)) continue;
        if (majorMinor != device) continue;
        std::string type;
        // The optional fields vary in number, so the scan runs to the "-" separator and the word
        // after it is the type. If there is no "-", type stays empty and only the mount point
        // decides.
        while (fields >> field)
            if (field == "-") {
                fields >> type;
                break;
            }
        // One matching mount of the device is enough, so a device mounted both at /tmp and at
        // /dev/shm counts as /dev.
        if (type == "devtmpfs" || below_dev(mountPoint)) return true;
    }
    return false;
}

SendableFileCheck check_sendable_file(const std::string &path) {
    SendableFileCheck check;
    struct stat named {};
    // An embedded NUL would make c_str() name a shorter path than the one given. Every refusal
    // here keeps the default result, Missing.
    if (path.empty() || path.find('\0') != std::string::npos || ::stat(path.c_str(), &named) != 0) return check;
    // A pipe or a device is never opened: opening one can wait or act.
    if (!S_ISREG(named.st_mode)) {
        check.result = SendableFile::NotRegular;
        return check;
    }
    // O_NONBLOCK keeps open from waiting if a FIFO replaced the file after stat. O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        // ENOENT means the name vanished between stat and open.
        check.result = errno == ENOENT ? SendableFile::Missing : SendableFile::Unreadable;
        return check;
    }
    struct stat st {};
    struct statfs fs {};
    if (::fstat(fd.get(), &st) != 0 || ::fstatfs(fd.get(), &fs) != 0) {
        check.result = SendableFile::Unreadable;
        return check;
    }
    // The name may have been replaced between stat and open, so the type is checked again on the
    // descriptor.
    if (!S_ISREG(st.st_mode)) {
        check.result = SendableFile::NotRegular;
        return check;
    }
    const long long type = static_cast<long long>(fs.f_type);
    if (is_kernel_file_system(type) || opened_on_dev(st, type)) {
        check.result = SendableFile::PseudoFileSystem;
        return check;
    }
    check.result = SendableFile::Ok;
    // The identity fields are set only on Ok. A link count above 1 tells the caller the same file
    // has other names.
    check.device = st.st_dev;
    check.inode = st.st_ino;
    check.links = st.st_nlink;
    return check;
}

// Skipped folders are compared as whole strings. Subpaths are built as folder + "/" + name, so an
// entry must be spelled that way to match.
bool folder_holds_file(const std::string &folder, dev_t device, ino_t inode, const std::vector<std::string> &skipped) {
    if (folder.empty() || std::find(skipped.begin(), skipped.end(), folder) != skipped.end()) return false;
    DIR *dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(dir);
        if (!entry) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // lstat examines a symlink itself and never its target. Entries that cannot be stat'ed are
        // passed over.
        if (::lstat(path.c_str(), &st) != 0) continue;
        // The loop ends at the first match, whether it is found directly or in a subfolder.
        if (S_ISDIR(st.st_mode))
            found = folder_holds_file(path, device, inode, skipped);
        else
            found = st.st_dev == device && st.st_ino == inode;
    }
    ::closedir(dir);
    return found;
}

}  // namespace corvid
