/*
 * Turns the WIREHOST_STACK_KB text into a stack limit in KB.
 */
#include "service_main/backend_stack_limit.h"

#include "common/settings_file.h"

namespace corvid::service {

size_t backend_stack_limit_kb(std::string_view text) {
    text = trim_blanks(text);
    // Nine digits at most keep the value below one billion, so the loop below cannot overflow.
    if (text.empty() || text.size() > 9) return 192;
    size_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 192;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    if (value < 1) return 192;
    if (value < 128) return 128;
    return value;
}

}  // namespace corvid::service
