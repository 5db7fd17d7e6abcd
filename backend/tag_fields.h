// Reading request tags back: "<prefix><field>:<field>:..." with each field trimmed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The ':'-separated fields after `prefix_len` bytes of `tag`; the last field is
// the whole remainder.
std::vector<std::string> tag_fields(const std::string& tag, std::size_t prefix_len, std::size_t max_fields);
// Field `i` read as a 64-bit integer; `fallback` when absent or not a number.
std::int64_t tag_int(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback = 0);
