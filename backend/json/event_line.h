// The one writer of event lines: a JSON object whose first member is "type", with
// the type taken from the shared event catalog (src/common/event_catalog.h), then
// the members in the order they are added:
//
//     emit_event(EventLine(Event::ChatTitle).i64("chat_id", id).str("title", title));
//
// gives {"type":"chat_title","chat_id":1,"title":"x"}. Keys are the backend's own
// member names and are written as given. Values:
// - str: a JSON string, escaped by json_escape (", \, the short escapes, \u00XX for
//   other control bytes; every other byte, UTF-8 included, as it stands);
// - i64 / u64: decimal as std::to_string writes it;
// - boolean: true or false;
// - raw: JSON text built elsewhere (a nested object or array), written unchecked.
// A member that is present only sometimes is added under the caller's condition.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/event_catalog.h"

using corvid::Event;

class EventLine {
public:
    explicit EventLine(Event type);

    EventLine& str(std::string_view key, std::string_view value);
    EventLine& i64(std::string_view key, std::int64_t value);
    EventLine& u64(std::string_view key, std::uint64_t value);
    EventLine& boolean(std::string_view key, bool value);
    EventLine& raw(std::string_view key, std::string_view json);
    // "code" and, only when the message is not empty, "message": the tail of every
    // error event.
    EventLine& error(std::int64_t code, std::string_view message);

    Event type() const { return type_; }
    // The finished line, without its line feed.
    std::string line() const;

private:
    EventLine& key(std::string_view key);

    Event type_;
    std::string text_;  // everything but the closing brace
};
