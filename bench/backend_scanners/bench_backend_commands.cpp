// What reading a command's arguments costs: the grammar reader (read_command_args, ArgsOf) over
// typical command lines, next to the hand-written reading the handlers did before it (kept
// here for history_jump and open as the yardstick). Prints numbers, asserts nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "command_args.h"
#include "json_text.h"

namespace {

// Built once on first call: eight command lines, each a command paired with its argument text.
const std::vector<std::pair<Command, std::string>>& lines() {
    static const std::vector<std::pair<Command, std::string>> all = {
        {Command::Open, "-1000000000601 1234"},
        {Command::History, "1005 30"},
        {Command::HistoryJump, "-1000000000601 5000 40 40"},
        {Command::ChatSearch64, "7 -502 Y29ydmlk 100 20"},
        {Command::Forward, "1001 1005 11 12 13 14"},
        {Command::Pin, "1001 77 1 0"},
        {Command::Send, "1001 hello there, how are you"},
        {Command::Edit64, "1001 77 aGVsbG8gdGhlcmU="},
    };
    return all;
}

// Each iteration reads every line into a fresh value set, so the items count is iterations times
// the eight lines.
void BM_ReadCommandArgs(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [command, rest] : lines()) {
            CommandArgValues args;
            // DoNotOptimize on both the result and args keeps the compiler from dropping the
            // reading as unused.
            benchmark::DoNotOptimize(read_command_args(command, rest, args));
            benchmark::DoNotOptimize(args);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines().size()));
}
BENCHMARK(BM_ReadCommandArgs);

// The grammar reader against the reading history_jump and open did by hand.
void BM_HistoryJumpByGrammar(benchmark::State& state) {
    const std::string rest = "-1000000000601 5000 40 40";
    for (auto _ : state) {
        ArgsOf<Command::HistoryJump> args;
        // The && skips decode_texts when read_words fails; fetching "after" adds the cost of a
        // member lookup.
        benchmark::DoNotOptimize(args.read_words(rest) && args.decode_texts());
        benchmark::DoNotOptimize(COMMAND_ARG(args, "after"));
    }
}
BENCHMARK(BM_HistoryJumpByGrammar);

void BM_HistoryJumpByHand(benchmark::State& state) {
    const std::string line = "-1000000000601 5000 40 40";
    for (auto _ : state) {
        std::string rest = line;
        std::int64_t chat_id = 0, message_id = 0;
        // The hand reading requires a nonzero chat id and a message id of at least 1; before and
        // after default to 40 when their words are missing.
        bool ok = parse_i64(next_param(rest), chat_id) && chat_id != 0;
        ok = ok && parse_i64(next_param(rest), message_id) && message_id >= 1;
        std::int64_t before = 40, after = 40;
        std::string before_text = next_param(rest);
        if (!before_text.empty()) parse_i64(before_text, before);
        if (!rest.empty()) parse_i64(rest, after);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(after);
    }
}
BENCHMARK(BM_HistoryJumpByHand);

void BM_OpenByGrammar(benchmark::State& state) {
    const std::string rest = "-1000000000601 1234";
    for (auto _ : state) {
        ArgsOf<Command::Open> args;
        benchmark::DoNotOptimize(args.read_words(rest) && args.decode_texts());
        benchmark::DoNotOptimize(COMMAND_ARG(args, "anchor_message_id"));
    }
}
BENCHMARK(BM_OpenByGrammar);

void BM_OpenByHand(benchmark::State& state) {
    const std::string line = "-1000000000601 1234";
    for (auto _ : state) {
        std::string rest = line;
        std::int64_t chat_id = 0;
        const bool ok = parse_i64(next_param(rest), chat_id) && chat_id != 0;
        std::int64_t anchor = 0;
        // An anchor that does not parse is reset to 0, as is a missing one.
        if (!rest.empty() && !parse_i64(rest, anchor)) anchor = 0;
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(anchor);
    }
}
BENCHMARK(BM_OpenByHand);

}  // namespace

// Google Benchmark's main runs every registered benchmark and prints the results.
BENCHMARK_MAIN();
