/*
 * Reads and writes the marker that records which notification-defaults version was applied. The
 * parser turns the first line into a version, the reader feeds it a whole file, and the writer
 * stores "v2".
 */
#include "service_main/notif_defaults_marker.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings_file.h"

namespace corvid::service {

int notification_defaults_version(std::string_view fileText) {
    size_t eol = fileText.find('\n');
    std::string_view line = trim_blanks(fileText.substr(0, eol));
    if (line == "ok") return 1;
    // The size check leaves at least one character after 'v', so digits[0] below is in range.
    if (line.size() < 2 || line[0] != 'v') return 0;
    std::string_view digits = line.substr(1);
    if (digits[0] == '-') return 0;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        // Accumulation stops at 1000000000, so long digit runs cannot overflow: "v99999999999"
        // stops at 9999999999 and is clamped to 1000000000.
        if (value < 1000000000) value = value * 10 + (c - '0');
    }
    return value > 1000000000 ? 1000000000 : static_cast<int>(value);
}

int read_notification_defaults_version(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 0;
    std::ostringstream text;
    text << in.rdbuf();
    return notification_defaults_version(text.str());
}

bool write_notification_defaults_marker(const std::string &path) {
    // O_NOFOLLOW refuses a symlink at the path, and the open mode applies only on creation, so
    // fchmod also narrows an existing file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    bool ok = ::write(fd, "v2\n", 3) == 3;
    ::close(fd);
    return ok;
}

}  // namespace corvid::service
