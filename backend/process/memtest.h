// The memory probe "memtest": how large blocks the process can map and allocate.
// Each size is mapped (and touched page by page), then allocated from the heap
// (and touched), and each result is logged. Runs inside the command; probes are
// limited to kMemtestMaxBytes so one line cannot make the process claim gigabytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_args.h"

struct EngineState;
struct TopicHooks;

constexpr std::uint32_t kMemtestMaxBytes = 64u * 1024u * 1024u;

// The sizes a memtest argument asks for: one size (at most kMemtestMaxBytes) or
// the seven defaults from 64 KiB to 2 MiB (for a size below 1 or a word that is no number).
std::vector<std::uint32_t> memtest_sizes(std::int64_t asked);
std::vector<std::uint32_t> memtest_sizes(const std::string& arg);

void run_memtest(EngineState& st, const ArgsOf<Command::Memtest>& args);
inline constexpr auto cmd_memtest = &read_then_run<Command::Memtest, run_memtest>;

void install_memtest_hooks(TopicHooks& hooks);
