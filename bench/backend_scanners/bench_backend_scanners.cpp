// Reads the members the backend needs from each object of a corpus of ZUVov
// updates and answers, and parses the same texts with simdjson's DOM parser (when
// libsimdjson-dev is installed) and nlohmann::json for comparison, in the same run.
// Prints objects/s and bytes/s for each and the ratios of their times.
//
// The corpus is corpus.jsonl beside this file (one object per line); set
// CORVID_BENCH_CORPUS to use another file, e.g. a request log of the simulator.
#include "json_fields.h"
#include "json_text.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#ifdef CORVID_HAVE_SIMDJSON
#include <simdjson.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

#ifdef CORVID_HAVE_SIMDJSON
constexpr bool kHaveSimdjson = true;
#else
constexpr bool kHaveSimdjson = false;
#endif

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

// What the message reader takes from one message object: its many members in one pass,
// nested objects read in place.
std::int64_t read_message(std::string_view msg) {
    const JsonMembers m(msg, {"id", "chat_id", "date", "is_outgoing", "sender_id", "content", "reply_to"});
    std::int64_t acc = m.int_field("id") + m.int_field("chat_id") + m.int_field("date");
    bool outgoing = false;
    m.bool_field("is_outgoing", outgoing);
    acc += extract_json_int_field(m.object_field_view("sender_id"), "user_id");
    const JsonMembers content(m.object_field_view("content"), {"@type", "text", "duration", "width"});
    acc += static_cast<std::int64_t>(content.string_field("@type").size());
    acc += static_cast<std::int64_t>(extract_json_string_field(content.object_field_view("text"), "text").size());
    acc += content.int_field("duration") + content.int_field("width");
    acc += static_cast<std::int64_t>(extract_json_object_array_field_views(msg, "reactions", 16).size());
    acc += extract_json_int_field(m.object_field_view("reply_to"), "message_id");
    return acc + outgoing;
}

// What the backend reads from one object, chosen by its type as the dispatcher does.
std::int64_t read_object(const std::string& o) {
    std::int64_t acc = static_cast<std::int64_t>(json_contains(o, "\"@type\":\"updateFile\""));
    if (json_starts_with(o, "{\"@type\":\"updateNewMessage\"") ||
        json_starts_with(o, "{\"@type\":\"updateMessageSendSucceeded\"")) {
        acc += read_message(extract_json_object_field_view(o, "message"));
    } else if (json_starts_with(o, "{\"@type\":\"messages\"")) {
        for (const auto m : extract_json_object_array_field_views(o, "messages", 100)) acc += read_message(m);
        acc += json_has_extra(o, "history");
    } else if (json_starts_with(o, "{\"@type\":\"chat\"")) {
        const JsonMembers chat(o, {"id", "order", "unread_count", "title", "last_message"});
        acc += chat.int_field("id") + chat.int64_field_loose("order") + chat.int_field("unread_count");
        acc += static_cast<std::int64_t>(chat.string_field("title").size());
        acc += read_message(chat.object_field_view("last_message"));
    } else if (json_starts_with(o, "{\"@type\":\"updateUser\"") || json_starts_with(o, "{\"@type\":\"user\"")) {
        const JsonMembers user(o, {"id", "first_name", "last_name", "editable_username", "small"});
        acc += user.int_field("id");
        acc +=
            static_cast<std::int64_t>(user.string_field("first_name").size() + user.string_field("last_name").size() +
                                      user.string_field("editable_username").size());
        acc += static_cast<std::int64_t>(extract_json_string_array_field(o, "active_usernames").size());
        acc += extract_json_int_field(user.object_field_view("small"), "id");
    } else if (json_starts_with(o, "{\"@type\":\"updateChatLastMessage\"")) {
        const JsonMembers update(o, {"chat_id", "last_message"});
        acc += update.int_field("chat_id");
        acc += read_message(update.object_field_view("last_message"));
    } else if (json_starts_with(o, "{\"@type\":\"chats\"")) {
        acc += static_cast<std::int64_t>(extract_json_int64_array_field(o, "chat_ids", 200).size());
    } else if (json_starts_with(o, "{\"@type\":\"updateDeleteMessages\"")) {
        acc += static_cast<std::int64_t>(extract_json_int64_array_field(o, "message_ids", 1024).size());
    } else {
        const JsonMembers any(o, {"chat_id", "id", "downloaded_size"});
        acc += any.int_field("chat_id") + any.int_field("id") + any.int_field("downloaded_size");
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

#ifdef CORVID_HAVE_SIMDJSON
// The parser is reused and the texts are padded once beforehand: simdjson's best case,
// so the ratio is not flattered by its set-up costs.
void BM_SimdjsonDomParse(benchmark::State& state) {
    std::vector<simdjson::padded_string> padded;
    for (const auto& o : corpus()) padded.emplace_back(o);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        for (const auto& o : padded) {
            simdjson::dom::element doc;
            const auto error = parser.parse(o).get(doc);
            if (error) {
                state.SkipWithError(simdjson::error_message(error));
                return;
            }
            benchmark::DoNotOptimize(doc);
        }
    }
    record_rates(state);
}
BENCHMARK(BM_SimdjsonDomParse);
#endif

// Console output plus the ratios of the times at the end of the run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // CPU times, which other work on a shared machine skews less than wall time; with
        // --benchmark_repetitions the medians are compared, else the single runs.
        for (const auto& r : runs) {
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                ns_per_pass_[name] = r.GetAdjustedCPUTime();
                has_median_[name] = true;
            } else if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !has_median_[name]) {
                ns_per_pass_[name] = r.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto s = ns_per_pass_.find("BM_Scanners");
        const auto n = ns_per_pass_.find("BM_NlohmannParse");
        const auto d = ns_per_pass_.find("BM_SimdjsonDomParse");
        const bool have_scanners = s != ns_per_pass_.end() && s->second > 0;
        std::printf("corpus: %zu objects, %zu bytes\n", corpus().size(), corpus_bytes());
        if (have_scanners && d != ns_per_pass_.end() && d->second > 0)
            std::printf("ratio: scanner read time / simdjson DOM parse time = %.2f (goal <= 2)\n",
                        s->second / d->second);
        else if (!kHaveSimdjson)
            std::printf("ratio to simdjson: unavailable (built without libsimdjson-dev)\n");
        if (have_scanners && n != ns_per_pass_.end())
            std::printf("ratio: nlohmann parse time / scanner read time = %.2f\n", n->second / s->second);
    }

private:
    std::map<std::string, double> ns_per_pass_;
    std::map<std::string, bool> has_median_;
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
