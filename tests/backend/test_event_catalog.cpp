// The event catalog as the backend uses it: its type and member names are well-formed
// and distinct, every catalog type is writable, each type lists the members the readers
// rely on, and the backend sources write no event line except through the writer, so
// no type outside the catalog can reach the events file. (A member outside its type's
// row fails every backend test: guard/event_member_guard.cpp.)
#include "common/event_catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "event_line.h"
#include "support/file_text.h"

namespace fs = std::filesystem;

namespace {

TEST(EventCatalog, NamesAreDistinctLowercaseWordsThatMapBackToTheirType) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < corvid::kEventTypeCount; ++i) {
        const std::string_view name = corvid::kEventTypeNames[i];
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        // Plain words need no escaping in a line, and the crash handlers write
        // data() as a C string.
        EXPECT_TRUE(std::regex_match(std::string(name), std::regex("[a-z][a-z_]*[a-z]"))) << name;
        EXPECT_EQ(name.data()[name.size()], '\0') << name;
        const auto back = corvid::event_type_from_name(name);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(static_cast<std::size_t>(*back), i) << name;
        EXPECT_EQ(EventLine(*back).line(), "{\"type\":\"" + std::string(name) + "\"}");
    }
    for (const char* stranger : {"", "Auth_state", "auth_state ", "auth_stat", "chat\"", "message_news"}) {
        EXPECT_FALSE(corvid::event_type_from_name(stranger).has_value()) << stranger;
    }
}

TEST(EventCatalog, MemberNamesAreDistinctLowercaseWordsEachCarriedBySomeType) {
    std::set<std::string_view> seen;
    for (std::size_t i = 0; i < corvid::kEventMemberCount; ++i) {
        const auto member = static_cast<EventMember>(i);
        const std::string_view name = corvid::event_member_name(member);
        EXPECT_TRUE(seen.insert(name).second) << "twice: " << name;
        EXPECT_TRUE(std::regex_match(std::string(name), std::regex("[a-z][a-z0-9_]*[a-z0-9]|[a-z]"))) << name;
        // The crash handlers write data() as a C string.
        EXPECT_EQ(name.data()[name.size()], '\0') << name;
        EXPECT_EQ(corvid::event_member_from_name(name), member) << name;
        bool carried = false;
        for (std::size_t t = 0; t < corvid::kEventTypeCount; ++t)
            carried = carried || corvid::event_carries(static_cast<Event>(t), member);
        EXPECT_TRUE(carried) << name << " is carried by no type";
    }
    for (const char* stranger : {"", "chatid", "chat_id ", "Chat_id", "type"}) {
        EXPECT_FALSE(corvid::event_member_from_name(stranger).has_value()) << stranger;
    }
}

// Look-alike types differ in their members, and readers key on the difference.
TEST(EventCatalog, TypesListTheMembersTheirReadersRelyOn) {
    const struct {
        Event type;
        EventMember member;
        bool carried;
    } cases[] = {
        {Event::Chat, EventMember::Id, true},
        {Event::Chat, EventMember::ChatId, false},
        {Event::Message, EventMember::Gen, true},
        {Event::MessageNew, EventMember::Gen, false},
        {Event::HistoryEnd, EventMember::Count, true},
        {Event::HistoryBegin, EventMember::Count, false},
        {Event::PinError, EventMember::Code, true},
        {Event::PinOk, EventMember::Code, false},
        {Event::ChatInfo, EventMember::AvailableReactions, true},
        {Event::SharedItem, EventMember::W, true},
        {Event::Message, EventMember::W, false},
        {Event::Message, EventMember::MediaW, true},
        {Event::TdClosed, EventMember::ChatId, false},
        {Event::BackendFatal, EventMember::PcRelTdjson, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(corvid::event_carries(c.type, c.member), c.carried)
            << corvid::event_type_name(c.type) << "." << corvid::event_member_name(c.member);
    }
}

// What a scan of one source file finds that would write an event line around the writer.
struct ScanFindings {
    std::vector<std::string> problems;
};

// Files allowed to hold the start of an event line: the writer itself, and the
// crash handlers, which cannot allocate and put the catalog's name into a fixed
// buffer. The output channels alone call the raw line writer.
bool may_start_event_lines(const std::string& rel) {
    return rel == "json/event_line.cpp" || rel == "process/crash_handlers.cpp";
}
bool may_write_raw_lines(const std::string& rel) {
    return rel == "engine/output_channels.cpp" || rel == "engine/output_channels.h";
}

ScanFindings scan_source(const std::string& rel, const std::string& text) {
    ScanFindings f;
    // Any "type":"<name> in a C++ string literal names an event type.
    static const std::regex kTypeLiteral(R"re(\\"type\\":\\"([A-Za-z0-9_]*))re");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kTypeLiteral); it != std::sregex_iterator(); ++it) {
        const std::string name = (*it)[1];
        if (!name.empty() && !corvid::event_type_from_name(name)) {
            f.problems.push_back(rel + ": type \"" + name + "\" is not in the event catalog");
        }
    }
    if (!may_start_event_lines(rel) && text.find(R"({\"type\":\")") != std::string::npos) {
        f.problems.push_back(rel + ": builds an event line by hand");
    }
    if (!may_write_raw_lines(rel)) {
        for (const char* raw : {"emit_event_json_line(", "emit_event_type_state(", "write_whole_line(g_events_fd"}) {
            if (text.find(raw) != std::string::npos) {
                f.problems.push_back(rel + ": writes an event line without EventLine (" + raw + ")");
            }
        }
    }
    return f;
}

TEST(EventCatalogScan, FindsHandBuiltLinesAndTypesOutsideTheCatalog) {
    struct Case {
        const char* rel;
        const char* text;
        std::size_t problems;
    };
    const Case cases[] = {
        {"topics/x.cpp", R"(emit_event(EventLine(Event::ChatTitle).i64(EventMember::ChatId, id));)", 0},
        {"topics/x.cpp", R"(emit_event_json_line("{\"type\":\"chat_title\",\"chat_id\":" + n + "}");)", 2},
        {"topics/x.cpp", R"(std::string e = "{\"type\":\"chat_titel\"";)", 2},
        {"topics/x.cpp", R"(emit_event_type_state("need", EventMember::What, w);)", 1},
        {"topics/x.cpp", R"(write_whole_line(g_events_fd, line);)", 1},
        {"topics/x.cpp", R"("{\"@type\":\"proxy\",\"type\":{\"@type\":\"proxyTypeMtproto\"}}")", 0},
        {"process/crash_handlers.cpp", R"(append_cstr(buf, size, pos, "{\"type\":\"");)", 0},
        {"process/crash_handlers.cpp", R"(append_cstr(buf, size, 0, "{\"type\":\"backend_fatl\"");)", 1},
        {"engine/output_channels.cpp", R"(void emit_event(const EventLine& e) { emit_event_json_line(e.line()); })", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scan_source(c.rel, c.text).problems.size(), c.problems) << c.rel << ": " << c.text;
    }
}

TEST(EventCatalogScan, BackendSourcesWriteEventsOnlyThroughTheWriter) {
    const char* source_dir = std::getenv("CORVID_SOURCE_DIR");
    ASSERT_NE(source_dir, nullptr) << "CORVID_SOURCE_DIR is not set";
    const fs::path backend = fs::path(source_dir) / "backend";
    ASSERT_TRUE(fs::is_directory(backend)) << backend;
    std::size_t files = 0;
    std::vector<std::string> problems;
    for (const auto& entry : fs::recursive_directory_iterator(backend)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = fs::relative(entry.path(), backend).generic_string();
        const ScanFindings f = scan_source(rel, read_file(entry.path()));
        problems.insert(problems.end(), f.problems.begin(), f.problems.end());
        ++files;
    }
    EXPECT_GT(files, 60u);  // the whole backend was read, not an empty folder
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

}  // namespace
