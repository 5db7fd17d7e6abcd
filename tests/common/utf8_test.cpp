// The UTF-8 check that the backend's command lines and the service's command datagrams
// share: each row sits at one limit of well-formed UTF-8.
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Utf8Case {
    const char *name;
    std::string bytes;
    bool valid;
};

const Utf8Case kCases[] = {
    {"empty", "", true},
    {"ascii_with_controls", std::string("a\tb\r\n\x7f", 6), true},
    {"nul_byte", std::string("a\0b", 3), true},
    // Two bytes: U+0080..U+07FF.
    {"two_byte_lowest", "\xc2\x80", true},
    {"two_byte_highest", "\xdf\xbf", true},
    {"overlong_two_byte_c0", "\xc0\xaf", false},
    {"overlong_two_byte_c1", "\xc1\xbf", false},
    // Three bytes: U+0800..U+FFFF without the surrogates.
    {"three_byte_lowest", "\xe0\xa0\x80", true},
    {"overlong_three_byte", "\xe0\x9f\xbf", false},
    {"before_surrogates", "\xed\x9f\xbf", true},
    {"first_surrogate", "\xed\xa0\x80", false},
    {"last_surrogate", "\xed\xbf\xbf", false},
    {"after_surrogates", "\xee\x80\x80", true},
    {"three_byte_highest", "\xef\xbf\xbf", true},
    // Four bytes: U+10000..U+10FFFF.
    {"four_byte_lowest", "\xf0\x90\x80\x80", true},
    {"overlong_four_byte", "\xf0\x8f\xbf\xbf", false},
    {"highest_code_point_10ffff", "\xf4\x8f\xbf\xbf", true},
    {"above_highest_110000", "\xf4\x90\x80\x80", false},
    {"lead_byte_f5", "\xf5\x80\x80\x80", false},
    {"lead_byte_ff", "\xff", false},
    // Sequences cut short, at the end or by a byte that is no continuation.
    {"lone_continuation", "\x80", false},
    {"two_byte_missing_last", "a\xc3", false},
    {"three_byte_missing_last", "ab\xe2\x82", false},
    {"four_byte_missing_last", "\xf0\x9f\x98", false},
    {"continuation_replaced_by_ascii", "\xc3\x28", false},
    {"three_byte_interrupted", "\xe2\x28\xa1", false},
    {"mixed_text", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
    {"valid_then_invalid_tail", "\xc3\xa9\xc3\xa9\xc3", false},
};

class Utf8Check : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Check, AcceptsExactlyWellFormedText) {
    EXPECT_EQ(corvid::is_valid_utf8(GetParam().bytes), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Limits, Utf8Check, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.name); });

}  // namespace
