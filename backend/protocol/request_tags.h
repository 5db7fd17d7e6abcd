// Reading request tags and error answers back: the fields a handler put into a
// request's "@extra", and the code and message of a ZUVov error object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The ':'-separated fields after `prefix_len` bytes of `tag`, each trimmed. With
// `max_fields`, the last field is the whole remainder, colons and all.
std::vector<std::string> request_tag_fields(std::string_view tag, std::size_t prefix_len,
                                            std::size_t max_fields = SIZE_MAX);

// Field `i` read as a 64-bit integer; `fallback` when absent or not a number.
std::int64_t request_tag_number(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback = 0);

// The single number after the prefix (the whole rest), 0 when it does not parse.
std::int64_t request_tag_single_number(std::string_view tag, std::size_t prefix_len);

struct TdErrorFields {
    std::int64_t code = -1;  // -1 when the error has none
    std::string message;
};

TdErrorFields read_td_error(const std::string& json);
