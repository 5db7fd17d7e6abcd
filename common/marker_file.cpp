#include "common/marker_file.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings_file.h"

namespace corvid {

int64_t wall_clock_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::optional<int64_t> read_marker_stamp(const std::string &path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char buf[64];
    ssize_t n = ::read(fd, buf, 63);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    std::string_view text(buf, static_cast<size_t>(n));
    size_t eol = text.find('\n');
    if (eol != std::string_view::npos) text = text.substr(0, eol);
    text = trim_blanks(text);
    if (text.empty() || text.size() > 18) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1) return std::nullopt;
    return value;
}

namespace {
bool age_within(int64_t stampMs, int64_t limitMs, int64_t nowMs) {
    int64_t age = nowMs - stampMs;
    if (age < -kMarkerFutureToleranceMs) return false;
    if (age < 0) age = 0;
    return age <= limitMs;
}
}  // namespace

bool marker_is_fresh(const std::string &path, int64_t limitMs, int64_t nowMs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (auto stamp = read_marker_stamp(path)) return age_within(*stamp, limitMs, nowMs);
    int64_t mtimeMs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (mtimeMs < 1) return true;
    return age_within(mtimeMs, limitMs, nowMs);
}

bool write_marker_file(const std::string &path, int64_t nowMs) {
    // The new stamp goes over the old one in place instead of after a truncation: emptying the
    // file frees its block, which on a disk mounted with discard makes every rewrite (every few
    // seconds) wait for the disk, and a reader in between would find an empty marker. A longer
    // old content is cut after the new line.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Only a file others could read is narrowed: a change of mode is an event for every watch
    // on the folder (the interface's events-file watch among them), and the marker is rewritten
    // every few seconds.
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || (st.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
    const std::string line = std::to_string(nowMs) + "\n";
    const auto length = static_cast<off_t>(line.size());
    bool ok = ::pwrite(fd, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size());
    if (ok && (!known || st.st_size > length)) ok = ::ftruncate(fd, length) == 0;
    ::close(fd);
    return ok;
}

}  // namespace corvid
