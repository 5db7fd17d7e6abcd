/*
 * Reads single member values out of JSON text by searching for the literal key bytes rather than
 * parsing. Every reader finds the key with find_key_end, skips blanks to the value and then
 * applies a value reader that returns a sentinel when the value is absent or malformed. Array
 * readers walk elements from just after the opening bracket until the first element of another
 * shape or the count limit. JsonMembers locates several keys in one pass at construction and
 * serves later reads from the stored positions, falling back to a fresh search for other names.
 */
#include "json_fields.h"

#include "block_scan.h"
#include "json_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string.h>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Position just after the first "name": (or "name":[ when `array`), or npos.
std::size_t find_key_end(std::string_view json, std::string_view name, bool array) {
    if (name.empty()) return npos;
    // Keys of up to 60 name bytes are built in this stack buffer; longer ones use the string.
    char small[64];
    std::string big;
    char* key = small;
    // Two quotes and a colon, plus '[' for arrays: name "id" gives "id": of 5 bytes, or "id":[ of
    // 6.
    const std::size_t key_len = name.size() + (array ? 4 : 3);
    if (key_len > sizeof small) {
        big.resize(key_len);
        key = &big[0];
    }
    key[0] = '"';
    std::memcpy(key + 1, name.data(), name.size());
    key[name.size() + 1] = '"';
    key[name.size() + 2] = ':';
    if (array) key[name.size() + 3] = '[';
    const std::size_t at = block_scan::find_bytes(json, std::string_view(key, key_len));
    if (at == npos) return npos;
    const std::size_t end = at + key_len;
    // A key that ends exactly at the end of the text has no room for a value and counts as absent.
    return end < json.size() ? end : npos;
}

// Position of the value after a member key ending at `p` and any blanks, or npos.
std::size_t skip_to_value(std::string_view json, std::size_t p) {
    if (p == npos) return npos;
    while (p < json.size() && is_blank_byte(static_cast<unsigned char>(json[p]))) ++p;
    // Only blanks are skipped; a text that ends in blanks after the key has no value.
    return p < json.size() ? p : npos;
}

// Position of the value after the member key and any blanks, or npos.
std::size_t find_value(std::string_view json, std::string_view name) {
    return skip_to_value(json, find_key_end(json, name, false));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads an optional '-' and at least one digit from `p`, leaving `p` after the last
// digit. Values outside the signed 64-bit range are treated as malformed.
bool read_decimal(std::string_view json, std::size_t& p, std::int64_t& out) {
    bool negative = false;
    if (p < json.size() && json[p] == '-') {
        negative = true;
        ++p;
    }
    const std::size_t start = p;
    while (p < json.size() && is_digit(json[p])) ++p;
    // A lone '-' or no digit at all is malformed, and `p` is left just past the '-'.
    if (p == start) return false;
    // Past its leading zeros a number within 64 bits has at most 19 digits, and 19
    // digits never overflow the unsigned accumulator, so the range is checked once.
    std::size_t first = start;
    while (first < p && json[first] == '0') ++first;
    // "00042" starts its digit count at '4'; "0" alone leaves no digits and a value of 0.
    if (p - first > 19) return false;
    std::uint64_t value = 0;
    for (std::size_t k = first; k < p; ++k) value = value * 10 + static_cast<unsigned>(json[k] - '0');
    // The negative limit is one larger: "-9223372036854775808" gives value 2^63, which passes, and
    // 0 - value wraps to the bit pattern of the smallest int64.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    if (value > limit) return false;
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

std::size_t string_body_end(std::string_view json, std::size_t p) { return block_scan::string_body_end(json, p); }

std::size_t object_end(std::string_view json, std::size_t p) { return block_scan::object_end(json, p); }

// Skips blanks and commas between array elements.
std::size_t skip_separators(std::string_view json, std::size_t p) {
    while (p < json.size() && (json[p] == ',' || is_blank_byte(static_cast<unsigned char>(json[p])))) ++p;
    return p;
}

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The value readers below start at the value's first byte (npos: no value) and give
// the sentinels of the header.

std::int64_t int_value_at(std::string_view json, std::size_t p) {
    if (p == npos) return -1;
    std::int64_t v = 0;
    return read_decimal(json, p, v) ? v : -1;
}

std::int64_t loose_int_value_at(std::string_view json, std::size_t p) {
    if (p == npos) return -1;
    // A quoted number must begin right after the quote: "\"12\"" gives 12, while "\" 12\"" and
    // "\"12a\"" give -1.
    const bool quoted = json[p] == '"';
    if (quoted) ++p;
    std::int64_t v = 0;
    if (!read_decimal(json, p, v)) return -1;
    if (!quoted) return v;
    while (p < json.size() && is_blank_byte(static_cast<unsigned char>(json[p]))) ++p;
    return p < json.size() && json[p] == '"' ? v : -1;
}

bool bool_value_at(std::string_view json, std::size_t p, bool& out) {
    if (p == npos) return false;
    const std::string_view rest = json.substr(p);
    if (rest.size() >= 4 && rest.compare(0, 4, "true") == 0) {
        out = true;
        return true;
    }
    if (rest.size() >= 5 && rest.compare(0, 5, "false") == 0) {
        out = false;
        return true;
    }
    return false;
}

std::string string_value_at(std::string_view json, std::size_t p) {
    // At least one byte must follow the opening quote for a body to be scanned; otherwise the
    // result is "".
    if (p == npos || json[p] != '"' || p + 1 >= json.size()) return std::string();
    const std::size_t end = string_body_end(json, p + 1);
    if (end == npos) return std::string();
    // `end` holds the closing quote, so the body is the bytes strictly between the quotes.
    return json_unescape(json.substr(p + 1, end - p - 1));
}

}  // namespace

std::int64_t extract_json_int_field(std::string_view json, std::string_view name) {
    return int_value_at(json, find_value(json, name));
}

std::int64_t extract_json_int64_field_loose(std::string_view json, std::string_view name) {
    return loose_int_value_at(json, find_value(json, name));
}

bool extract_json_bool_field(std::string_view json, std::string_view name, bool& out) {
    return bool_value_at(json, find_value(json, name), out);
}

std::string extract_json_string_field(std::string_view json, std::string_view name) {
    return string_value_at(json, find_value(json, name));
}

bool extract_json_string_from_pos(std::string_view json, std::size_t pos, std::string& out) {
    // `pos` is already past the opening quote, so the scan starts directly on the body.
    if (pos >= json.size()) return false;
    const std::size_t end = string_body_end(json, pos);
    if (end == npos) return false;
    out = json_unescape(json.substr(pos, end - pos));
    return true;
}

bool read_int_at(const std::string& text, std::size_t pos, std::int64_t& value) {
    if (pos >= text.size()) return false;
    const char c = text[pos];
    // strtoll would skip blanks first; the number must start right at `pos`.
    if (c != '-' && c != '+' && (c < '0' || c > '9')) return false;
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    // errno is cleared first so an out-of-range value, which strtoll reports only through errno,
    // is told apart from a leftover earlier error.
    errno = 0;
    const long long v = std::strtoll(start, &end, 10);
    if (end == start || errno != 0) return false;
    value = v;
    return true;
}

std::string_view extract_json_object_view_at(std::string_view json, std::size_t pos) {
    if (pos >= json.size() || json[pos] != '{') return std::string_view();
    const std::size_t end = object_end(json, pos);
    if (end == npos) return std::string_view();
    // `end` is the index of the closing brace, hence the + 1 to include it.
    return json.substr(pos, end - pos + 1);
}

std::string extract_json_object_raw_at(std::string_view json, std::size_t pos) {
    return std::string(extract_json_object_view_at(json, pos));
}

std::string_view extract_json_object_field_view(std::string_view json, std::string_view name) {
    const std::size_t p = find_value(json, name);
    if (p == npos) return std::string_view();
    return extract_json_object_view_at(json, p);
}

std::string extract_json_object_field_raw(std::string_view json, std::string_view name) {
    return std::string(extract_json_object_field_view(json, name));
}

std::vector<std::string> extract_json_string_array_field(std::string_view json, std::string_view name) {
    std::vector<std::string> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    // The limit is kJsonStringArrayMax (16); ']' or a non-string element ends the loop like a
    // malformed one does.
    while (out.size() < kJsonStringArrayMax) {
        p = skip_separators(json, p);
        if (p >= json.size() || json[p] != '"' || p + 1 >= json.size()) break;
        const std::size_t end = string_body_end(json, p + 1);
        if (end == npos) break;
        out.push_back(json_unescape(json.substr(p + 1, end - p - 1)));
        // Resumes after the closing quote; the following comma and blanks are skipped at the top
        // of the loop.
        p = end + 1;
    }
    return out;
}

std::vector<std::string_view> extract_json_object_array_field_views(std::string_view json, std::string_view name,
                                                                    std::size_t max_count) {
    // The views point into `json`, which must outlive them.
    std::vector<std::string_view> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    while (out.size() < max_count) {
        p = skip_separators(json, p);
        if (p >= json.size() || json[p] != '{') break;
        const std::size_t end = object_end(json, p);
        if (end == npos) break;
        out.push_back(json.substr(p, end - p + 1));
        p = end + 1;
    }
    return out;
}

std::vector<std::string> extract_json_object_array_field_raw(std::string_view json, std::string_view name,
                                                             std::size_t max_count) {
    const std::vector<std::string_view> views = extract_json_object_array_field_views(json, name, max_count);
    // Each view is copied into its own string, so the result no longer depends on `json`.
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::int64_t> extract_json_int64_array_field(std::string_view json, std::string_view name,
                                                         std::size_t max_count) {
    std::vector<std::int64_t> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    while (out.size() < max_count) {
        p = skip_separators(json, p);
        if (p >= json.size() || json[p] == ']') break;
        // Element syntax as strtoll reads it in base 10: white space, a sign, digits.
        while (p < json.size() && is_c_space(json[p])) ++p;
        bool plus = false;
        if (p < json.size() && json[p] == '+') {
            plus = true;
            ++p;
        }
        // A '+' followed by '-' is not a number and ends the list; "[1, +2,-3]" gives 1, 2 and -3.
        if (plus && p < json.size() && json[p] == '-') break;
        std::int64_t v = 0;
        // A byte that is neither separator, ']' nor a number stops reading, keeping the elements
        // read so far.
        if (!read_decimal(json, p, v)) break;
        out.push_back(v);
    }
    return out;
}

JsonMembers::JsonMembers(std::string_view json, std::initializer_list<std::string_view> names) : json_(json) {
    // Names past kMaxNames (16) are not stored, and value_pos searches for them one at a time.
    count_ = names.size() < kMaxNames ? names.size() : kMaxNames;
    std::size_t k = 0;
    for (std::string_view name : names) {
        if (k == count_) break;
        names_[k++] = name;
    }
    // Given names_ and count_, the block scan fills key_ends_ with one key end per name, which
    // value_pos then reads.
    block_scan::find_member_keys(json_, names_.data(), count_, key_ends_.data());
}

std::size_t JsonMembers::value_pos(std::string_view name) const {
    // With a name given twice, the first stored slot answers.
    for (std::size_t k = 0; k < count_; ++k)
        if (names_[k] == name) return skip_to_value(json_, key_ends_[k]);
    // A name not given at construction costs a full search of the text.
    return find_value(json_, name);
}

std::int64_t JsonMembers::int_field(std::string_view name) const { return int_value_at(json_, value_pos(name)); }

std::int64_t JsonMembers::int64_field_loose(std::string_view name) const {
    return loose_int_value_at(json_, value_pos(name));
}

bool JsonMembers::bool_field(std::string_view name, bool& out) const {
    return bool_value_at(json_, value_pos(name), out);
}

std::string JsonMembers::string_field(std::string_view name) const { return string_value_at(json_, value_pos(name)); }

std::string_view JsonMembers::object_field_view(std::string_view name) const {
    const std::size_t p = value_pos(name);
    if (p == npos) return std::string_view();
    return extract_json_object_view_at(json_, p);
}
