/*
 * Sends the backend's output to three places: status lines to standard output, log lines to
 * standard error, the log file and its mirror, and JSON event lines to the events file. Every
 * writer reads published_output_channels() on each call, so it follows the copy that start-up
 * publishes. Log text is escaped first and then written to each log sink. An event line passes the
 * hub filter, then the writer count and the fence check, and is then given to held_event_lines(),
 * which keeps what the file refuses for retry_held_event_lines.
 */
#include "output_channels.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>

#include "crash_handlers.h"
#include "events_file_writer.h"
#include "json_text.h"

void write_best_effort(int fd, const char* data, std::size_t len) {
    if (fd < 0 || data == nullptr) return;
    while (len > 0) {
        // A short write moves the pointer on and tries the rest again. A return of 0, or any error
        // other than EINTR, ends the write.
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
    int n = std::snprintf(buf, sizeof buf, "%s%s\n", prefix ? prefix : "", text ? text : "(null)");
    if (n < 0) return;
    std::size_t len = static_cast<std::size_t>(n);
    // snprintf returns the length it wanted, not the length it wrote. For a 3000-byte entry, n is
    // 3000, len becomes 2047, and buf[2046] is overwritten with the line feed.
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
    // Bytes of 0x80 and above pass unchanged, so UTF-8 text stays readable. A tab is kept, and ESC
    // (0x1b) becomes the four characters \x1b.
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

// Checked before escaping, so a process with no log sink never builds the escaped copy.
static bool has_log_output(const OutputChannels& out) {
    return out.log_to_stderr || out.log_fd >= 0 || out.log_mirror_fd >= 0;
}

static void write_log_entry(const char* prefix, const std::string& text) {
    const OutputChannels& out = published_output_channels();
    // Descriptor 2 is standard error. Each sink gets the same prefixed line through its own
    // bounded buffer.
    if (out.log_to_stderr) write_line_best_effort(2, prefix, text.c_str());
    write_line_best_effort(out.log_fd, prefix, text.c_str());
    write_line_best_effort(out.log_mirror_fd, prefix, text.c_str());
}

void dbg(std::string_view text) {
    if (!has_log_output(published_output_channels())) return;
    write_log_entry("[backend] ", escape_log_controls(text));
}

extern "C" void log_cb(int level, const char* text) {
    if (!has_log_output(published_output_channels())) return;
    char prefix[32];
    // The ZUVov level goes into the prefix: level 3 gives "[tdlib:3] ".
    std::snprintf(prefix, sizeof prefix, "[tdlib:%d] ", level);
    write_log_entry(prefix, escape_log_controls(text ? std::string_view(text) : std::string_view("(null)")));
}

bool is_quiet_mode_reply(std::string_view line) {
    if (line == "PONG" || line == "BYE") return true;
    for (std::string_view p : {"OK ", "ERR ", "TD_ERROR "}) {
        // substr clamps to the line's length, so a short line such as "OK" fails the "OK " test
        // and is printed.
        if (line.substr(0, p.size()) == p) return true;
    }
    return false;
}

void print_line(std::string_view line) {
    // Replies are dropped only when verbose_stdout is false. Every other line is always written.
    if (!published_output_channels().verbose_stdout && is_quiet_mode_reply(line)) return;
    write_whole_line(1, line);
}

std::string event_type_of(std::string_view line) {
    static constexpr std::string_view kMarker = "\"type\":\"";
    // Takes the first "type":" anywhere in the line and reads up to the next quotation mark.
    // {"type":"chat_unread","x":1} gives chat_unread.
    std::size_t at = line.find(kMarker);
    if (at == std::string_view::npos) return {};
    std::size_t begin = at + kMarker.size();
    std::size_t end = line.find('"', begin);
    if (end == std::string_view::npos) return {};
    return std::string(line.substr(begin, end - begin));
}

bool hub_mode_passes(Event type) {
    switch (type) {
        case Event::AuthState:
        case Event::ChatUnread:
        case Event::CallUpdate:
        case Event::HubNotifyMessage:
        case Event::TdError:
            return true;
        default:
            return false;
    }
}

bool hub_mode_passes(std::string_view line) {
    const std::string type = event_type_of(line);
    // A line with no type passes. A type that is named but not in the catalog does not.
    if (type.empty()) return true;
    const std::optional<Event> known = corvid::event_type_from_name(type);
    return known && hub_mode_passes(*known);
}

namespace {

// Lock-free, so the crash handlers may touch them. A writer announces itself before it
// looks at the fence; the handler raises the fence before it counts the writers: each
// writer either sees the fence or is counted and waited for.
std::atomic<int> g_event_lines_being_written{0};
std::atomic<bool> g_events_closed{false};

class EventWrite {
public:
    // The count rises before allowed() reads the fence. Either the handler waits for this writer,
    // or the writer sees the fence.
    EventWrite() { g_event_lines_being_written.fetch_add(1); }
    ~EventWrite() { g_event_lines_being_written.fetch_sub(1); }
    bool allowed() const { return !g_events_closed.load(); }
};

}  // namespace

void close_events_for_fatal_report() {
    g_events_closed.store(true);
    // The thread the signal stopped may be a writer itself: the wait is bounded.
    const struct timespec step = {0, 1000000};
    // 100 steps of 1 ms each bound the wait at about 100 ms, even when a counted writer never
    // finishes.
    for (int waited = 0; waited < 100 && g_event_lines_being_written.load() > 0; ++waited) nanosleep(&step, nullptr);
}

void reopen_events_after_fatal_report_for_tests() { g_events_closed.store(false); }

void emit_event_json_line(std::string_view line) {
    const OutputChannels& out = published_output_channels();
    if (out.events_fd < 0) return;
    // The hub filter runs before the writer is counted, so lines it drops never delay a fatal
    // report.
    if (out.hub_mode && !hub_mode_passes(line)) return;
    const EventWrite write;
    if (write.allowed()) held_event_lines().write(out.events_fd, line);
}

void emit_event(const EventLine& event) {
    const OutputChannels& out = published_output_channels();
    if (out.events_fd < 0) return;
    if (out.hub_mode && !hub_mode_passes(event.type())) return;
    const EventWrite write;
    if (write.allowed()) held_event_lines().write(out.events_fd, event.line());
}

void retry_held_event_lines() {
    const OutputChannels& out = published_output_channels();
    // Returns early when nothing is held, which spares the writer count on each loop pass.
    if (out.events_fd < 0 || held_event_lines().held_lines() == 0) return;
    const EventWrite write;
    if (write.allowed()) held_event_lines().retry(out.events_fd);
}

void emit_event_type_state(std::string_view type, EventMember member, std::string_view value) {
    const std::optional<Event> known = corvid::event_type_from_name(type);
    // A name outside the catalog only produces a log line. No event is written for it.
    if (!known) {
        dbg("EVENT type outside the catalog not written: " + std::string(type));
        return;
    }
    emit_event(EventLine(*known).str(member, value));
}
