// The programs' folders at the root, enforced by scanning the sources (docs/ARCHITECTURE.md):
// common/ holds the contract the three programs share and stands beneath backend/ and src/;
// backend/ and src/ never include each other, and neither the backend nor the contract stands
// on the platform stand-in. An include is named by its first path part ("ui_kit/look.h",
// <bb/cascades/label.h>) or, for the backend's own headers, by its bare file name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/include_scan.h"

namespace fs = std::filesystem;

namespace {

// What the tree holds, as the rules need it: the folders under src/ and under
// platform/include/, the backend's sub-folders and its header file names.
struct Tree {
    std::set<std::string> srcFolders;
    std::set<std::string> platformFolders;
    std::set<std::string> backendFolders;
    std::set<std::string> backendHeaders;
};

// Whether a file under root folder `from` may include `first` (the first part of an include
// path; for a bare name the name itself, with `bare` set).
bool mayInclude(const Tree &tree, const std::string &from, const std::string &first, bool bare) {
    const bool ofSrc = first == "src" || (!bare && tree.srcFolders.count(first));
    const bool ofPlatform = first == "platform" || (!bare && tree.platformFolders.count(first));
    const bool ofBackend =
        first == "backend" || (!bare && tree.backendFolders.count(first)) || (bare && tree.backendHeaders.count(first));
    if (from == "backend") return !ofSrc && !ofPlatform;
    if (from == "common") return !ofSrc && !ofPlatform && !ofBackend;
    if (from == "src") return !ofBackend;
    return true;
}

struct Include {
    int line;
    std::string first;
    bool bare;
    std::string text;
};

std::vector<Include> includesOf(const std::string &text) {
    std::vector<Include> out;
    for (const SourceInclude &include : source_includes(text))
        out.push_back({include.line, first_path_part(include.path), include.path.find('/') == std::string::npos,
                       include.directive});
    return out;
}

std::vector<std::string> scan(const Tree &tree, const std::string &rel, const std::string &from,
                              const std::string &text) {
    std::vector<std::string> problems;
    for (const Include &inc : includesOf(text))
        if (!mayInclude(tree, from, inc.first, inc.bare))
            problems.push_back(rel + ":" + std::to_string(inc.line) + ": " + from + "/ includes " + inc.text);
    return problems;
}

Tree sampleTree() {
    return {{"ui_kit", "chats", "event_link"},
            {"bb", "bps"},
            {"process", "engine", "json", "topics"},
            {"json_text.h", "engine_state.h"}};
}

TEST(RootFloors, TheRuleTable) {
    const Tree tree = sampleTree();
    const struct {
        const char *from;
        const char *include;
        bool allowed;
    } cases[] = {
        {"backend", "#include \"common/event_catalog.h\"", true},
        {"backend", "#include \"json_text.h\"", true},
        {"backend", "#include <string>", true},
        {"backend", "#include \"ui_kit/look.h\"", false},
        {"backend", "#include \"src/ui_kit/look.h\"", false},
        {"backend", "#include <bb/cascades/label.h>", false},
        {"backend", "#include \"platform/include/bb/x.h\"", false},
        {"common", "#include \"common/utf8.h\"", true},
        {"common", "#include <sys/stat.h>", true},
        {"common", "#include \"event_link/event_fields.h\"", false},
        {"common", "#include \"json_text.h\"", false},
        {"common", "#include \"engine/engine_state.h\"", false},
        {"common", "#include <bps/bps.h>", false},
        {"src", "#include \"common/event_catalog.h\"", true},
        {"src", "#include <bb/cascades/label.h>", true},
        {"src", "#include \"events_file_watch.h\"", true},
        {"src", "#include \"engine_state.h\"", false},
        {"src", "#include \"topics/history.h\"", false},
        {"src", "#include \"backend/json/json_text.h\"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan(tree, "x.cpp", c.from, std::string(c.include) + "\n").empty(), c.allowed)
            << c.from << ": " << c.include;
    const std::vector<std::string> found = scan(tree, "engine/a.cpp", "backend", "// x\n#include \"chats/row.h\"\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "engine/a.cpp:2: backend/ includes #include \"chats/row.h\"");
}

std::set<std::string> foldersIn(const fs::path &dir) {
    std::set<std::string> out;
    for (const auto &entry : fs::directory_iterator(dir))
        if (entry.is_directory()) out.insert(entry.path().filename().string());
    return out;
}

bool isSource(const fs::directory_entry &entry) {
    const std::string ext = entry.path().extension().string();
    return entry.is_regular_file() && (ext == ".cpp" || ext == ".h");
}

TEST(RootFloors, BackendSrcAndTheContractIncludeOnlyWhatStandsBeneathThem) {
    const char *root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path top(root);
    Tree tree;
    tree.srcFolders = foldersIn(top / "src");
    tree.platformFolders = foldersIn(top / "platform" / "include");
    tree.backendFolders = foldersIn(top / "backend");
    for (const auto &entry : fs::recursive_directory_iterator(top / "backend"))
        if (isSource(entry) && entry.path().extension() == ".h")
            tree.backendHeaders.insert(entry.path().filename().string());
    ASSERT_TRUE(tree.srcFolders.count("ui_kit") && tree.platformFolders.count("bb") &&
                tree.backendFolders.count("topics") && tree.backendHeaders.count("engine_state.h"));
    std::vector<std::string> problems;
    size_t files = 0;
    for (const char *from : {"backend", "common", "src"}) {
        for (const auto &entry : fs::recursive_directory_iterator(top / from)) {
            if (!isSource(entry)) continue;
            for (const std::string &p :
                 scan(tree, fs::relative(entry.path(), top).string(), from, read_file(entry.path())))
                problems.push_back(p);
            ++files;
        }
    }
    EXPECT_GT(files, 500u);
    std::string report;
    for (const std::string &p : problems) report += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " includes across the root folders:\n" << report;
}

}  // namespace
