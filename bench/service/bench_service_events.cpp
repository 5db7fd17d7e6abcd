// Measures corvid-service on an events burst and at rest:
//  1. 10,000 mixed events (hub_notify_message, chat_unread, call_update, others) appended at
//     once: time from the append until the summary is posted, and the service's CPU for it.
//  2. CPU while idle over a short run, scaled to 10 minutes.
// Runs with CORVID_SERVICE_TIME_SCALE=0.1 (tick 100 ms, coalescing 500 ms), as the tests do,
// and also reports the idle cost at the design's 1000 ms tick.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/marker_file.h"
#include "support/service_harness.h"
#include "support/wait_until.h"

namespace {

// Reads /proc/<pid>/stat after the last ')' because the command name inside the parentheses may
// itself contain spaces or parentheses. The format skips state and the next ten fields, then reads
// utime and stime, which are fields 14 and 15 counted in clock ticks, and divides by _SC_CLK_TCK.
double cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    size_t close = text.rfind(')');
    unsigned long utime = 0, stime = 0;
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime);
    return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

// Builds n newline-terminated JSON lines that cycle through four event types by i % 4, with chat
// ids 100 to 136. For example, i = 5 gives chat_unread with chat_id 105 and unread_count 5.
std::string burst(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        switch (i % 4) {
            case 0:
                out += "{\"type\":\"hub_notify_message\",\"chat_id\":" + std::to_string(100 + i % 37) +
                       ",\"message_id\":" + std::to_string(i) + ",\"date\":" + std::to_string(1700000000 + i) +
                       ",\"chat_title\":\"Chat " + std::to_string(i % 37) +
                       "\",\"sender_name\":\"Sender\",\"text\":\"message " + std::to_string(i) + " with some text\"}\n";
                break;
            case 1:
                out += "{\"type\":\"chat_unread\",\"chat_id\":" + std::to_string(100 + i % 37) +
                       ",\"unread_count\":" + std::to_string(i % 50) + "}\n";
                break;
            case 2:
                out += "{\"type\":\"call_update\",\"call_id\":" + std::to_string(i) +
                       ",\"outgoing\":false,\"state\":\"callStateDiscarded\"}\n";
                break;
            default:
                out += "{\"type\":\"message_new\",\"chat_id\":5,\"id\":" + std::to_string(i) + ",\"text\":\"row\"}\n";
                break;
        }
    }
    return out;
}

// Starts a fresh service through a new harness and leaves 500 ms of start-up outside the
// measurement. Then it scales CPU over `seconds` to ten minutes, e.g. 0.050 s over 10 s prints
// 3.000 s.
void idle(const char *label, const std::vector<std::string> &env, int seconds) {
    ServiceHarness h;
    pid_t pid = h.start(env);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    double used = cpu_seconds(pid) - before;
    std::printf("idle %-22s cpu %.3f s over %d s -> %.3f s per 10 minutes\n", label, used, seconds,
                used * 600.0 / seconds);
}

}  // namespace

int main() {
    {
        ServiceHarness h;
        // The marker file is written before the service starts, with a time one minute before now.
        corvid::write_marker_file(h.dataFile("ui_running.txt"), corvid::wall_clock_ms() - 60000);
        pid_t pid = h.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string events = burst(10000);
        // CPU is taken from before the append until the wait ends, so any time the service spends
        // after posting within the wait's polling delay is also counted.
        double cpuBefore = cpu_seconds(pid);
        auto t0 = std::chrono::steady_clock::now();
        h.appendEvents(events);
        // Stops waiting after 30000. If no notification_post appears in the trace by then, the
        // line reports NOT posted instead of aborting.
        bool posted = wait_until([&] { return h.trace().find("notification_post") != std::string::npos; }, 30000);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        double cpu = cpu_seconds(pid) - cpuBefore;
        std::printf(
            "burst 10000 events (%zu bytes): summary %s after %lld ms (coalescing window 500 ms), service cpu %.3f s\n",
            events.size(), posted ? "posted" : "NOT posted", static_cast<long long>(ms), cpu);
    }
    // Each idle run starts its own service, so the burst above leaves no work behind in it.
    idle("(tick 100 ms, scaled)", {}, 10);
    idle("(tick 1000 ms, design)", {"CORVID_SERVICE_TIME_SCALE=1"}, 10);
    return 0;
}
