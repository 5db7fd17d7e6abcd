// The block scanners against the byte-at-a-time reference, with the widest block loops
// this machine has and with the baseline ones: the same result for every scanner on
// tricky texts, on the same texts shifted across the 64-byte block edges, on every cut
// of real ZUVov objects, and on seeded random damage to them. The multi-member reader
// must agree with the single scanners.
#include "block_scan.h"
#include "json_fields.h"
#include "json_fields_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <string.h>
#include <vector>

namespace {

const char* const kNames[] = {"id",    "chat_id", "text", "content",     "message", "messages",  "a", "b",    "k",
                              "order", "@type",   "ids",  "is_outgoing", "x\"y",    "sender_id", "",  "photo"};

// Compares every scanner for one text and one name; returns the first difference.
std::string first_difference(const std::string& json, const std::string& name) {
    namespace ref = reference_scanners;
    if (extract_json_int_field(json, name) != ref::extract_json_int_field(json, name)) return "int";
    if (extract_json_int64_field_loose(json, name) != ref::extract_json_int64_field_loose(json, name))
        return "loose int";
    bool got = false, want = false;
    if (extract_json_bool_field(json, name, got) != ref::extract_json_bool_field(json, name, want) || got != want)
        return "bool";
    if (extract_json_string_field(json, name) != ref::extract_json_string_field(json, name)) return "string";
    const std::string object = ref::extract_json_object_field_raw(json, name);
    if (extract_json_object_field_raw(json, name) != object) return "object";
    if (extract_json_object_field_view(json, name) != object) return "object view";
    if (extract_json_string_array_field(json, name) != ref::extract_json_string_array_field(json, name))
        return "string array";
    const auto objects = ref::extract_json_object_array_field_raw(json, name, 64);
    if (extract_json_object_array_field_raw(json, name, 64) != objects) return "object array";
    const auto views = extract_json_object_array_field_views(json, name, 64);
    if (std::vector<std::string>(views.begin(), views.end()) != objects) return "object array views";
    if (extract_json_int64_array_field(json, name, 64) != ref::extract_json_int64_array_field(json, name, 64))
        return "int array";
    return "";
}

// The position scanners at every quotation mark and brace, and around them.
std::string first_position_difference(const std::string& json) {
    namespace ref = reference_scanners;
    for (std::size_t p = 0; p <= json.size() + 1; ++p) {
        std::string got = "untouched", want = "untouched";
        if (extract_json_string_from_pos(json, p, got) != ref::extract_json_string_from_pos(json, p, want) ||
            got != want)
            return "string at " + std::to_string(p);
        if (extract_json_object_raw_at(json, p) != ref::extract_json_object_raw_at(json, p))
            return "object at " + std::to_string(p);
    }
    return "";
}

// Every member reader of JsonMembers against the single scanner of the same name.
std::string first_members_difference(const std::string& json) {
    const JsonMembers members(json, {"id", "chat_id", "text", "content", "x\"y", "", "order", "is_outgoing", "a",
                                     "sender_id", "@type", "message"});
    for (const char* name : kNames) {
        if (members.int_field(name) != extract_json_int_field(json, name)) return std::string("int ") + name;
        if (members.int64_field_loose(name) != extract_json_int64_field_loose(json, name))
            return std::string("loose int ") + name;
        bool got = false, want = false;
        if (members.bool_field(name, got) != extract_json_bool_field(json, name, want) || got != want)
            return std::string("bool ") + name;
        if (members.string_field(name) != extract_json_string_field(json, name)) return std::string("string ") + name;
        if (members.object_field_view(name) != extract_json_object_field_raw(json, name))
            return std::string("object ") + name;
    }
    return "";
}

void expect_same(const std::string& json) {
    for (const char* name : kNames) EXPECT_EQ(first_difference(json, name), "") << "name " << name << " in " << json;
    EXPECT_EQ(first_position_difference(json), "") << json;
    EXPECT_EQ(first_members_difference(json), "") << json;
}

// Runs `check` with the widest block loops this machine has and with the baseline ones.
template <class Check>
void with_each_loop_set(Check check) {
    for (bool baseline : {false, true}) {
        SCOPED_TRACE(baseline ? "baseline block loops" : "widest block loops");
        block_scan::use_baseline_loops(baseline);
        check();
    }
    block_scan::use_baseline_loops(false);
}

const std::vector<std::string>& tricky_texts() {
    static const std::vector<std::string> texts = {
        R"({"chat_id":5,"id":7})",
        R"({"a":{"b":"}{","id":3},"id":4})",
        R"({"a":{"b":"\"}","c":{"d":{}}},"k":1})",
        R"({"text":"a\"b","id":"x\\","chat_id":-9})",
        R"({"text":"\\\\\"","a":{"x":"\\"},"id":1})",
        R"({"text":"\u00e9\ud83d\ude00\ud800x","id":2})",
        R"({"text":"тест ünï","content":{"text":"ё"}})",
        R"({"x\"y":1,"id":"x\"id\":5"})",
        R"({"a\"id":6,"id":7})",
        R"({"":1,"id":2,"":{}})",
        R"({"id" :1,"id":2})",
        R"({"message":{"id":1,"content":{"@type":"messageText","text":{"text":"}"}}})",
        R"({"messages":[{"id":1},{"id":2,"x":"]}"},{"id":3}],"ids":[1, 2,3,"4"]})",
        R"({"ids":[+1,-2,99999999999999999999,4]})",
        R"({"ids":["a","b\"",1,"c"]})",
        R"({"order":"9223372036854775807 ","k":"-5"})",
        R"({"is_outgoing":true,"a":falsey,"b":nul})",
        R"(\{"a":{"b":1}})",
        R"({"a":{\"b":"}"}},"k":2})",
        R"({"a":{"b":"\)",
        R"({"a":{"b":"x\\)",
        R"({"a":{"b":{"c":{)",
        R"({"a":}}{"b":1})",
        R"({"text":")",
        R"({"text":"\)",
        R"({"text":"abc\")",
        R"({"id":-)",
        R"({"id":)",
        R"("id":5)",
        std::string("{\"a\":\"x\0y\",\"id\":\0", 18),
        "{\"id\":\v5,\"text\":\"\t\n\"}",
        "{\"messages\":[ {\"a\":1} , {\"b\":\"}\"}\n,{\"c\":{}}]}",
    };
    return texts;
}

TEST(JsonScannersDifferential, TrickyTextsGiveTheReferenceResults) {
    with_each_loop_set([&] {
        for (const auto& text : tricky_texts()) expect_same(text);
    });
}

// The block scans change behaviour at 64-byte edges; each tricky text is shifted across
// two of them, after a prefix that is an ordinary member, then inside a long string.
TEST(JsonScannersDifferential, TrickyTextsShiftedAcrossBlockEdges) {
    with_each_loop_set([&] {
        for (const auto& text : tricky_texts()) {
            for (std::size_t shift = 0; shift <= 70; ++shift) {
                expect_same("{\"pad\":\"" + std::string(shift, 'p') + "\"," + text.substr(text.empty() ? 0 : 1));
                expect_same(std::string(shift, ' ') + text);
            }
        }
        // A backslash as the last byte of a block, inside and outside a string.
        for (std::size_t shift = 50; shift <= 140; ++shift) {
            expect_same("{\"a\":{\"t\":\"" + std::string(shift, 'q') + "\\\"}\",\"id\":1},\"id\":2}");
            expect_same("{\"a\":{" + std::string(shift, ' ') + "\\\"t\":1}},\"id\":3}");
        }
    });
}

std::vector<std::string> corpus_objects() {
    std::ifstream f(CORVID_SCANNER_CORPUS);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);)
        if (!line.empty() && line[0] == '{') lines.push_back(line);
    return lines;
}

TEST(JsonScannersDifferential, EveryCutOfRealObjects) {
    with_each_loop_set([&] {
        const auto objects = corpus_objects();
        ASSERT_GT(objects.size(), 10u);
        for (std::size_t i = 0; i < objects.size(); i += 7) {
            const std::string& o = objects[i];
            const std::size_t step = o.size() > 2000 ? o.size() / 300 : 1;
            for (std::size_t cut = 0; cut <= o.size(); cut += step) {
                const std::string text = o.substr(0, cut);
                for (const char* name : kNames)
                    ASSERT_EQ(first_difference(text, name), "") << "object " << i << " cut at " << cut << ", " << name;
                ASSERT_EQ(first_members_difference(text), "") << "object " << i << " cut at " << cut;
            }
        }
    });
}

// Real objects with a few bytes replaced by the ones the scanners act on.
TEST(JsonScannersDifferential, SeededDamageToRealObjects) {
    with_each_loop_set([&] {
        const auto objects = corpus_objects();
        ASSERT_FALSE(objects.empty());
        std::mt19937 rng(20261215);
        const char kBytes[] = {'"', '\\', '{', '}', '[', ']', ':', ',', ' ', '-', '0'};
        for (int round = 0; round < 600; ++round) {
            std::string text = objects[rng() % objects.size()];
            const int edits = 1 + static_cast<int>(rng() % 4);
            for (int e = 0; e < edits; ++e) text[rng() % text.size()] = kBytes[rng() % sizeof kBytes];
            for (const char* name : kNames)
                ASSERT_EQ(first_difference(text, name), "") << "round " << round << ", " << name;
            ASSERT_EQ(first_members_difference(text), "") << "round " << round;
            if (round % 20 == 0) {
                ASSERT_EQ(first_position_difference(text), "") << "round " << round;
            }
        }
    });
}

TEST(JsonScannersDifferential, MembersReadInOnePassMatchTheirScanners) {
    with_each_loop_set([&] {
        const std::string msg =
            R"({"@type":"message","id":42,"sender_id":{"@type":"messageSenderUser","user_id":7},"chat_id":-100,)"
            R"("is_outgoing":true,"content":{"@type":"messageText","text":{"@type":"formattedText","text":"hi \"you\""}},)"
            R"("order":"123 "})";
        const JsonMembers m(msg, {"id", "chat_id", "is_outgoing", "content", "sender_id", "order"});
        EXPECT_EQ(m.int_field("id"), 42);
        EXPECT_EQ(m.int_field("chat_id"), -100);
        bool outgoing = false;
        EXPECT_TRUE(m.bool_field("is_outgoing", outgoing));
        EXPECT_TRUE(outgoing);
        EXPECT_EQ(m.int64_field_loose("order"), 123);
        EXPECT_EQ(extract_json_int_field(m.object_field_view("sender_id"), "user_id"), 7);
        EXPECT_EQ(
            extract_json_string_field(extract_json_object_field_view(m.object_field_view("content"), "text"), "text"),
            "hi \"you\"");
        // A name not given at construction is still found; an absent one gives the sentinel.
        EXPECT_EQ(m.string_field("@type"), "message");
        EXPECT_EQ(m.int_field("user_id"), 7);
        EXPECT_EQ(m.int_field("missing"), -1);
    });
}

// Names of the lengths where the one-pass reader changes how it compares (8 and 9 bytes)
// and filters candidates (62 and 63 bytes and more), whose keys stand across block edges
// and follow longer and shorter keys that end the same way.
TEST(JsonScannersDifferential, MembersOfEveryNameLengthAcrossBlockEdges) {
    with_each_loop_set([&] {
        const std::string n8 = "reply_to", n9 = "sender_id", n62(62, 'n'), n63(63, 'n'), n70(70, 'n');
        for (std::size_t shift = 0; shift <= 140; ++shift) {
            const std::string text = "{\"pad\":\"" + std::string(shift, 'p') + "\",\"x" + n8 + "\":1,\"" + n8 +
                                     "\":2,\"" + n9.substr(1) + "\":3,\"" + n9 + "\":4,\"" + n63 + "\":5,\"" + n62 +
                                     "\":6,\"" + n70 + "\":7,\"" + n63 + "\":8,\"id\":9}";
            const JsonMembers members(text, {n8, n9, n62, n63, n70, "id", "absent"});
            for (const std::string& name : {n8, n9, n62, n63, n70, std::string("id"), std::string("absent")}) {
                ASSERT_EQ(members.int_field(name), reference_scanners::extract_json_int_field(text, name))
                    << name.size() << "-byte name after " << shift << " bytes";
            }
            // Each cut short inside the last keys, where the compared words reach the end.
            for (std::size_t cut = text.size() - 90; cut <= text.size(); ++cut) {
                const std::string head = text.substr(0, cut);
                const JsonMembers cut_members(head, {n8, n63, n70, "id"});
                for (const std::string& name : {n8, n63, n70, std::string("id")})
                    ASSERT_EQ(cut_members.int_field(name), reference_scanners::extract_json_int_field(head, name))
                        << name.size() << "-byte name, cut at " << cut;
            }
        }
    });
}

// The key search against memmem: needles from a real object, searched from every start
// in the object shifted against the 64-byte rounds and cut short.
TEST(JsonScannersDifferential, KeySearchFindsWhatMemmemFinds) {
    with_each_loop_set([&] {
        const auto objects = corpus_objects();
        ASSERT_FALSE(objects.empty());
        const std::string object = objects.front().substr(0, 300);
        for (std::size_t shift = 0; shift <= 64; shift += 7) {
            const std::string hay = std::string(shift, ' ') + object;
            for (std::size_t length : {1u, 2u, 3u, 9u, 20u, 70u}) {
                for (std::size_t at = 0; at + length <= hay.size(); at += 13) {
                    const std::string needle = hay.substr(at, length);
                    for (std::size_t from = 0; from <= hay.size() + 1; from += 5) {
                        const void* found = from <= hay.size() ? memmem(hay.data() + from, hay.size() - from,
                                                                        needle.data(), needle.size())
                                                               : nullptr;
                        const std::size_t want =
                            found ? static_cast<std::size_t>(static_cast<const char*>(found) - hay.data())
                                  : block_scan::npos;
                        ASSERT_EQ(block_scan::find_bytes(hay, needle, from), want)
                            << "needle " << needle << " from " << from << " shift " << shift;
                    }
                }
            }
        }
    });
}

}  // namespace
