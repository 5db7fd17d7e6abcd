/*
 * Writes event lines to the published events descriptor. In hub mode it first filters them by
 * type, then hands each line to the held-line writer, which keeps what the file does not take for
 * retry_held_event_lines. event_type_of pulls the type name out of finished text, so raw lines are
 * filtered the same way as built ones. A writer counter and a closed flag let the crash handlers
 * stop new event lines and briefly wait out any line under way before the fatal line goes out.
 */
#include "output_channels.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <time.h>
#include <unistd.h>

#include "events_file_writer.h"
#include "json_text.h"

// Takes the text after the first "type":" marker up to the next quote, e.g.
// {"type":"auth_state","x":1} gives auth_state; a value with no closing quote gives "".
std::string event_type_of(std::string_view line) {
    static constexpr std::string_view kMarker = "\"type\":\"";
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
    // The count rises before allowed() reads the fence, the mirror of the handler's order (fence
    // first, then count), so no writer slips between the two.
    EventWrite() { g_event_lines_being_written.fetch_add(1); }
    ~EventWrite() { g_event_lines_being_written.fetch_sub(1); }
    bool allowed() const { return !g_events_closed.load(); }
};

}  // namespace

void close_events_for_fatal_report() {
    g_events_closed.store(true);
    // The thread the signal stopped may be a writer itself: the wait is bounded.
    const struct timespec step = {0, 1000000};
    // At most 100 sleeps of one millisecond, so the handler goes on after about 100 ms even if a
    // count never drops.
    for (int waited = 0; waited < 100 && g_event_lines_being_written.load() > 0; ++waited) nanosleep(&step, nullptr);
}

void reopen_events_after_fatal_report_for_tests() { g_events_closed.store(false); }

void emit_event_json_line(std::string_view line) {
    const OutputChannels& out = published_output_channels();
    if (out.events_fd < 0) return;
    if (out.hub_mode && !hub_mode_passes(line)) return;
    const EventWrite write;
    // The hub filter runs before EventWrite is counted, so a filtered line never holds up the
    // fatal report.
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
    // With nothing held, neither the counter nor the fence is touched.
    if (out.events_fd < 0 || held_event_lines().held_lines() == 0) return;
    const EventWrite write;
    if (write.allowed()) held_event_lines().retry(out.events_fd);
}

void emit_event_type_state(std::string_view type, EventMember member, std::string_view value) {
    const std::optional<Event> known = corvid::event_type_from_name(type);
    if (!known) {
        // The unknown type goes to the log channel instead, so the events file only receives
        // catalog types.
        dbg("EVENT type outside the catalog not written: " + std::string(type));
        return;
    }
    emit_event(EventLine(*known).str(member, value));
}
