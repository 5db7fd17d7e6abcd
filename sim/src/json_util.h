// Small helpers over nlohmann::ordered_json. Every object the library writes is an
// ordered_json built member by member, so the text keeps the order we insert in.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace zsim {

using Json = nlohmann::ordered_json;

// Reads an integer member that may arrive as a number or, for 64-bit values, as a
// decimal string. Anything else gives the fallback.
int64_t json_i64(const Json& obj, const char* key, int64_t fallback = 0);
std::string json_str(const Json& obj, const char* key, const std::string& fallback = "");
bool json_bool(const Json& obj, const char* key, bool fallback = false);
// The "@type" of a member object, or "" when the member is absent or not an object.
std::string json_member_type(const Json& obj, const char* key);

// 64-bit integers travel as decimal strings in the library's JSON.
inline std::string int64_text(int64_t value) { return std::to_string(value); }

// Compact text, invalid UTF-8 replaced rather than thrown on.
std::string dump_compact(const Json& obj);

// Length of a UTF-8 text in UTF-16 code units, as entity offsets count them.
int32_t utf16_length(const std::string& utf8);

}  // namespace zsim
