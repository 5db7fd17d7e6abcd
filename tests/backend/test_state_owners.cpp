// Each part of EngineState is written by its owner only: a topic's state (the type its
// "<topic>_state.h" declares) by that topic's files, the host's parts (output, input,
// settings, binding) by the host's two floors (backend/process and backend/engine). Other
// files read it, or ask the owner through one of its functions (the chat list's
// set_membership, the history's next_history_gen, ...).
// The scan reads the backend's sources and counts as a write of `st.<member>`: an
// assignment (=, +=, ...), ++ or --, a changing call (insert, erase, push_back, ...), a
// subscript (a map's operator[] inserts), a non-const reference bound to it and its
// address taken. Handing the part to a function is not counted: the owners' functions
// take it that way. The compiler holds the rule first (a topic's view of the state,
// backend/engine/topic_state.h, tests/backend/build_fails/); this scan is the second check,
// and the last test here checks that only an owner's file completes its part's write key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"

namespace fs = std::filesystem;

namespace {

bool is_ident(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments and the insides of string and character literals blanked
// (line feeds kept, so line numbers stay).
std::string code_only(const std::string& t) {
    std::string out = t;
    std::size_t i = 0;
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n') out[k] = ' ';
    };
    while (i < t.size()) {
        if (t.compare(i, 2, "//") == 0) {
            const std::size_t end = t.find('\n', i);
            blank(i, end == std::string::npos ? t.size() : end);
            i = end == std::string::npos ? t.size() : end;
        } else if (t.compare(i, 2, "/*") == 0) {
            const std::size_t end = t.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? t.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (t[i] == 'R' && i + 1 < t.size() && t[i + 1] == '"' && (i == 0 || !is_ident(t[i - 1]))) {
            const std::size_t open = t.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + t.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = t.find(close, open);
            const std::size_t stop = end == std::string::npos ? t.size() : end + close.size();
            blank(i + 2, stop - 1);
            i = stop;
        } else if (t[i] == '"' || t[i] == '\'') {
            const char quote = t[i];
            std::size_t k = i + 1;
            while (k < t.size() && t[k] != quote && t[k] != '\n') k += t[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Index after the group that opens at `i` ("(", "[" or "{"), or npos when it does not close.
std::size_t after_group(const std::string& t, std::size_t i) {
    int depth = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth == 0) return i + 1;
    }
    return std::string::npos;
}

std::size_t skip_blanks(const std::string& t, std::size_t i) {
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

const std::set<std::string> kChangingCalls = {
    "insert",    "emplace",  "emplace_hint", "try_emplace", "insert_or_assign", "erase",   "clear",
    "push_back", "pop_back", "emplace_back", "push_front",  "pop_front",        "assign",  "resize",
    "swap",      "reset",    "merge",        "extract",     "append",           "replace", "emplace_front"};

bool assignment_at(const std::string& t, std::size_t i) {
    static const char* kOps[] = {"<<=", ">>=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "++", "--"};
    for (const char* op : kOps)
        if (t.compare(i, std::char_traits<char>::length(op), op) == 0) return true;
    return i < t.size() && t[i] == '=' && (i + 1 >= t.size() || t[i + 1] != '=');
}

// The statement text before `at` (from the last ';', '{' or '}').
std::string statement_before(const std::string& t, std::size_t at) {
    const std::size_t start = t.find_last_of(";{}", at == 0 ? 0 : at - 1);
    return t.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
}

struct StateWrite {
    std::string member;
    std::size_t line = 0;
};

// Every write of `st.<member>` in a source text.
std::vector<StateWrite> state_writes(const std::string& text) {
    const std::string t = code_only(text);
    std::vector<StateWrite> out;
    for (std::size_t pos = t.find("st."); pos != std::string::npos; pos = t.find("st.", pos + 1)) {
        if (pos > 0 && (is_ident(t[pos - 1]) || t[pos - 1] == '.' || t[pos - 1] == '>')) continue;
        std::size_t i = pos + 3;
        while (i < t.size() && is_ident(t[i])) ++i;
        const std::string member = t.substr(pos + 3, i - pos - 3);
        if (member.empty()) continue;
        bool write = false;
        // Before it: ++/--, a reference bound to it, its address.
        std::size_t b = pos;
        while (b > 0 && std::isspace(static_cast<unsigned char>(t[b - 1]))) --b;
        if (b >= 2 && (t.compare(b - 2, 2, "++") == 0 || t.compare(b - 2, 2, "--") == 0)) write = true;
        if (b >= 1 && t[b - 1] == '&' && (b < 2 || t[b - 2] != '&')) {
            std::size_t c = b - 1;
            while (c > 0 && std::isspace(static_cast<unsigned char>(t[c - 1]))) --c;
            const bool unary = c == 0 || !(is_ident(t[c - 1]) || t[c - 1] == ')' || t[c - 1] == ']');
            if (unary && statement_before(t, pos).find("const") == std::string::npos) write = true;
        }
        if (b >= 2 && t[b - 1] == '=' && std::string("=!<>+-*/%&|^").find(t[b - 2]) == std::string::npos) {
            const std::string decl = statement_before(t, b - 1);
            if (decl.find('&') != std::string::npos && decl.find("const") == std::string::npos) write = true;
        }
        // The chain after it: members, subscripts, calls; then an assignment.
        std::string last_name = member;
        while (i < t.size()) {
            if (t[i] == '.' || t.compare(i, 2, "->") == 0) {
                i += t[i] == '.' ? 1 : 2;
                const std::size_t start = i;
                while (i < t.size() && is_ident(t[i])) ++i;
                last_name = t.substr(start, i - start);
            } else if (t[i] == '[' || t[i] == '(') {
                if (t[i] == '[') write = true;
                if (t[i] == '(' && kChangingCalls.count(last_name)) write = true;
                i = after_group(t, i);
                if (i == std::string::npos) break;
                last_name.clear();
            } else {
                break;
            }
        }
        if (i != std::string::npos && assignment_at(t, skip_blanks(t, i))) write = true;
        if (write) out.push_back({member, static_cast<std::size_t>(std::count(t.begin(), t.begin() + pos, '\n')) + 1});
    }
    return out;
}

// Who owns a file's writes: "host" for the host's two floors (backend/process and
// backend/engine), the topic for backend/topics ("chat_list" for chat_list.cpp,
// chat_list.h and chat_list_state.h), else the folder.
std::string file_owner(const std::string& rel) {
    const fs::path p(rel);
    const std::string folder = p.begin()->string();
    if (folder == "process" || folder == "engine") return "host";
    if (folder != "topics") return folder;
    std::string stem = p.stem().string();
    const std::string suffix = "_state";
    if (stem.size() > suffix.size() && stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        stem.resize(stem.size() - suffix.size());
    return stem;
}

// The topic of each type a state header of backend/topics declares ("ChatListState" ->
// "chat_list", from chat_list_state.h): a part of the engine state of such a type is that
// topic's, any other part the host's.
std::map<std::string, std::string> state_type_topics(const fs::path& topics) {
    static const std::regex kStruct(R"re(\bstruct\s+([A-Za-z_]\w*)\s*\{)re");
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(topics)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= 8 || name.compare(name.size() - 8, 8, "_state.h") != 0) continue;
        const std::string text = code_only(read_file(entry.path()));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kStruct); it != std::sregex_iterator(); ++it)
            out[(*it)[1]] = file_owner("topics/" + name);
    }
    return out;
}

// EngineState's members and their types, read from engine_state.h.
std::map<std::string, std::string> engine_state_members(const std::string& header) {
    std::map<std::string, std::string> out;
    const std::string t = code_only(header);
    const std::size_t open = t.find("struct EngineState {");
    if (open == std::string::npos) return out;
    const std::size_t close = t.find("};", open);
    static const std::regex kMember(R"re(^\s*([A-Za-z_]\w*)\s+([A-Za-z_]\w*)\s*;)re");
    std::istringstream in(t.substr(open, close - open));
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, kMember)) out[m[2]] = m[1];
    }
    return out;
}

// The owner of each member: the topic whose state header declares its type, else the host.
std::map<std::string, std::string> member_owners(const std::map<std::string, std::string>& members,
                                                 const std::map<std::string, std::string>& type_topics) {
    std::map<std::string, std::string> out;
    for (const auto& [member, type] : members) {
        auto it = type_topics.find(type);
        out[member] = it == type_topics.end() ? "host" : it->second;
    }
    return out;
}

// The writes of one file to parts it does not own, as "<rel>:<line> st.<member> (<owner>)".
std::vector<std::string> foreign_writes(const std::string& rel, const std::string& text,
                                        const std::map<std::string, std::string>& owners) {
    std::vector<std::string> out;
    const std::string me = file_owner(rel);
    for (const StateWrite& w : state_writes(text)) {
        auto owner = owners.find(w.member);
        if (owner == owners.end() || owner->second == me) continue;
        out.push_back(rel + ":" + std::to_string(w.line) + " st." + w.member + " (" + owner->second + ")");
    }
    return out;
}

TEST(StateOwners, TheScanFindsWritesAndOnlyWrites) {
    const std::map<std::string, std::string> owners = {
        {"chats", "chat_list"}, {"notify", "chat_notify_cache"}, {"history", "history"}, {"hub", "hub_decisions"},
        {"input", "host"},
    };
    const struct {
        const char* rel;
        const char* text;
        std::size_t foreign;
    } cases[] = {
        // The owner writes as it likes.
        {"topics/chat_list.cpp", "st.chats.is_member[id] = true;", 0},
        {"topics/chat_list_state.h", "st.chats.shown.insert(id); ++st.chats.remaining;", 0},
        {"process/command_frame.cpp", "st.input.keep_running = false;", 0},
        // Others' assignments, increments and changing calls.
        {"topics/chat_info.cpp", "if (chat_id != 0) st.chats.is_member[chat_id] = member;", 1},
        {"topics/chat_actions.cpp", "st.chats.is_member.find(id)->second = false;", 1},
        {"topics/threads_pins.cpp", "st.history.gen += 1;", 1},
        {"topics/threads_pins.cpp", "++st.history.pinned_list_gen; st.history.gen--;", 2},
        {"topics/chat_updates.cpp", "st.chats.shown.insert(id);\nst.chats.live_requested.erase(id);", 2},
        {"topics/hub_decisions.cpp", "st.notify.scope_settings[static_cast<std::size_t>(slot)].known = true;", 1},
        {"topics/hub_decisions.cpp", "ChatNotifySettingsCache& entry = st.notify.chat_settings.at(id);", 1},
        {"topics/calls.cpp", "auto* cache = &st.notify;", 1},
        {"topics/auth.cpp", "st.input.keep_running = false;", 1},
        {"process/startup.cpp", "st.hub.ui_marker_path = path;", 1},
        // Reads, comparisons, comments, texts and hand-overs are no writes.
        {"topics/hub_decisions.cpp",
         "auto it = st.chats.is_member.find(chat_id); bool k = st.chats.is_member.count(id);", 0},
        {"topics/sending.cpp", "if (id == st.history.open_chat_id && st.history.gen >= 1) return st.history.gen + 1;",
         0},
        {"topics/threads_pins.cpp", "const HistoryState& h = st.history; std::int64_t g = st.history.gen;", 0},
        {"topics/chat_info.cpp", "// st.chats.is_member[id] = member;\ndbg(\"st.chats.is_member[1] = 0\");", 0},
        {"topics/user_cache.cpp", "update_pending_service_messages(st.texts, st.users);", 0},
        {"topics/x.cpp", "cap.st.chats.is_member[1] = false; first.st.history.gen = 2;", 0},
        {"topics/hub_decisions.cpp", "known_not_member(st.chats, chat_id) && a & st.history.gen;", 0},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> found = foreign_writes(c.rel, c.text, owners);
        std::string list;
        for (const std::string& f : found) list += "\n  " + f;
        EXPECT_EQ(found.size(), c.foreign) << c.rel << ": " << c.text << list;
    }
}

TEST(StateOwners, OwnersComeFromTheStateHeaders) {
    const std::string header =
        "struct EngineState {\n    HostBinding host;  // ZUVov client\n    ChatListState chats;\n"
        "    HistoryState history;  // pages\n};\nvoid td_send_request(EngineState& st, const std::string& r);\n";
    const auto members = engine_state_members(header);
    ASSERT_EQ(members.size(), 3u);
    const auto owners = member_owners(members, {{"ChatListState", "chat_list"}, {"HistoryState", "history"}});
    EXPECT_EQ(owners.at("host"), "host");
    EXPECT_EQ(owners.at("chats"), "chat_list");
    EXPECT_EQ(owners.at("history"), "history");
    EXPECT_EQ(file_owner("topics/chat_list_state.h"), "chat_list");
    EXPECT_EQ(file_owner("topics/threads_pins.cpp"), "threads_pins");
    EXPECT_EQ(file_owner("process/startup.cpp"), "host");
    EXPECT_EQ(file_owner("engine/output_channels.cpp"), "host");
    EXPECT_EQ(file_owner("protocol/dispatch.cpp"), "protocol");
}

TEST(StateOwners, EveryPartOfTheEngineStateIsWrittenByItsOwnerOnly) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path backend = fs::path(root) / "backend";
    const std::map<std::string, std::string> type_topics = state_type_topics(backend / "topics");
    const auto members = engine_state_members(read_file(backend / "engine/engine_state.h"));
    const auto owners = member_owners(members, type_topics);
    // The reading is checked on parts whose owners are known.
    ASSERT_EQ(owners.count("chats") + owners.count("notify") + owners.count("input"), 3u);
    EXPECT_EQ(owners.at("chats"), "chat_list");
    EXPECT_EQ(owners.at("notify"), "chat_notify_cache");
    EXPECT_EQ(owners.at("history"), "history");
    EXPECT_EQ(owners.at("input"), "host");

    std::size_t writes = 0;
    std::vector<std::string> foreign;
    for (const auto& entry : fs::recursive_directory_iterator(backend)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(entry.path(), backend).generic_string();
        const std::string text = read_file(entry.path());
        writes += state_writes(text).size();
        const auto found = foreign_writes(rel, text, owners);
        foreign.insert(foreign.end(), found.begin(), found.end());
    }
    EXPECT_GT(writes, 100u);  // the owners' own writes were seen: the scan reads the tree
    for (const std::string& f : foreign) ADD_FAILURE() << f << " is written outside its owner";
}

// The key that opens a part for writing (topic_state.h) is completed in the owner's file
// only: a topic that completed another's key could open that topic's part.
TEST(StateOwners, OnlyTheOwnerCompletesItsPartsWriteKey) {
    const char* root = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_TRUE(root) << "CORVID_SOURCE_DIR is not set";
    const fs::path backend = fs::path(root) / "backend";
    static const std::regex kKey(R"re(\bstruct\s+WriteKey\s*<\s*([A-Za-z_]\w*)\s*>\s*\{)re");
    const std::map<std::string, std::string> type_topics = state_type_topics(backend / "topics");
    std::map<std::string, std::string> keys;  // the part's type, the file that completes its key
    for (const auto& entry : fs::recursive_directory_iterator(backend)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(entry.path(), backend).generic_string();
        const std::string text = code_only(read_file(entry.path()));
        for (auto it = std::sregex_iterator(text.begin(), text.end(), kKey); it != std::sregex_iterator(); ++it) {
            const std::string type = (*it)[1];
            auto topic = type_topics.find(type);
            const std::string owner = topic == type_topics.end() ? "host" : topic->second;
            EXPECT_EQ(file_owner(rel), owner) << rel << " completes the write key of " << type;
            EXPECT_TRUE(keys.emplace(type, rel).second) << type << "'s key is completed twice: " << rel;
        }
    }
    // The parts other topics ask to change have their keys where the scan finds them.
    for (const char* type :
         {"ChatListState", "HistoryState", "ChatNotifyCache", "HubState", "UserCache", "ServiceTexts", "CommandInput"})
        EXPECT_TRUE(keys.count(type)) << type;
}

}  // namespace
