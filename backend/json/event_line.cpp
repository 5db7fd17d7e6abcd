/*
 * Builds one JSON event line in a growing string: the constructor opens the object with the type
 * member, each writer appends a comma, the quoted member name and the value, and line() closes the
 * object. Each writer tells key() whether its kind matches the catalog's kind for the member.
 * key() also asks the catalog whether the type carries it, and on either mismatch counts the fault
 * and records the pair for take_event_member_faults() to read and reset.
 */
#include "event_line.h"

#include <atomic>
#include <mutex>

#include "json_text.h"

namespace {

// Shared by every EventLine in the process; the count is atomic, while the text of the last pair
// needs the mutex.
std::atomic<std::size_t> g_member_faults{0};
std::mutex g_last_fault_mutex;
std::string g_last_fault;

using corvid::MemberKind;

bool is_kind(EventMember member, MemberKind kind) { return corvid::event_member_kind(member) == kind; }

void note_member_fault(Event type, EventMember member) {
    g_member_faults.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_last_fault_mutex);
    g_last_fault = std::string(corvid::event_type_name(type)) + "." + std::string(corvid::event_member_name(member));
}

}  // namespace

std::size_t take_event_member_faults(std::string* last) {
    // The exchange reads and zeroes the count in one step, so a fault noted after it goes to the
    // next call's count.
    const std::size_t n = g_member_faults.exchange(0, std::memory_order_relaxed);
    std::lock_guard<std::mutex> lock(g_last_fault_mutex);
    if (last != nullptr) *last = g_last_fault;
    g_last_fault.clear();
    return n;
}

EventLine::EventLine(Event type) : type_(type) {
    const std::string_view name = corvid::event_type_name(type);
    text_.reserve(64 + name.size());
    text_ += "{\"type\":\"";
    text_ += name;
    text_ += '"';
}

EventLine& EventLine::key(EventMember member, bool of_its_kind) {
    // A mismatch is only counted; the member is still written.
    if (!of_its_kind || !corvid::event_carries(type_, member)) note_member_fault(type_, member);
    text_ += ",\"";
    text_ += corvid::event_member_name(member);
    text_ += "\":";
    return *this;
}

EventLine& EventLine::str(EventMember member, std::string_view value) {
    key(member, is_kind(member, MemberKind::Text));
    text_ += '"';
    text_ += json_escape(value);
    text_ += '"';
    return *this;
}

EventLine& EventLine::i64(EventMember member, std::int64_t value) {
    // The signed writer also fits members of the 32-bit kind, while u64 accepts only the 64-bit
    // kind.
    key(member, is_kind(member, MemberKind::Int64) || is_kind(member, MemberKind::Int32));
    text_ += std::to_string(value);
    return *this;
}

EventLine& EventLine::u64(EventMember member, std::uint64_t value) {
    key(member, is_kind(member, MemberKind::Int64));
    text_ += std::to_string(value);
    return *this;
}

EventLine& EventLine::boolean(EventMember member, bool value) {
    key(member, is_kind(member, MemberKind::Bool));
    text_ += value ? "true" : "false";
    return *this;
}

EventLine& EventLine::raw(EventMember member, std::string_view json) {
    key(member, is_kind(member, MemberKind::List));
    text_ += json;
    return *this;
}

EventLine& EventLine::error(std::int64_t code, std::string_view message) {
    i64(EventMember::Code, code);
    if (!message.empty()) str(EventMember::Message, message);
    return *this;
}

// The brace goes on a copy, so text_ stays open and members can still be added after this call.
std::string EventLine::line() const { return text_ + '}'; }
