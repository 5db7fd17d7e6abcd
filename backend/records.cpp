/*
 * Hashes a message key by folding the low 32 bits of the chat id into the low 32 bits of the
 * message id.
 */
#include "records.h"

std::uint32_t MsgKeyHash::hash32(const MsgKey& key) {
    const std::uint32_t c = static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.chat_id));
    const std::uint32_t m = static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.message_id));
    return c ^ (m + 0x7F4A7C15u + (c << 6) + (c >> 2));
}
