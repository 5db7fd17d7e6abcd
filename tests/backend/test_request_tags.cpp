// Request tags: every handler finds its chat and message ids by reading back the
// tag it sent, so a wrong split sends an answer to the wrong chat or drops it, and
// a tag that another kind's prefix also matches is routed to the wrong handler.
#include <gtest/gtest.h>

#include <vector>

#include "request_tags.h"

namespace {

struct FieldsCase {
    Tag kind;
    const char* tag;
    std::size_t max_fields;
    std::vector<std::string> expected;
};

TEST(RequestTags, SplitsFieldsAfterThePrefix) {
    const FieldsCase cases[] = {
        {Tag::GetChat, "getChat:3:-1001", SIZE_MAX, {"3", "-1001"}},
        {Tag::Member, "member:3:42:sg:7", SIZE_MAX, {"3", "42", "sg", "7"}},
        {Tag::Props, "props:5: 9 ", SIZE_MAX, {"5", "9"}},   // trimmed
        {Tag::Pin, "pin:5:", SIZE_MAX, {"5", ""}},           // empty last field kept
        {Tag::Pin, "pin:", SIZE_MAX, {""}},                  // nothing after the prefix
        {Tag::Pin, "pi", SIZE_MAX, {""}},                    // shorter than its prefix
        {Tag::Delete, "delete:5:all:9", 2, {"5", "all:9"}},  // the last field is the remainder
        {Tag::Join, "join:5:6", 1, {"5:6"}},                 // one field: the whole rest
        {Tag::ThreadOpen, "threadOpen:1:2:3:60", 4, {"1", "2", "3", "60"}},
        {Tag::ChatInfoSuperFull, "chatInfoSuperFull:-100:7", SIZE_MAX, {"-100", "7"}},
    };
    for (const FieldsCase& c : cases) {
        EXPECT_EQ(tag_fields(c.kind, c.tag, c.max_fields), c.expected) << c.tag;
    }
}

TEST(RequestTags, NumbersFallBackWhenAbsentOrNotNumbers) {
    const std::vector<std::string> f = tag_fields(Tag::Read, "read:12:-7:abc:5:6", 4);
    EXPECT_EQ(request_tag_number(f, 0), 12);
    EXPECT_EQ(request_tag_number(f, 1), -7);
    EXPECT_EQ(request_tag_number(f, 2), 0);
    EXPECT_EQ(request_tag_number(f, 2, 60), 60);
    EXPECT_EQ(request_tag_number(f, 3, 60), 60);                                             // "5:6" is no number
    EXPECT_EQ(request_tag_number(f, 4, 60), 60);                                             // past the end
    EXPECT_EQ(request_tag_number(tag_fields(Tag::Read, "read:9223372036854775808"), 0), 0);  // overflow
    EXPECT_EQ(tag_single_number(Tag::ChatInfo, "chatInfo: 77 "), 77);
    EXPECT_EQ(tag_single_number(Tag::ChatInfo, "chatInfo:77:1"), 0);
    EXPECT_EQ(tag_single_number(Tag::ChatInfo, "chat"), 0);
    EXPECT_EQ(tag_rest(Tag::Resolve, "resolve:some_name"), "some_name");
    EXPECT_EQ(tag_rest(Tag::Resolve, "resolve: x "), " x ");  // the rest as it stands
    EXPECT_EQ(tag_rest(Tag::Resolve, "res"), "");
}

// The wire text of the tags the backend sends: the simulated library and the
// request logs see exactly these bytes.
TEST(RequestTags, BuildsTheWireText) {
    const struct {
        std::string built;
        const char* wire;
    } cases[] = {
        {make_tag(Tag::Join, 5), "join:5"},
        {make_tag(Tag::GetChat, 3, -1001), "getChat:3:-1001"},
        {make_tag(Tag::History, -100, 7, "append", 55, 30), "history:-100:7:append:55:30"},
        {make_tag(Tag::Member, 2, 9, "bg", 4), "member:2:9:bg:4"},
        {make_tag(Tag::Delete, 5, "all"), "delete:5:all"},
        {make_tag(Tag::React, 5, 9, std::string("remove")), "react:5:9:remove"},
        {make_tag(Tag::Resolve, std::string("a_b")), "resolve:a_b"},
        {make_tag(Tag::Scope, "private"), "scope:private"},
        {make_tag(Tag::Option, "bg_updates"), "opt:bg_updates"},
        {make_tag(Tag::SearchChat, 9, std::size_t{2}, 77), "searchChat:9:2:77"},
        {make_tag(Tag::GetMe), "getMe"},
        {make_tag(Tag::ProxyGet), "proxyGet"},
        {make_tag(Tag::Pin, INT64_MIN, INT64_MAX), "pin:-9223372036854775808:9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.wire);
}

// Over the whole table: each kind recognises its own tags and no other kind does,
// so the dispatcher's first match is always the right one.
TEST(RequestTags, EveryKindMatchesOnlyItsOwnTags) {
    for (std::size_t i = 0; i < kTagCount; ++i) {
        const Tag kind = static_cast<Tag>(i);
        const std::string built = tag_has_fields(kind) ? make_tag(kind, 12, 34) : make_tag(kind);
        EXPECT_TRUE(tag_is(kind, built)) << tag_name(kind);
        EXPECT_EQ(built.find(':') == std::string::npos, !tag_has_fields(kind)) << tag_name(kind);
        if (tag_has_fields(kind)) {
            EXPECT_EQ(tag_fields(kind, built), (std::vector<std::string>{"12", "34"})) << tag_name(kind);
            EXPECT_FALSE(tag_is(kind, std::string(tag_text(kind)).substr(0, tag_text(kind).size() - 1)))
                << tag_name(kind) << ": the bare word is not a tag of this kind";
        } else {
            EXPECT_FALSE(tag_is(kind, built + ":1")) << tag_name(kind) << ": a bare tag matches only itself";
        }
        for (std::size_t j = 0; j < kTagCount; ++j) {
            if (j == i) continue;
            EXPECT_FALSE(tag_is(static_cast<Tag>(j), built))
                << tag_name(static_cast<Tag>(j)) << " also matches " << built;
            EXPECT_NE(tag_text(static_cast<Tag>(j)), tag_text(kind));
        }
    }
}

}  // namespace
