// The one writer of event lines: a JSON object whose first member is "type", with
// the type taken from the shared event catalog (common/event_catalog.h), then
// the members, named by the catalog's member enum, in the order they are added:
//
//     emit_event(EventLine(Event::ChatTitle).i64(EventMember::ChatId, id).str(EventMember::Title, title));
//
// gives {"type":"chat_title","chat_id":1,"title":"x"}. Values:
// - str: a JSON string, escaped by json_escape (", \, the short escapes, \u00XX for
//   other control bytes; every other byte, UTF-8 included, as it stands);
// - i64 / u64: decimal as std::to_string writes it;
// - boolean: true or false;
// - raw: JSON text built elsewhere (an array), written unchecked.
// A member that is present only sometimes is added under the caller's condition.
//
// The catalog lists the members each type may carry and the kind of each. A member
// outside the type's list, or written by the method of another kind, is still written
// (nothing is lost), but counted: take_event_member_faults() reports it, and every
// backend test fails when the count is not zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/event_catalog.h"

using corvid::Event;
using corvid::EventMember;

class EventLine {
public:
    explicit EventLine(Event type);

    EventLine& str(EventMember member, std::string_view value);
    EventLine& i64(EventMember member, std::int64_t value);
    EventLine& u64(EventMember member, std::uint64_t value);
    EventLine& boolean(EventMember member, bool value);
    EventLine& raw(EventMember member, std::string_view json);
    // "code" and, only when the message is not empty, "message": the tail of every
    // error event.
    EventLine& error(std::int64_t code, std::string_view message);

    Event type() const { return type_; }
    // The finished line, without its line feed.
    std::string line() const;

private:
    // Writes the member's name; `of_its_kind` tells whether the writing method fits the
    // member's kind in the catalog.
    EventLine& key(EventMember member, bool of_its_kind);

    Event type_;
    std::string text_;  // everything but the closing brace
};

// Members written outside the catalog (see above) since the last call, and the last of
// them as "<type>.<member>" in `last` when given. Zero in a correct backend.
std::size_t take_event_member_faults(std::string* last = nullptr);
