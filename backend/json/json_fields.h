// Scanners that read one member's value straight out of ZUVov's JSON text.
//
// They look at the FIRST occurrence of the member key ("name":) anywhere in the
// text, at any depth. A caller that needs a member of one particular nested object
// cuts that object out first (extract_json_object_field_raw) and scans the cut.
// ZUVov writes compact JSON with "@type" first and members in schema order, which
// is what makes this reliable.
//
// Absent or malformed values give sentinels: -1 for integers, "" for strings and
// objects, an empty list for arrays, false (output untouched) for flag scanners.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Bare decimal integer: optional '-', digits; reading stops at the first
// non-digit. Quoted numbers, null, '+' and values outside 64 bits give -1.
std::int64_t extract_json_int_field(std::string_view json, std::string_view name);

// As above, but also accepts the number inside quotation marks (ZUVov's int64
// form, e.g. a chat position's "order"); blanks may precede the closing quote.
std::int64_t extract_json_int64_field_loose(std::string_view json, std::string_view name);

// true/false value; anything else leaves `out` untouched and returns false.
bool extract_json_bool_field(std::string_view json, std::string_view name, bool& out);

// String value, unescaped. Missing, not a string or unterminated: "".
std::string extract_json_string_field(std::string_view json, std::string_view name);

// Reads a string body starting at `pos` (just after the opening quote) up to the
// closing quote, unescaped into `out`. False (out untouched) when unterminated.
bool extract_json_string_from_pos(std::string_view json, std::size_t pos, std::string& out);

// A decimal integer (optional sign) starting exactly at `pos`, for readers that found the
// member's key themselves; reading stops at the first non-digit. False (value untouched)
// without a digit there, for blanks before it, and outside the 64-bit range.
bool read_int_at(const std::string& text, std::size_t pos, std::int64_t& value);

// The raw text of an object value, braces included; "" when not a balanced object.
std::string extract_json_object_field_raw(std::string_view json, std::string_view name);
// The same text as a view into `json`, for readers that scan it at once without a copy.
std::string_view extract_json_object_field_view(std::string_view json, std::string_view name);

// The raw object starting at `pos` (which must hold '{'); "" otherwise.
std::string extract_json_object_raw_at(std::string_view json, std::size_t pos);
std::string_view extract_json_object_view_at(std::string_view json, std::size_t pos);

// Maximum number of elements extract_json_string_array_field returns.
constexpr std::size_t kJsonStringArrayMax = 16;

// "name":[ ... ] with no blank before '['. Elements of another type end the list;
// a list that ends early holds what was read before.
std::vector<std::string> extract_json_string_array_field(std::string_view json, std::string_view name);
std::vector<std::string> extract_json_object_array_field_raw(std::string_view json, std::string_view name,
                                                             std::size_t max_count);
std::vector<std::string_view> extract_json_object_array_field_views(std::string_view json, std::string_view name,
                                                                    std::size_t max_count);
std::vector<std::int64_t> extract_json_int64_array_field(std::string_view json, std::string_view name,
                                                         std::size_t max_count);

// Several members of one text found in a single pass, for a reader that needs many:
// each read gives exactly what the scanner of the same name above gives. A name not
// given at construction is searched on its own; names past the first 16 are dropped.
// The text must outlive the object.
class JsonMembers {
public:
    static constexpr std::size_t kMaxNames = 16;

    JsonMembers(std::string_view json, std::initializer_list<std::string_view> names);

    std::int64_t int_field(std::string_view name) const;
    std::int64_t int64_field_loose(std::string_view name) const;
    bool bool_field(std::string_view name, bool& out) const;
    std::string string_field(std::string_view name) const;
    std::string_view object_field_view(std::string_view name) const;

private:
    std::size_t value_pos(std::string_view name) const;

    std::string_view json_;
    std::array<std::string_view, kMaxNames> names_{};
    std::array<std::size_t, kMaxNames> key_ends_{};
    std::size_t count_ = 0;
};
