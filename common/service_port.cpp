/*
 * Reads a port number from text or from CORVID_SERVICE_PORT, falling back to the default for
 * anything outside 1 to 65535.
 */
#include "common/service_port.h"

#include <cstdlib>

#include "common/settings_file.h"

namespace corvid {

std::uint16_t service_port_from_text(std::string_view text) {
    text = trim_blanks(text);
    bool negative = false;
    // A sign is accepted so "+80" gives 80, but a negative sign later gives the default, as "-0"
    // does.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return kDefaultServicePort;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return kDefaultServicePort;
        // Value stays at most 65535 before each step, so value * 10 + 9 fits in 32 bits.
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Past the largest port the rest of the digits cannot bring it back in range.
        if (value > 65535) return kDefaultServicePort;
    }
    if (negative || value == 0) return kDefaultServicePort;
    return static_cast<std::uint16_t>(value);
}

std::uint16_t service_port_from_environment() {
    const char *text = std::getenv(kServicePortVariable);
    return text ? service_port_from_text(text) : kDefaultServicePort;
}

}  // namespace corvid
