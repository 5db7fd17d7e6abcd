// The backend's cache records and the pending service-message table.
#include "records.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The expected values fit c ^ (0x7F4A7C15 + m + (c << 6) + (c >> 2)) over the unsigned low 32
// bits, with wrapping. For {5, 7}: 0x7F4A7C15 + 7 + 320 + 1 = 0x7F4A7D5D, and XOR with 5 gives
// 0x7F4A7D58. For {0, -1}: m = 0xFFFFFFFF wraps the sum to 0x7F4A7C14.
TEST(Records, MsgKeyHashTable) {
    struct Case {
        std::int64_t chat, message;
        std::uint32_t want;
    };
    const Case cases[] = {
        {1, 1, 0x7F4A7C57u},
        {0, 0, 0x7F4A7C15u},
        {5, 7, 0x7F4A7D58u},
        {4294967297LL, 1, 0x7F4A7C57u},  // only the low 32 bits take part
        // c = 0xFFFFFFFF: (c << 6) and the sum wrap, (c >> 2) is a logical shift
        {-1, 0, 0xFFFFFFFFu ^ (0x7F4A7C15u + 0xFFFFFFC0u + 0x3FFFFFFFu)},
        {0, -1, 0x7F4A7C14u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MsgKeyHash::hash32(MsgKey{c.chat, c.message}), c.want) << c.chat << "/" << c.message;
        // The functor must return the same value, widened to size_t.
        EXPECT_EQ(MsgKeyHash{}(MsgKey{c.chat, c.message}), static_cast<std::size_t>(c.want));
    }
}

// Ids that match in their low 32 bits hash the same, but MsgKeyEq compares the full 64-bit ids.
// The table therefore keeps colliding keys apart, and erasing one leaves the other.
TEST(Records, KeysEqualInTheirLowHalvesStayDistinct) {
    const MsgKey low{1, 1};
    const MsgKey high{4294967297LL, 1};
    const MsgKey high_message{1, 4294967297LL};
    EXPECT_EQ(MsgKeyHash{}(low), MsgKeyHash{}(high));
    EXPECT_FALSE(MsgKeyEq{}(low, high));
    EXPECT_FALSE(MsgKeyEq{}(low, high_message));
    EXPECT_TRUE(MsgKeyEq{}(high, MsgKey{4294967297LL, 1}));

    PendingServiceMessageMap table;
    table[low].text = "low";
    table[high].text = "high";
    table[high_message].text = "high message";
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[low].text, "low");
    EXPECT_EQ(table[high].text, "high");
    EXPECT_EQ(table[high_message].text, "high message");
    table.erase(low);
    EXPECT_EQ(table.count(high), 1u);
    EXPECT_EQ(table.count(low), 0u);
}

// Subscripting an absent key adds a record with zero ids and empty strings. A later assignment
// replaces the whole record without adding a second one.
TEST(Records, SubscriptOfAnAbsentKeyAddsOneEmptyRecordAndLaterWritesReplaceIt) {
    PendingServiceMessageMap table;
    const MsgKey key{-1001234567890LL, 42};
    const PendingServiceMessage& fresh = table[key];
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(fresh.chat_id, 0);
    EXPECT_EQ(fresh.message_id, 0);
    EXPECT_TRUE(fresh.content_type.empty());
    EXPECT_TRUE(fresh.message_json.empty());
    EXPECT_TRUE(fresh.text.empty());

    table[key] = PendingServiceMessage{key.chat_id, key.message_id, "messageChatAddMembers", "{}", "User 5 joined"};
    table[key] = PendingServiceMessage{key.chat_id, key.message_id, "messageChatAddMembers", "{}", "Ann joined"};
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(table[key].text, "Ann joined");
}

// Odd messages add 2^32 to the chat, so their chat low halves match the even ones. 1400 entries
// force the table to grow while keys collide, and every key must still be found with its
// message_id.
TEST(Records, ManyKeysSurviveRehashing) {
    PendingServiceMessageMap table;
    for (std::int64_t chat = -3; chat <= 3; ++chat)
        for (std::int64_t m = 0; m < 200; ++m)
            table[MsgKey{chat + (m % 2 ? (std::int64_t{1} << 32) : 0), m}].message_id = m;
    EXPECT_EQ(table.size(), 7u * 200u);
    for (std::int64_t chat = -3; chat <= 3; ++chat)
        for (std::int64_t m = 0; m < 200; ++m) {
            const auto it = table.find(MsgKey{chat + (m % 2 ? (std::int64_t{1} << 32) : 0), m});
            ASSERT_NE(it, table.end());
            EXPECT_EQ(it->second.message_id, m);
        }
}

}  // namespace
