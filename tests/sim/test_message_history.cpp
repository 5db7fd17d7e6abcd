// The histories a world keeps: a message stored as compact text reads back as the very object
// it was made from (member order, number kinds, text), and copies of a history share their
// messages only until one of them changes.
#include <gtest/gtest.h>

#include "message_history.h"

using zsim::Json;
using zsim::MessageHistory;

namespace {

Json sample_message(int64_t id) {
    Json m = Json::object();
    m["@type"] = "message";
    m["id"] = id;
    m["chat_id"] = int64_t{-1000000000601};
    m["is_outgoing"] = false;
    m["date"] = int32_t{1717200000};
    m["self_destruct_in"] = 0.0;
    m["auto_delete_in"] = 1.5;
    m["media_album_id"] = "0";
    m["reply_to"] = nullptr;
    Json text = Json::object();
    text["@type"] = "formattedText";
    text["text"] = "Grüße \xF0\x9F\x91\x8D \"quoted\"\n";
    text["entities"] = Json::array({Json{{"offset", 0}, {"length", 5}}});
    m["content"] = Json{{"@type", "messageText"}, {"text", text}};
    return m;
}

// Every number in `a` has the same kind in `b` (signed, unsigned or floating).
void expect_same_kinds(const Json& a, const Json& b) {
    ASSERT_EQ(a.type(), b.type()) << a.dump();
    if (a.is_object()) {
        ASSERT_EQ(a.size(), b.size());
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            EXPECT_EQ(ia.key(), ib.key());
            expect_same_kinds(ia.value(), ib.value());
        }
    } else if (a.is_array()) {
        for (size_t i = 0; i < a.size(); ++i) expect_same_kinds(a[i], b[i]);
    }
}

TEST(MessageHistory, PackedMessagesReadBackAsTheObjectsTheyWereMadeFrom) {
    MessageHistory history;
    for (int64_t k = 1; k <= 3; ++k) history.put_packed(k << 20, sample_message(k << 20));
    history[4 << 20] = sample_message(4 << 20);  // stored expanded, then packed with the rest
    history.pack();

    EXPECT_EQ(history.size(), 4u);
    EXPECT_EQ(history.ids(), (std::vector<int64_t>{1 << 20, 2 << 20, 3 << 20, 4 << 20}));
    // Each way of reading: by id, const, by iteration forwards and backwards.
    const MessageHistory& read = history;
    expect_same_kinds(read.at(2 << 20), sample_message(2 << 20));
    EXPECT_EQ(read.at(2 << 20).dump(), sample_message(2 << 20).dump());
    for (const auto& [id, message] : history) EXPECT_EQ(message.dump(), sample_message(id).dump());
    EXPECT_EQ(history.rbegin()->first, 4 << 20);
    expect_same_kinds(history.rbegin()->second, sample_message(4 << 20));
    auto it = history.find(3 << 20);
    ASSERT_NE(it, history.end());
    expect_same_kinds(it->second, sample_message(3 << 20));
    EXPECT_EQ(history.upper_bound(3 << 20)->first, 4 << 20);
}

TEST(MessageHistory, TextThatIsNotValidUtf8IsKeptAsItWas) {
    MessageHistory history;
    Json m = sample_message(1);
    m["content"]["text"]["text"] = std::string("broken \xC3 byte");
    history.put_packed(1, m);
    EXPECT_EQ(history.at(1)["content"]["text"]["text"].get<std::string>(), "broken \xC3 byte");
}

TEST(MessageHistory, CopiesShareMessagesOnlyUntilOneChanges) {
    MessageHistory original;
    for (int64_t k = 1; k <= 3; ++k) original.put_packed(k, sample_message(k));

    struct Change {
        const char* name;
        void (*apply)(MessageHistory&);
    };
    const Change changes[] = {
        {"edit through at", [](MessageHistory& h) { h.at(2)["is_outgoing"] = true; }},
        {"edit through find", [](MessageHistory& h) { h.find(2)->second["date"] = 1; }},
        {"edit through iteration", [](MessageHistory& h) { h.begin()->second["reply_to"] = 7; }},
        {"edit through reverse iteration", [](MessageHistory& h) { h.rbegin()->second["id"] = 9; }},
        {"insert", [](MessageHistory& h) { h[4] = sample_message(4); }},
        {"erase by id", [](MessageHistory& h) { h.erase(2); }},
        {"erase by iterator", [](MessageHistory& h) { h.erase(h.find(1)); }},
        {"clear", [](MessageHistory& h) { h.clear(); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        MessageHistory copy = original;
        change.apply(copy);
        ASSERT_EQ(original.size(), 3u);
        for (int64_t k = 1; k <= 3; ++k) EXPECT_EQ(original.at(k).dump(), sample_message(k).dump());
        // And the other way round: the original changing leaves an earlier copy alone.
        MessageHistory kept = original;
        MessageHistory changed = original;
        change.apply(changed);
        for (int64_t k = 1; k <= 3; ++k) EXPECT_EQ(kept.at(k).dump(), sample_message(k).dump());
    }
}

}  // namespace
