// The first byte picks the read size the input is cut into, so lines that
// straddle reads are covered; a small line cap makes the overlong path common.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_frame.h"
#include "crash_handlers.h"
#include "engine_state.h"
#include "output_channels.h"
#include "topic_hooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    const std::size_t cap = 64;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string pending;
    bool discarding = false;
    std::vector<InputLine> lines;
    for (std::size_t at = 0; at < input.size(); at += chunk) {
        frame_input(pending, discarding, input.substr(at, chunk), lines, cap);
    }
    std::size_t kept = pending.size();
    bool any_overlong = false;
    for (const InputLine& line : lines) {
        if (line.text.size() > cap || line.text.find('\n') != std::string::npos) std::abort();
        // A dropped line keeps only its first bytes, to name its command in the refusal.
        if (line.overlong && line.text.size() > kRefusedLineHeadBytes) std::abort();
        any_overlong = any_overlong || line.overlong;
        kept += line.text.size();
    }
    if (pending.size() > cap || pending.find('\n') != std::string::npos) std::abort();
    std::size_t line_feeds = 0;
    for (char c : input) line_feeds += c == '\n';
    // Without a dropped line every byte but the line feeds is accounted for.
    if (!any_overlong && !discarding && kept + line_feeds != input.size()) std::abort();

    EngineState st;
    st.output.verbose_stdout = false;  // replies are not written in quiet mode
    publish_output_channels(st.output);
    TopicHooks hooks;
    for (const InputLine& line : lines) {
        if (run_command_line(st, hooks, line) == LineResult::Quit) break;
    }
    return 0;
}
