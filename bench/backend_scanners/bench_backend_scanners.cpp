// Reads the members the backend needs from each object of a corpus of ZUVov
// updates and answers, and parses the same texts with nlohmann::json for
// comparison. Prints objects/s and bytes/s for both and the ratio of their times.
//
// The corpus is corpus.jsonl beside this file (one object per line); set
// CORVID_BENCH_CORPUS to use another file, e.g. a request log of the simulator.
#include "json_fields.h"
#include "json_text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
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

const std::vector<std::string>& corpus() {
    static const std::vector<std::string> lines = load_corpus();
    return lines;
}

std::size_t corpus_bytes() {
    std::size_t n = 0;
    for (const auto& l : corpus()) n += l.size();
    return n;
}

// What the message reader takes from one message object.
std::int64_t read_message(const std::string& msg) {
    std::int64_t acc = extract_json_int_field(msg, "id") + extract_json_int_field(msg, "chat_id") +
                       extract_json_int_field(msg, "date");
    bool outgoing = false;
    extract_json_bool_field(msg, "is_outgoing", outgoing);
    const std::string sender = extract_json_object_field_raw(msg, "sender_id");
    acc += extract_json_int_field(sender, "user_id");
    const std::string content = extract_json_object_field_raw(msg, "content");
    acc += static_cast<std::int64_t>(extract_json_string_field(content, "@type").size());
    const std::string text = extract_json_object_field_raw(content, "text");
    acc += static_cast<std::int64_t>(extract_json_string_field(text, "text").size());
    acc += extract_json_int_field(content, "duration") + extract_json_int_field(content, "width");
    acc += static_cast<std::int64_t>(extract_json_object_array_field_raw(msg, "reactions", 16).size());
    const std::string reply = extract_json_object_field_raw(msg, "reply_to");
    acc += extract_json_int_field(reply, "message_id");
    return acc + outgoing;
}

// What the backend reads from one object, chosen by its type as the dispatcher does.
std::int64_t read_object(const std::string& o) {
    std::int64_t acc = static_cast<std::int64_t>(json_contains(o, "\"@type\":\"updateFile\""));
    if (json_starts_with(o, "{\"@type\":\"updateNewMessage\"") ||
        json_starts_with(o, "{\"@type\":\"updateMessageSendSucceeded\"")) {
        acc += read_message(extract_json_object_field_raw(o, "message"));
    } else if (json_starts_with(o, "{\"@type\":\"messages\"")) {
        for (const auto& m : extract_json_object_array_field_raw(o, "messages", 100)) acc += read_message(m);
        acc += json_has_extra(o, "history");
    } else if (json_starts_with(o, "{\"@type\":\"chat\"")) {
        acc += extract_json_int_field(o, "id") + extract_json_int64_field_loose(o, "order") +
               extract_json_int_field(o, "unread_count");
        acc += static_cast<std::int64_t>(extract_json_string_field(o, "title").size());
        acc += read_message(extract_json_object_field_raw(o, "last_message"));
    } else if (json_starts_with(o, "{\"@type\":\"updateUser\"") || json_starts_with(o, "{\"@type\":\"user\"")) {
        acc += extract_json_int_field(o, "id");
        acc += static_cast<std::int64_t>(extract_json_string_field(o, "first_name").size() +
                                         extract_json_string_field(o, "last_name").size() +
                                         extract_json_string_field(o, "editable_username").size());
        acc += static_cast<std::int64_t>(extract_json_string_array_field(o, "active_usernames").size());
        acc += extract_json_int_field(extract_json_object_field_raw(o, "small"), "id");
    } else if (json_starts_with(o, "{\"@type\":\"updateChatLastMessage\"")) {
        acc += extract_json_int_field(o, "chat_id");
        acc += read_message(extract_json_object_field_raw(o, "last_message"));
    } else if (json_starts_with(o, "{\"@type\":\"chats\"")) {
        acc += static_cast<std::int64_t>(extract_json_int64_array_field(o, "chat_ids", 200).size());
    } else if (json_starts_with(o, "{\"@type\":\"updateDeleteMessages\"")) {
        acc += static_cast<std::int64_t>(extract_json_int64_array_field(o, "message_ids", 1024).size());
    } else {
        acc += extract_json_int_field(o, "chat_id") + extract_json_int_field(o, "id") +
               extract_json_int_field(o, "downloaded_size");
    }
    return acc;
}

void record_rates(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus().size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus_bytes()));
}

void BM_Scanners(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& o : corpus()) benchmark::DoNotOptimize(read_object(o));
    }
    record_rates(state);
}
BENCHMARK(BM_Scanners);

void BM_NlohmannParse(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& o : corpus()) {
            auto j = nlohmann::json::parse(o);
            benchmark::DoNotOptimize(j);
        }
    }
    record_rates(state);
}
BENCHMARK(BM_NlohmannParse);

// Console output plus the ratio of the two times at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns_per_pass_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto s = ns_per_pass_.find("BM_Scanners");
        const auto n = ns_per_pass_.find("BM_NlohmannParse");
        std::printf("corpus: %zu objects, %zu bytes\n", corpus().size(), corpus_bytes());
        if (s != ns_per_pass_.end() && n != ns_per_pass_.end() && s->second > 0)
            std::printf("ratio: nlohmann parse time / scanner read time = %.2f\n", n->second / s->second);
    }

private:
    std::map<std::string, double> ns_per_pass_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (corpus().empty()) {
        std::fprintf(stderr, "bench_backend_scanners: empty corpus\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
