/*
 * Builds the KEY=VALUE text that tells the interface what to open, and writes that text over the
 * request file.
 */
#include "service_main/hub_open_request.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings_file.h"

namespace corvid::service {

namespace {
// A value is one line: anything that would start another KEY=VALUE line is cut out.
std::string one_line(const std::string &text) {
    std::string out;
    for (char c : trim_blanks(text))
        if (c != '\n' && c != '\r') out.push_back(c);
    return out;
}
}  // namespace

std::string hub_open_request_text(const std::string &open, int64_t chatId, int64_t messageId, const std::string &reason,
                                  int64_t nowMs) {
    // HUB_OPEN and HUB_TS_MS are always written; ids below 1 and a reason that is empty after
    // one_line are left out, so ("chats", 0, 0, "summary", 1000) gives three lines.
    std::string text = "HUB_OPEN=" + one_line(open) + "\n";
    if (chatId >= 1) text += "HUB_CHAT_ID=" + std::to_string(chatId) + "\n";
    if (messageId >= 1) text += "HUB_MESSAGE_ID=" + std::to_string(messageId) + "\n";
    text += "HUB_TS_MS=" + std::to_string(nowMs) + "\n";
    std::string r = one_line(reason);
    if (!r.empty()) text += "HUB_REASON=" + r + "\n";
    return text;
}

bool write_hub_open_request(const std::string &path, const std::string &open, int64_t chatId, int64_t messageId,
                            const std::string &reason, int64_t nowMs) {
    std::string text = hub_open_request_text(open, chatId, messageId, reason, nowMs);
    // O_TRUNC replaces the whole file and O_NOFOLLOW refuses a symlink at the path; fchmod sets
    // 0600 on a file that already existed, which the create mode does not touch.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    // A short write counts as failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

}  // namespace corvid::service
