// The member scanners as they were first written: one byte at a time, every member
// searched from the start of the text. The fast scanners of backend/json must give
// the same result for every input; the differential test and the scanner fuzzer hold
// them against this copy. Do not speed it up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference_scanners {

std::int64_t extract_json_int_field(std::string_view json, std::string_view name);
std::int64_t extract_json_int64_field_loose(std::string_view json, std::string_view name);
bool extract_json_bool_field(std::string_view json, std::string_view name, bool& out);
std::string extract_json_string_field(std::string_view json, std::string_view name);
bool extract_json_string_from_pos(std::string_view json, std::size_t pos, std::string& out);
std::string extract_json_object_field_raw(std::string_view json, std::string_view name);
std::string extract_json_object_raw_at(std::string_view json, std::size_t pos);
std::vector<std::string> extract_json_string_array_field(std::string_view json, std::string_view name);
std::vector<std::string> extract_json_object_array_field_raw(std::string_view json, std::string_view name,
                                                             std::size_t max_count);
std::vector<std::int64_t> extract_json_int64_array_field(std::string_view json, std::string_view name,
                                                         std::size_t max_count);

}  // namespace reference_scanners
