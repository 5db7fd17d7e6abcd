/*
 * Probes how large blocks the process can actually obtain. For each size from memtest_sizes it
 * maps an anonymous region, writes into every page so the pages are really committed, and unmaps
 * it. It then does the same through malloc and free, logging OK or the errno for each probe. The
 * run ends with a MEMTEST_DONE line sent through print_line.
 */
#include "memtest.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "json_text.h"
#include "output_channels.h"
#include "topic_hooks.h"

namespace {

// One write every 4096 bytes makes each page backed, and the last byte is written as well: a size
// of 5000 touches offsets 0, 4096 and 4999. The volatile pointer keeps these stores from being
// dropped.
void touch_pages(volatile unsigned char* p, std::uint32_t size) {
    for (std::uint32_t off = 0; off < size; off += 4096) p[off] = 0;
    if (size > 0) p[size - 1] = 0;
}

std::string failure_text(int err) { return " FAIL errno=" + std::to_string(err) + " (" + std::strerror(err) + ")"; }

}  // namespace

// Any size of 1 or more becomes a single probe capped at kMemtestMaxBytes, so 100000000 yields
// 67108864. Zero or a negative value gives the seven defaults.
std::vector<std::uint32_t> memtest_sizes(std::int64_t asked) {
    if (asked >= 1) return {static_cast<std::uint32_t>(asked > kMemtestMaxBytes ? kMemtestMaxBytes : asked)};
    return {65536, 131072, 262144, 323584, 585728, 1048576, 2097152};
}

// A word that parse_i64 rejects leaves v at 0 and therefore selects the defaults.
std::vector<std::uint32_t> memtest_sizes(const std::string& arg) {
    std::int64_t v = 0;
    return memtest_sizes(parse_i64(arg, v) ? v : 0);
}

void run_memtest(EngineState&, const ArgsOf<Command::Memtest>& args) {
    // The word is logged as written, a number or not; one that is none probes the defaults.
    dbg("MEMTEST begin arg='" + COMMAND_ARG_WORD(args, "bytes") + "'");
    const std::int64_t asked = COMMAND_ARG(args, "bytes");
    if (asked > static_cast<std::int64_t>(kMemtestMaxBytes)) {
        dbg("MEMTEST capped size=" + std::to_string(kMemtestMaxBytes));
    }
    for (std::uint32_t size : memtest_sizes(asked)) {
        const std::string sz = std::to_string(size);
        void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) {
            dbg("MEMTEST mmap  size=" + sz + failure_text(errno));
        } else {
            touch_pages(static_cast<volatile unsigned char*>(map), size);
            munmap(map, size);
            dbg("MEMTEST mmap  size=" + sz + " OK");
        }
        // errno is cleared first so that the malloc report shows what malloc left, not a value
        // left over from the mmap probe.
        errno = 0;
        void* block = std::malloc(size);
        if (block == nullptr) {
            dbg("MEMTEST malloc size=" + sz + failure_text(errno));
        } else {
            touch_pages(static_cast<volatile unsigned char*>(block), size);
            std::free(block);
            dbg("MEMTEST malloc size=" + sz + " OK");
        }
    }
    dbg("MEMTEST end");
    print_line("MEMTEST_DONE");
    dbg("CMD memtest");
}

void install_memtest_hooks(TopicHooks& hooks) { hooks.set_command(Command::Memtest, cmd_memtest); }
