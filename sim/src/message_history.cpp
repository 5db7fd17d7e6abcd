#include "message_history.h"

#include <limits>

namespace zsim {

namespace {

// The parser reads a non-negative integer as unsigned; the objects we build hold signed ones.
// Giving them back as signed keeps an expanded message the same value it was packed from.
bool as_built(int /*depth*/, Json::parse_event_t event, Json& parsed) {
    if (event == Json::parse_event_t::value && parsed.is_number_unsigned()) {
        const uint64_t value = parsed.get<uint64_t>();
        if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) parsed = static_cast<int64_t>(value);
    }
    return true;
}

}  // namespace

Json& MessageHistory::expand(Json& slot) {
    if (slot.is_string()) slot = Json::parse(slot.get_ref<const std::string&>(), as_built, false);
    return slot;
}

MessageHistory::Map& MessageHistory::own() {
    if (map_.use_count() > 1) map_ = std::make_shared<Map>(*map_);
    return *map_;
}

std::vector<int64_t> MessageHistory::ids() const {
    std::vector<int64_t> out;
    out.reserve(map_->size());
    for (const auto& entry : *map_) out.push_back(entry.first);
    return out;
}

void MessageHistory::pack() {
    for (auto& entry : own()) pack_slot(entry.second);
}

void MessageHistory::put_packed(int64_t id, Json message) {
    Json& slot = own()[id];
    slot = std::move(message);
    pack_slot(slot);
}

void MessageHistory::pack_slot(Json& slot) {
    if (!slot.is_object()) return;
    // Only text that reads back as the same object is kept: a string that is not valid
    // UTF-8 would come back changed, so such a message stays expanded.
    std::string text;
    try {
        text = slot.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        return;
    }
    text.shrink_to_fit();  // the text grew by doubling; it is kept for a long time
    slot = std::move(text);
}

}  // namespace zsim
