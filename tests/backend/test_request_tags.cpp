// Reading request tags back: every handler finds its chat and message ids this
// way, so a wrong split sends an answer to the wrong chat or drops it.
#include <gtest/gtest.h>

#include <vector>

#include "request_tags.h"

namespace {

struct FieldsCase {
    const char* tag;
    std::size_t prefix_len;
    std::size_t max_fields;
    std::vector<std::string> expected;
};

TEST(RequestTags, SplitsFieldsAfterThePrefix) {
    const FieldsCase cases[] = {
        {"getChat:3:-1001", 8, SIZE_MAX, {"3", "-1001"}},
        {"member:3:42:sg:7", 7, SIZE_MAX, {"3", "42", "sg", "7"}},
        {"props:5: 9 ", 6, SIZE_MAX, {"5", "9"}},  // trimmed
        {"pin:5:", 4, SIZE_MAX, {"5", ""}},        // empty last field kept
        {"pin:", 4, SIZE_MAX, {""}},               // nothing after the prefix
        {"pi", 4, SIZE_MAX, {""}},                 // shorter than its prefix
        {"delete:5:all:9", 7, 2, {"5", "all:9"}},  // the last field is the remainder
        {"join:5:6", 5, 1, {"5:6"}},               // one field: the whole rest
        {"threadOpen:1:2:3:60", 11, 4, {"1", "2", "3", "60"}},
    };
    for (const FieldsCase& c : cases) {
        EXPECT_EQ(request_tag_fields(c.tag, c.prefix_len, c.max_fields), c.expected) << c.tag;
    }
}

TEST(RequestTags, NumbersFallBackWhenAbsentOrNotNumbers) {
    const std::vector<std::string> f = request_tag_fields("x:12:-7:abc:5:6", 2, 4);
    EXPECT_EQ(request_tag_number(f, 0), 12);
    EXPECT_EQ(request_tag_number(f, 1), -7);
    EXPECT_EQ(request_tag_number(f, 2), 0);
    EXPECT_EQ(request_tag_number(f, 2, 60), 60);
    EXPECT_EQ(request_tag_number(f, 3, 60), 60);                                          // "5:6" is no number
    EXPECT_EQ(request_tag_number(f, 4, 60), 60);                                          // past the end
    EXPECT_EQ(request_tag_number(request_tag_fields("x:9223372036854775808", 2), 0), 0);  // overflow
    EXPECT_EQ(request_tag_single_number("chatInfo: 77 ", 9), 77);
    EXPECT_EQ(request_tag_single_number("chatInfo:77:1", 9), 0);
    EXPECT_EQ(request_tag_single_number("chat", 9), 0);
}

}  // namespace
