// Routes every object of the corpus through dispatch_td_object with handlers that
// only count, measuring what the dispatcher's ordered substring tests cost per
// object; and reads the first message of every object as the message reader does
// for new messages and chat rows. CORVID_BENCH_CORPUS overrides the corpus file as in
// the scanner bench.
#include "dispatch.h"
#include "engine_state.h"
#include "message_reader.h"
#include "topic_hooks.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> load_corpus() {
    const char* path = std::getenv("CORVID_BENCH_CORPUS");
    std::ifstream f(path && *path ? path : CORVID_SCANNER_CORPUS);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(line);
    return lines;
}

long g_routed = 0;

void count_object(EngineState&, const std::string&, const std::string&) { ++g_routed; }

void BM_DispatchRouting(benchmark::State& state) {
    static const std::vector<std::string> corpus = load_corpus();
    std::size_t bytes = 0;
    for (const auto& o : corpus) bytes += o.size();
    TopicHooks hooks;
    for (auto& fn : hooks.routes) fn = count_object;
    g_routed = 0;
    EngineState st;
    for (auto _ : state) {
        for (const auto& o : corpus) benchmark::DoNotOptimize(dispatch_td_object(st, hooks, o));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    state.counters["routed_per_pass"] =
        static_cast<double>(g_routed) / static_cast<double>(state.iterations() ? state.iterations() : 1);
}
BENCHMARK(BM_DispatchRouting);

void BM_MessageReader(benchmark::State& state) {
    static const std::vector<std::string> corpus = load_corpus();
    std::size_t bytes = 0;
    for (const auto& o : corpus) bytes += o.size();
    EngineState st;
    for (auto _ : state) {
        for (const auto& o : corpus) {
            MessagePreview preview;
            benchmark::DoNotOptimize(parse_first_message(st, o, preview, kFullTextLimit));
            benchmark::DoNotOptimize(preview);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MessageReader);

}  // namespace

BENCHMARK_MAIN();
