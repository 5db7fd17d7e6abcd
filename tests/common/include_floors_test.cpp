// The floors of the interface, enforced by scanning the sources (docs/ARCHITECTURE.md):
// app/ on top, the parts (one folder each) in the middle, ui_kit/ under them, and event_link/,
// common/ and the platform at the bottom. A part includes only the floors below it, its own
// folder and a part it owns by design; a floor includes nothing above it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/include_scan.h"

namespace fs = std::filesystem;

namespace {

// Folders under src/ that are floors, top-down after app/; each may include the ones below it.
const std::vector<std::string> &floorsTopDown() {
    static const std::vector<std::string> floors = {"ui_kit", "event_link", "common"};
    return floors;
}

// Parts that own another part by design (the conversation its rows and its voice and video
// messages, the voice part its engine, the files part its viewers).
const std::map<std::string, std::set<std::string>> &ownedParts() {
    static const std::map<std::string, std::set<std::string>> owned = {
        {"conversation", {"messages", "voice_video"}},
        {"voice_video", {"media"}},
        {"files", {"viewers"}},
        // The service is a program of its own beside the interface: the events file's watch.
        {"service_main", {"events_watch"}},
    };
    return owned;
}

bool isFloor(const std::string &folder) {
    for (const std::string &f : floorsTopDown())
        if (f == folder) return true;
    return false;
}

// Whether a file in folder `from` (the first folder under src/) may include a header of
// folder `to`.
bool mayInclude(const std::string &from, const std::string &to) {
    if (from == to || from == "app") return true;
    // The events-file watch is the programs' own, below both of them.
    if (to == "events_watch") return from == "app" || from == "service_main";
    if (isFloor(to)) {
        if (!isFloor(from)) return true;
        // A floor includes only the floors below it.
        const auto &floors = floorsTopDown();
        size_t a = 0, b = 0;
        for (size_t i = 0; i < floors.size(); ++i) {
            if (floors[i] == from) a = i;
            if (floors[i] == to) b = i;
        }
        return b > a;
    }
    if (isFloor(from) || to == "app") return false;
    const auto owned = ownedParts().find(from);
    return owned != ownedParts().end() && owned->second.count(to) > 0;
}

// The folders a source file's quoted includes name under src/, with the line of each.
struct Include {
    int line;
    std::string folder;
    std::string text;
};
std::vector<Include> quotedIncludes(const std::string &text, const std::set<std::string> &srcFolders) {
    std::vector<Include> out;
    for (const SourceInclude &include : source_includes(text)) {
        if (!include.quoted || include.path.find('/') == std::string::npos) continue;
        const std::string folder = first_path_part(include.path);
        if (srcFolders.count(folder)) out.push_back({include.line, folder, include.directive});
    }
    return out;
}

// The problems of one file of folder `from`.
std::vector<std::string> scan(const std::string &rel, const std::string &from, const std::string &text,
                              const std::set<std::string> &srcFolders) {
    std::vector<std::string> problems;
    for (const Include &inc : quotedIncludes(text, srcFolders))
        if (!mayInclude(from, inc.folder))
            problems.push_back(rel + ":" + std::to_string(inc.line) + ": " + from + " includes " + inc.folder + " (" +
                               inc.text + ")");
    return problems;
}

TEST(IncludeFloors, TheRuleTable) {
    const struct {
        const char *from;
        const char *to;
        bool allowed;
    } cases[] = {
        {"chat_info", "ui_kit", true},
        {"chat_info", "common", true},
        {"chat_info", "event_link", true},
        {"chat_info", "chat_info", true},
        {"chat_info", "conversation", false},
        {"chat_info", "chats", false},
        {"chat_info", "app", false},
        {"conversation", "messages", true},
        {"conversation", "voice_video", true},
        {"conversation", "chats", false},
        {"conversation", "calls", false},
        {"voice_video", "media", true},
        {"voice_video", "conversation", false},
        {"messages", "conversation", false},
        {"files", "viewers", true},
        {"files", "conversation", false},
        {"viewers", "files", false},
        {"ui_kit", "chats", false},
        {"ui_kit", "app", false},
        {"ui_kit", "common", true},
        {"ui_kit", "event_link", true},
        {"event_link", "ui_kit", false},
        {"event_link", "common", true},
        {"common", "event_link", false},
        {"common", "ui_kit", false},
        {"app", "chats", true},
        {"app", "events_watch", true},
        {"service_main", "events_watch", true},
        {"service_main", "ui_kit", true},
        {"chats", "events_watch", false},
        {"service_main", "app", false},
    };
    for (const auto &c : cases) EXPECT_EQ(mayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeFloors, TheScannerFindsOnlyQuotedIncludesOfSourceFolders) {
    const std::set<std::string> folders = {"chats", "conversation", "ui_kit", "common", "messages"};
    const struct {
        const char *text;
        size_t problems;
    } cases[] = {
        {"#include \"ui_kit/look.h\"\n#include \"chat_info/x.h\"\n", 0},
        {"#include \"conversation/conversation_controller.h\"\n", 1},
        {"  #  include \"chats/chat_list_model.h\"  // a comment\n", 1},
        {"#include <chats/chat_list_model.h>\n", 0},       // not the tree's own include form
        {"// #include \"chats/chat_list_model.h\"\n", 0},  // a comment
        {"#include \"look.h\"\n#include \"unknown/x.h\"\n", 0},
        {"#include \"messages/a.h\"\n#include \"chats/b.h\"\n#include \"ui_kit/c.h\"\n", 2},
    };
    for (const auto &c : cases) EXPECT_EQ(scan("x.cpp", "chat_info", c.text, folders).size(), c.problems) << c.text;
    const std::vector<std::string> found = scan("chat_info/x.cpp", "chat_info", "\n#include \"chats/y.h\"\n", folders);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], "chat_info/x.cpp:2: chat_info includes chats (#include \"chats/y.h\")");
}

TEST(IncludeFloors, NoPartIncludesAnotherPartOrTheApp) {
    const char *root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path src = fs::path(root) / "src";
    std::set<std::string> folders;
    for (const auto &entry : fs::directory_iterator(src))
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    ASSERT_TRUE(folders.count("app") && folders.count("ui_kit") && folders.count("conversation"));
    std::vector<std::string> problems;
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const fs::path rel = fs::relative(entry.path(), src);
        const std::string from = rel.begin()->string();
        for (const std::string &p : scan(rel.string(), from, read_file(entry.path()), folders)) problems.push_back(p);
        ++files;
    }
    EXPECT_GT(files, 300u);
    std::string report;
    for (const std::string &p : problems) report += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " includes across the floors:\n" << report;
}

}  // namespace
