/*
 * Checks backend_stack_limit_kb: 1 to 127 rises to 128, surrounding spaces are ignored, and empty,
 * non-numeric, non-positive, partly numeric or oversized text gives 192.
 */
#include "service_main/backend_stack_limit.h"

#include <gtest/gtest.h>

#include <utility>

using namespace corvid::service;

namespace {

TEST(BackendStackLimit, ClampsAndFallsBack) {
    const std::pair<const char *, size_t> cases[] = {
        {"", 192},    {"abc", 192}, {"0", 192},   {"-5", 192},    {"1", 128},   {"64", 128},
        {"127", 128}, {"128", 128}, {"512", 512}, {" 256 ", 256}, {"12x", 192}, {"9999999999", 192},
    };
    for (const auto &[text, kb] : cases) EXPECT_EQ(backend_stack_limit_kb(text), kb) << text;
}

}  // namespace
