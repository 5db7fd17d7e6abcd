// The backend's includes keep the topics below the list that installs them: the hooks'
// interface includes no topic, only the list (host/install_topics.cpp) knows them all, and
// the engine's state includes each topic's state header, not its functions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The names in the quoted includes of a text, as written ("auth.h", "common/utf8.h").
std::vector<std::string> quoted_includes(const std::string& text) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kInclude)) out.push_back(m[1]);
    }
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

std::string read_file(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
        {backend / "host/engine_state.h", Rule::OnlyTopicStates},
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

}  // namespace
