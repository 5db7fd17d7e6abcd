// The backend's includes keep the topics below the list that installs them: the hooks'
// interface includes no topic, only the list (process/install_topics.cpp) knows them all, and
// the engine's state includes each topic's state header, not its functions. The host's upper
// floor (process/: start-up, the loop and frame, crash handling, the list) stands above every
// other folder, so no topic, nor anything beneath the topics, includes one of its headers.
// Each topic includes only the topics its row of the floors table names, and no file pair of
// the backend (a folder's .cpp and .h of one name, linked by their quoted includes) reaches
// itself again through the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/include_scan.h"

namespace fs = std::filesystem;

namespace {

// The names in the quoted includes of a text, as written ("auth.h", "common/utf8.h").
std::vector<std::string> quoted_includes(const std::string& text) {
    std::vector<std::string> out;
    for (const SourceInclude& include : source_includes(text))
        if (include.quoted) out.push_back(include.path);
    return out;
}

bool is_state_header(const std::string& name) {
    const std::string suffix = "_state.h";
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Which of a file's includes break its rule; `topics` holds the file names of backend/topics.
enum class Rule { NoTopic, NotTheList, OnlyTopicStates };
std::vector<std::string> breaches(Rule rule, const std::vector<std::string>& includes,
                                  const std::set<std::string>& topics) {
    std::vector<std::string> out;
    for (const std::string& name : includes) {
        const bool topic = topics.count(name) > 0;
        bool bad = false;
        switch (rule) {
            case Rule::NoTopic:
                bad = topic || name == "install_topics.h";
                break;
            case Rule::NotTheList:
                bad = name == "install_topics.h";
                break;
            case Rule::OnlyTopicStates:
                bad = topic && !is_state_header(name) && name != "records.h";
                break;
        }
        if (bad) out.push_back(name);
    }
    return out;
}

// File pairs ("process/startup", "topics/chat_list") and the pairs each one's includes name.
using PairGraph = std::map<std::string, std::set<std::string>>;

// The circles of a graph: each group of two or more pairs that reach one another, its
// names sorted (Tarjan's strongly connected components).
std::vector<std::vector<std::string>> circles(const PairGraph& graph) {
    std::map<std::string, int> index, low;
    std::vector<std::string> stack;
    std::set<std::string> on_stack;
    std::vector<std::vector<std::string>> out;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& v) {
        index[v] = low[v] = next++;
        stack.push_back(v);
        on_stack.insert(v);
        auto edges = graph.find(v);
        if (edges != graph.end()) {
            for (const std::string& w : edges->second) {
                if (!index.count(w)) {
                    visit(w);
                    low[v] = std::min(low[v], low[w]);
                } else if (on_stack.count(w)) {
                    low[v] = std::min(low[v], index[w]);
                }
            }
        }
        if (low[v] != index[v]) return;
        std::vector<std::string> group;
        std::string w;
        do {
            w = stack.back();
            stack.pop_back();
            on_stack.erase(w);
            group.push_back(w);
        } while (w != v);
        if (group.size() < 2) return;
        std::sort(group.begin(), group.end());
        out.push_back(group);
    };
    for (const auto& entry : graph)
        if (!index.count(entry.first)) visit(entry.first);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(IncludeLayers, CirclesOfSampleGraphs) {
    const struct {
        PairGraph graph;
        std::vector<std::vector<std::string>> circles;
    } cases[] = {
        {{}, {}},
        {{{"a", {"b"}}, {"b", {"c"}}}, {}},
        {{{"a", {"b", "c"}}, {"b", {"d"}}, {"c", {"d"}}}, {}},  // a diamond meets, it does not close
        {{{"a", {"a"}}}, {}},                                   // a pair's own files are one node
        {{{"a", {"b"}}, {"b", {"a"}}}, {{"a", "b"}}},
        {{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a", "d"}}, {"d", {}}}, {{"a", "b", "c"}}},
        {{{"x", {"b"}}, {"b", {"c"}}, {"c", {"d"}}, {"d", {"b"}}}, {{"b", "c", "d"}}},
        {{{"a", {"b"}}, {"b", {"a"}}, {"c", {"d"}}, {"d", {"c"}}}, {{"a", "b"}, {"c", "d"}}},
        // Two small circles joined by a pair each reaches form one.
        {{{"a", {"b"}}, {"b", {"a", "c"}}, {"c", {"d"}}, {"d", {"c", "a"}}}, {{"a", "b", "c", "d"}}},
    };
    for (const auto& c : cases) {
        std::string edges;
        for (const auto& [from, to] : c.graph)
            for (const std::string& t : to) edges += " " + from + "->" + t;
        EXPECT_EQ(circles(c.graph), c.circles) << edges;
    }
}

// The backend's file pairs and their quoted includes. Headers are included by name
// alone (each folder is on the include path), so a name is looked up in every folder.
PairGraph backend_pairs(const fs::path& backend) {
    std::map<std::string, std::string> header_pair;
    std::map<std::string, std::vector<fs::path>> files;
    for (const char* folder : {"process", "engine", "json", "protocol", "topics"}) {
        for (const auto& entry : fs::directory_iterator(backend / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            const std::string pair = std::string(folder) + "/" + entry.path().stem().string();
            files[pair].push_back(entry.path());
            if (ext == ".h") {
                const bool fresh = header_pair.emplace(entry.path().filename().string(), pair).second;
                EXPECT_TRUE(fresh) << entry.path().filename() << " is in two folders";
            }
        }
    }
    PairGraph graph;
    for (const auto& [pair, paths] : files) {
        std::set<std::string>& edges = graph[pair];
        for (const fs::path& path : paths) {
            for (const std::string& name : quoted_includes(read_file(path))) {
                auto target = header_pair.find(name);
                if (target != header_pair.end() && target->second != pair) edges.insert(target->second);
            }
        }
    }
    return graph;
}

TEST(IncludeLayers, TheBackendsFilePairsDrawNoCircle) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const PairGraph graph = backend_pairs(fs::path(root) / "backend");
    EXPECT_GT(graph.size(), 60u);
    // The reading sees the links it must see.
    ASSERT_TRUE(graph.count("engine/engine_state") && graph.count("process/install_topics"));
    EXPECT_TRUE(graph.at("engine/engine_state").count("topics/chat_list_state"));
    EXPECT_TRUE(graph.at("process/install_topics").count("topics/chat_list"));
    for (const std::vector<std::string>& circle : circles(graph)) {
        std::string names;
        for (const std::string& name : circle) names += " " + name;
        ADD_FAILURE() << "these file pairs include one another round in a circle:" << names;
    }
}

// Which topics each topic may include (the state headers, "<topic>_state.h", lie
// beneath every topic and are not listed). A topic calls only what lies on its floors; a
// new topic gets a row, and a new link between topics is a new entry here, in the same
// change as the include. docs/ARCHITECTURE.md shows the table as floors.
const std::map<std::string, std::set<std::string>> kTopicFloors = {
    {"records", {}},
    {"mp4_probe", {}},
    {"user_cache", {"records"}},
    {"chat_notify_cache", {}},
    {"message_events", {"records"}},
    {"files", {}},
    {"chat_actions", {}},
    {"sending", {"mp4_probe"}},
    {"service_texts", {"records", "user_cache"}},
    {"user_hooks", {"service_texts", "user_cache"}},
    {"auth", {"service_texts", "user_cache"}},
    {"calls", {"chat_notify_cache", "user_cache"}},
    {"message_reader", {"records", "service_texts"}},
    {"proxies", {}},
    {"hub_decisions", {"chat_notify_cache", "message_reader", "records"}},
    {"history", {"message_events", "message_reader", "user_cache"}},
    {"message_actions", {"history"}},
    {"threads_pins", {"history", "message_events", "message_reader"}},
    {"chat_list", {"chat_notify_cache", "hub_decisions", "message_reader", "records"}},
    {"chat_updates", {"chat_list", "chat_notify_cache", "message_reader", "records"}},
    {"chat_info", {"chat_list", "chat_notify_cache", "service_texts", "user_cache"}},
    {"search", {"chat_list", "message_events", "message_reader", "service_texts"}},
    {"message_updates",
     {"chat_list", "hub_decisions", "message_events", "message_reader", "service_texts", "threads_pins", "user_cache"}},
};

// The topic a file of backend/topics belongs to ("chat_list" for chat_list.h and
// chat_list.cpp), or "" for a state header.
std::string topic_of(const std::string& file_name) {
    const std::string stem = fs::path(file_name).stem().string();
    return is_state_header(file_name) ? std::string() : stem;
}

// The topics a topic's includes name outside its row (`topics`: the file names of
// backend/topics).
std::vector<std::string> floor_breaches(const std::string& topic, const std::vector<std::string>& includes,
                                        const std::set<std::string>& topics,
                                        const std::map<std::string, std::set<std::string>>& floors) {
    std::vector<std::string> out;
    const auto row = floors.find(topic);
    for (const std::string& name : includes) {
        if (!topics.count(name)) continue;
        const std::string other = topic_of(name);
        if (other.empty() || other == topic) continue;
        if (row == floors.end() || !row->second.count(other)) out.push_back(other);
    }
    return out;
}

TEST(IncludeLayers, TheFloorsRuleOnSampleIncludes) {
    const std::set<std::string> topics = {"auth.h",       "auth.cpp",    "auth_state.h",
                                          "user_cache.h", "chat_list.h", "chat_list_state.h"};
    const std::map<std::string, std::set<std::string>> floors = {{"auth", {"user_cache"}}, {"user_cache", {}}};
    const struct {
        const char* topic;
        const char* text;
        std::vector<std::string> breaches;
    } cases[] = {
        {"auth", "#include \"auth.h\"\n#include \"user_cache.h\"\n#include \"engine_state.h\"\n", {}},
        {"auth", "#include \"chat_list_state.h\"\n#include \"auth_state.h\"\n", {}},
        {"auth", "#include \"chat_list.h\"\n", {"chat_list"}},
        {"user_cache", "#include \"auth.h\"\n", {"auth"}},
        {"calls", "#include \"user_cache.h\"\n", {"user_cache"}},  // a topic without a row may include none
    };
    for (const auto& c : cases)
        EXPECT_EQ(floor_breaches(c.topic, quoted_includes(c.text), topics, floors), c.breaches) << c.text;
}

TEST(IncludeLayers, EachTopicIncludesOnlyTheTopicsItsFloorsAllow) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path dir = fs::path(root) / "backend" / "topics";
    std::set<std::string> topics;
    std::set<std::string> topic_names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        topics.insert(name);
        if (!topic_of(name).empty()) topic_names.insert(topic_of(name));
    }
    ASSERT_TRUE(topic_names.count("chat_list") && topic_names.count("message_updates"));
    for (const std::string& topic : topic_names) EXPECT_TRUE(kTopicFloors.count(topic)) << topic << " has no row";
    PairGraph table;
    for (const auto& [topic, allowed] : kTopicFloors) {
        EXPECT_TRUE(topic_names.count(topic)) << "the table names " << topic << ", which is not a topic";
        table[topic] = allowed;
    }
    EXPECT_TRUE(circles(table).empty()) << "the floors table itself goes round in a circle";
    for (const std::string& name : topics) {
        const std::string topic = topic_of(name);
        if (topic.empty()) continue;
        for (const std::string& other :
             floor_breaches(topic, quoted_includes(read_file(dir / name)), topics, kTopicFloors))
            ADD_FAILURE() << name << " includes the topic " << other
                          << ", which its row of the floors table does not name";
    }
}

TEST(IncludeLayers, TheRulesOnSampleIncludes) {
    const std::set<std::string> topics = {"auth.h", "auth_state.h", "records.h", "chat_list.h"};
    const struct {
        Rule rule;
        const char* text;
        std::vector<std::string> breaches;
    } cases[] = {
        {Rule::NoTopic, "#include \"common/command_catalog.h\"\n#include <array>\n", {}},
        {Rule::NoTopic, "#include \"auth.h\"\n", {"auth.h"}},
        {Rule::NoTopic, "  #  include \"auth_state.h\"\n", {"auth_state.h"}},
        {Rule::NoTopic, "#include \"install_topics.h\"\n", {"install_topics.h"}},
        {Rule::NoTopic, "// #include \"auth.h\"\n#include <auth.h>\n", {}},
        {Rule::NotTheList, "#include \"auth.h\"\n#include \"install_topics.h\"\n", {"install_topics.h"}},
        {Rule::OnlyTopicStates, "#include \"auth_state.h\"\n#include \"records.h\"\n#include \"startup.h\"\n", {}},
        {Rule::OnlyTopicStates, "#include \"auth_state.h\"\n#include \"chat_list.h\"\n", {"chat_list.h"}},
    };
    for (const auto& c : cases) EXPECT_EQ(breaches(c.rule, quoted_includes(c.text), topics), c.breaches) << c.text;
}

TEST(IncludeLayers, TheBackendKeepsTheTopicsBelowTheirList) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path backend = fs::path(root) / "backend";
    std::set<std::string> topics;
    std::vector<fs::path> topic_files;
    for (const auto& entry : fs::directory_iterator(backend / "topics")) {
        topics.insert(entry.path().filename().string());
        topic_files.push_back(entry.path());
    }
    ASSERT_TRUE(topics.count("auth.h") && topics.count("auth_state.h") && topics.count("chat_list.cpp"));

    struct Checked {
        fs::path file;
        Rule rule;
    };
    std::vector<Checked> checked = {
        {backend / "protocol/topic_hooks.h", Rule::NoTopic},
        {backend / "protocol/topic_hooks.cpp", Rule::NoTopic},
        {backend / "engine/engine_state.h", Rule::OnlyTopicStates},
    };
    for (const fs::path& file : topic_files) {
        checked.push_back({file, Rule::NotTheList});
        if (is_state_header(file.filename().string())) checked.push_back({file, Rule::OnlyTopicStates});
    }
    for (const Checked& c : checked) {
        ASSERT_TRUE(fs::exists(c.file)) << c.file;
        const std::vector<std::string> found = breaches(c.rule, quoted_includes(read_file(c.file)), topics);
        std::string names;
        for (const std::string& name : found) names += " " + name;
        EXPECT_TRUE(found.empty()) << fs::relative(c.file, backend).string() << " includes" << names;
    }
}

// The includes of a file beneath the process floor that name one of its headers (`upper`:
// the header names of backend/process).
std::vector<std::string> upper_floor_breaches(const std::vector<std::string>& includes,
                                              const std::set<std::string>& upper) {
    std::vector<std::string> out;
    for (const std::string& name : includes)
        if (upper.count(name)) out.push_back(name);
    return out;
}

TEST(IncludeLayers, TheUpperFloorRuleOnSampleIncludes) {
    const std::set<std::string> upper = {"command_frame.h",  "command_loop.h", "crash_handlers.h",
                                         "install_topics.h", "stdin_reader.h", "startup.h"};
    const struct {
        const char* text;
        std::vector<std::string> breaches;
    } cases[] = {
        // What a topic stands on: the state, the output, the hooks, the shared contract.
        {"#include \"engine_state.h\"\n#include \"output_channels.h\"\n#include \"mono_clock.h\"\n", {}},
        {"#include \"topic_hooks.h\"\n#include \"common/utf8.h\"\n#include <string>\n", {}},
        // The loop, its reader and the crash handlers are the process's.
        {"#include \"command_loop.h\"\n", {"command_loop.h"}},
        {"#include \"auth.h\"\n#include \"stdin_reader.h\"\n#include \"crash_handlers.h\"\n",
         {"stdin_reader.h", "crash_handlers.h"}},
        {"#include \"command_frame.h\"\n#include \"engine_state.h\"\n", {"command_frame.h"}},
        {"  #  include \"startup.h\"\n", {"startup.h"}},
        // Only a quoted directive at a line's start counts.
        {"// #include \"command_loop.h\"\n#include <startup.h>\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(upper_floor_breaches(quoted_includes(c.text), upper), c.breaches) << c.text;
}

TEST(IncludeLayers, NothingBeneathTheProcessIncludesIt) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path backend = fs::path(root) / "backend";
    std::set<std::string> upper;
    for (const auto& entry : fs::directory_iterator(backend / "process"))
        if (entry.path().extension() == ".h") upper.insert(entry.path().filename().string());
    // The reading sees the floor's headers.
    ASSERT_TRUE(upper.count("command_loop.h") && upper.count("stdin_reader.h") && upper.count("crash_handlers.h") &&
                upper.count("command_frame.h") && upper.count("install_topics.h"));
    std::size_t files = 0;
    for (const char* folder : {"engine", "json", "protocol", "topics"}) {
        for (const auto& entry : fs::directory_iterator(backend / folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h") continue;
            ++files;
            std::string names;
            for (const std::string& name : upper_floor_breaches(quoted_includes(read_file(entry.path())), upper))
                names += " " + name;
            EXPECT_TRUE(names.empty()) << fs::relative(entry.path(), backend).string()
                                       << " reaches the process floor above it:" << names;
        }
    }
    EXPECT_GT(files, 80u);
}

}  // namespace
