#pragma once
// The stack limit the service gives the backend child (from WIREHOST_STACK_KB).
#include <cstddef>
#include <string_view>

namespace corvid::service {

// The stack limit in KB for WIREHOST_STACK_KB: not a number or below 1 gives 192, 1 to 127
// gives 128, otherwise the value.
size_t backend_stack_limit_kb(std::string_view text);

}  // namespace corvid::service
