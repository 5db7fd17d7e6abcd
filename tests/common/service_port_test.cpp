// The service's command port as corvid and corvid-service read it from CORVID_SERVICE_PORT:
// a decimal port from 1 to 65535, anything else the default.
#include "common/service_port.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct PortCase {
    const char *text;
    std::uint16_t port;
};

TEST(ServicePort, DecimalPortsInRangeElseTheDefault) {
    // Every text that is refused maps to this default, 0 included.
    const std::uint16_t d = corvid::kDefaultServicePort;
    // Blanks around the number (including \v and \f), one plus sign and leading zeros are
    // accepted. Hex, fractions, exponents, separators and a \x1c before the digits are refused.
    const PortCase cases[] = {
        {"80", 80},
        {"1", 1},
        {"65535", 65535},
        {"080", 80},
        {" 80", 80},
        {"80 ", 80},
        {"\t80\r\n", 80},
        {"\v80\f", 80},
        {"+80", 80},
        {"0", d},
        {"-0", d},
        {"-80", d},
        {"65536", d},
        {"99999999999999999999", d},
        {"", d},
        {" ", d},
        {"+", d},
        {"-", d},
        {"++80", d},
        {"+-80", d},
        {"8 0", d},
        {"0x50", d},
        {"80.0", d},
        {"1e2", d},
        {"1,000", d},
        {"\x1c"
         "80",
         d},
    };
    for (const PortCase &c : cases) EXPECT_EQ(corvid::service_port_from_text(c.text), c.port) << '[' << c.text << ']';
}

TEST(ServicePort, ReadFromTheEnvironment) {
    // The third argument overwrites any value already set.
    ASSERT_EQ(::setenv(corvid::kServicePortVariable, "47123", 1), 0);
    EXPECT_EQ(corvid::service_port_from_environment(), 47123);
    ASSERT_EQ(::setenv(corvid::kServicePortVariable, "70000", 1), 0);
    EXPECT_EQ(corvid::service_port_from_environment(), corvid::kDefaultServicePort);
    ::unsetenv(corvid::kServicePortVariable);
    // Once the variable is unset the default comes back, and the test leaves it unset for later
    // tests.
    EXPECT_EQ(corvid::service_port_from_environment(), corvid::kDefaultServicePort);
}

}  // namespace
