/*
 * Holds the backend's copy of the output channels and writes through it. Log entries go, escaped
 * and prefixed, to standard error and the two log descriptors, and status lines go to standard
 * output. dbg, log_cb and print_line read g_output, which only publish_output_channels changes.
 * Every write is best effort: errors are dropped, not reported.
 */
#include "log_lines.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace {

OutputChannels g_output;

template <class T>
void set_if_changed(T& member, const T& value) {
    if (member != value) member = value;
}

}  // namespace

void publish_output_channels(const OutputChannels& channels) {
    set_if_changed(g_output.log_fd, channels.log_fd);
    set_if_changed(g_output.log_mirror_fd, channels.log_mirror_fd);
    set_if_changed(g_output.log_to_stderr, channels.log_to_stderr);
    set_if_changed(g_output.events_fd, channels.events_fd);
    set_if_changed(g_output.verbose_stdout, channels.verbose_stdout);
    set_if_changed(g_output.hub_mode, channels.hub_mode);
}

const OutputChannels& published_output_channels() { return g_output; }

// Writes whatever it can: partial writes continue, EINTR retries, and any other error or a zero
// return gives up silently.
void write_best_effort(int fd, const char* data, std::size_t len) {
    if (fd < 0 || data == nullptr) return;
    while (len > 0) {
        ssize_t n = ::write(fd, data, len);
        if (n > 0) {
            data += n;
            len -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void write_line_best_effort(int fd, const char* prefix, const char* text) {
    if (fd < 0) return;
    char buf[2048];
    // snprintf returns the length it wanted, which may exceed the buffer; a null text is written
    // as (null).
    int n = std::snprintf(buf, sizeof buf, "%s%s\n", prefix ? prefix : "", text ? text : "(null)");
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n);
    // For example, with a 3000-byte text n exceeds 2047, len becomes 2047 and byte 2046 turns into
    // the line feed.
    if (len > sizeof buf - 1) {
        // A cut line still ends its line, so the next one does not run into it.
        len = sizeof buf - 1;
        buf[len - 1] = '\n';
    }
    write_best_effort(fd, buf, len);
}

// The line and its line feed go out in one write: a crash report written from a
// signal handler, or another process tailing the file, never sees half a line
// joined to the next one.
void write_whole_line(int fd, std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    write_best_effort(fd, whole.data(), whole.size());
}

std::string escape_log_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    static const char kHex[] = "0123456789abcdef";
    for (unsigned char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if ((c < 0x20 && c != '\t') || c == 0x7f) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

static bool has_log_output(const OutputChannels& out) {
    return out.log_to_stderr || out.log_fd >= 0 || out.log_mirror_fd >= 0;
}

static void write_log_entry(const char* prefix, const std::string& text) {
    const OutputChannels& out = published_output_channels();
    if (out.log_to_stderr) write_line_best_effort(2, prefix, text.c_str());
    // A negative descriptor makes write_line_best_effort return at once, so an absent log costs
    // nothing.
    write_line_best_effort(out.log_fd, prefix, text.c_str());
    write_line_best_effort(out.log_mirror_fd, prefix, text.c_str());
}

void dbg(std::string_view text) {
    // Checked before escaping, so nothing is built when no log output is set.
    if (!has_log_output(published_output_channels())) return;
    write_log_entry("[backend] ", escape_log_controls(text));
}

extern "C" void log_cb(int level, const char* text) {
    if (!has_log_output(published_output_channels())) return;
    char prefix[32];
    // The level goes into the prefix: level 3 gives "[tdlib:3] ".
    std::snprintf(prefix, sizeof prefix, "[tdlib:%d] ", level);
    write_log_entry(prefix, escape_log_controls(text ? std::string_view(text) : std::string_view("(null)")));
}

bool is_quiet_mode_reply(std::string_view line) {
    if (line == "PONG" || line == "BYE") return true;
    for (std::string_view p : {"OK ", "ERR ", "TD_ERROR "}) {
        // Each prefix ends with a space, so "OK 5" matches but "OKAY" does not; a shorter line's
        // substr is the whole line and cannot match.
        if (line.substr(0, p.size()) == p) return true;
    }
    return false;
}

void print_line(std::string_view line) {
    // Such replies are dropped only when not verbose; every other line reaches standard output.
    if (!published_output_channels().verbose_stdout && is_quiet_mode_reply(line)) return;
    write_whole_line(1, line);
}
