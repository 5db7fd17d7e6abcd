#include "records.h"

#include <type_traits>

// A hash that may throw makes the standard table keep each node's hash code.
static_assert(!std::is_nothrow_invocable_v<const MsgKeyHash&, const MsgKey&>,
              "pending service messages rely on stored hash codes");

std::uint32_t MsgKeyHash::hash32(const MsgKey& key) {
    const std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.chat_id));
    const std::uint32_t m = static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.message_id));
    return c ^ (m + 0x7F4A7C15u + (c << 6) + (c >> 2));
}
