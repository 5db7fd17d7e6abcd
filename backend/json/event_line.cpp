#include "event_line.h"

#include "json_text.h"

EventLine::EventLine(Event type) : type_(type) {
    const std::string_view name = corvid::event_type_name(type);
    text_.reserve(64 + name.size());
    text_ += "{\"type\":\"";
    text_ += name;
    text_ += '"';
}

EventLine& EventLine::key(std::string_view key) {
    text_ += ",\"";
    text_ += key;
    text_ += "\":";
    return *this;
}

EventLine& EventLine::str(std::string_view key, std::string_view value) {
    this->key(key);
    text_ += '"';
    text_ += json_escape(value);
    text_ += '"';
    return *this;
}

EventLine& EventLine::i64(std::string_view key, std::int64_t value) {
    this->key(key);
    text_ += std::to_string(value);
    return *this;
}

EventLine& EventLine::u64(std::string_view key, std::uint64_t value) {
    this->key(key);
    text_ += std::to_string(value);
    return *this;
}

EventLine& EventLine::boolean(std::string_view key, bool value) {
    this->key(key);
    text_ += value ? "true" : "false";
    return *this;
}

EventLine& EventLine::raw(std::string_view key, std::string_view json) {
    this->key(key);
    text_ += json;
    return *this;
}

EventLine& EventLine::error(std::int64_t code, std::string_view message) {
    i64("code", code);
    if (!message.empty()) str("message", message);
    return *this;
}

std::string EventLine::line() const { return text_ + '}'; }
