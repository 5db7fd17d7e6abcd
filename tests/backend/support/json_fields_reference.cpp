/*
 * Finds a named member by a plain byte search for the quoted name followed directly by a colon,
 * without parsing the surrounding structure, then reads the value found there. find_key_end builds
 * and locates the key, find_value skips blanks to the value, and each extract function reads an
 * integer, bool, string, raw object or array from that point. The first textual match wins even if
 * it sits inside a nested object, and a key written with a blank before its colon is not found.
 * Failure comes back as -1, false, an empty string or an empty vector.
 */
#include "json_fields_reference.h"

#include "json_text.h"

#include <cstring>
#include <string.h>

namespace {

constexpr std::size_t npos = std::string_view::npos;

// memmem finds the first occurrence; the size check returns npos early for a needle longer than
// the text.
std::size_t find_bytes(std::string_view hay, std::string_view needle) {
    if (needle.size() > hay.size()) return npos;
    const void* p = memmem(hay.data(), hay.size(), needle.data(), needle.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - hay.data()) : npos;
}

// Position just after the first "name": (or "name":[ when `array`), or npos.
std::size_t find_key_end(std::string_view json, std::string_view name, bool array) {
    // An empty name never matches.
    if (name.empty()) return npos;
    // Keys of up to 64 bytes are built on the stack; longer ones use the string's buffer.
    char small[64];
    std::string big;
    char* key = small;
    // The key is the name plus two quotes and a colon, and a '[' for arrays. For example, the name
    // id gives a 5-byte key, or 6 bytes when array is set.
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
    const std::size_t at = find_bytes(json, std::string_view(key, key_len));
    if (at == npos) return npos;
    const std::size_t end = at + key_len;
    // A key at the very end of the text has no value after it, so it counts as not found.
    return end < json.size() ? end : npos;
}

// Position of the value after the member key and any blanks, or npos.
std::size_t find_value(std::string_view json, std::string_view name) {
    std::size_t p = find_key_end(json, name, false);
    if (p == npos) return npos;
    while (p < json.size() && is_blank_byte(static_cast<unsigned char>(json[p]))) ++p;
    return p < json.size() ? p : npos;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads an optional '-' and at least one digit from `p`. Values outside the
// signed 64-bit range are treated as malformed.
bool read_decimal(std::string_view json, std::size_t& p, std::int64_t& out) {
    bool negative = false;
    if (p < json.size() && json[p] == '-') {
        negative = true;
        ++p;
    }
    // The magnitude limit is 2^63 for a negative number and 2^63-1 otherwise. So
    // -9223372036854775808 is accepted, while 9223372036854775808 is malformed.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    const std::size_t start = p;
    bool overflow = false;
    for (; p < json.size() && is_digit(json[p]); ++p) {
        const unsigned d = static_cast<unsigned>(json[p] - '0');
        // value*10+d stays within limit exactly when value <= (limit-d)/10. With limit 2^63-1 and
        // value 922337203685477580, digit 7 still fits, but digit 8 sets overflow. Digits keep
        // being consumed after overflow, so p ends past the whole run.
        if (value > (limit - d) / 10)
            overflow = true;
        else
            value = value * 10 + d;
    }
    // A lone '-' or no digit at all fails, and p may already have moved past the sign.
    if (p == start || overflow) return false;
    // Negation is done on the unsigned value, so a magnitude of 2^63 becomes the most negative
    // 64-bit value without signed overflow.
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

// From just after an opening quote: index of the closing quote, or npos.
std::size_t string_body_end(std::string_view json, std::size_t p) {
    while (p < json.size()) {
        const char c = json[p];
        // A backslash skips the next byte, so an escaped quote does not end the string. A
        // backslash as the last byte steps past the end and the loop ends with npos.
        if (c == '\\') {
            p += 2;
        } else if (c == '"') {
            return p;
        } else {
            ++p;
        }
    }
    return npos;
}

// From an opening brace: index of its matching closing brace, or npos.
std::size_t object_end(std::string_view json, std::size_t p) {
    // Braces are counted only outside strings, and brackets are not tracked. Called at an opening
    // brace, the first step makes depth 1, and the brace that returns depth to 0 is the answer.
    int depth = 0;
    bool in_string = false;
    for (; p < json.size(); ++p) {
        const char c = json[p];
        if (in_string) {
            if (c == '\\')
                ++p;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return p;
        }
    }
    return npos;
}

// Skips blanks and commas between array elements.
std::size_t skip_separators(std::string_view json, std::size_t p) {
    while (p < json.size() && (json[p] == ',' || is_blank_byte(static_cast<unsigned char>(json[p])))) ++p;
    return p;
}

// The C isspace set in the default locale: space plus tab, line feed, vertical tab, form feed and
// carriage return.
bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

namespace reference_scanners {

// Only an unquoted integer is read; a quoted number, a string or a malformed or overflowing number
// gives -1.
std::int64_t extract_json_int_field(std::string_view json, std::string_view name) {
    std::size_t p = find_value(json, name);
    if (p == npos) return -1;
    std::int64_t v = 0;
    return read_decimal(json, p, v) ? v : -1;
}

std::int64_t extract_json_int64_field_loose(std::string_view json, std::string_view name) {
    std::size_t p = find_value(json, name);
    if (p == npos) return -1;
    // Accepts 123 as well as "123". A quoted number needs its closing quote after optional blanks,
    // so "12a" gives -1.
    const bool quoted = json[p] == '"';
    if (quoted) ++p;
    std::int64_t v = 0;
    if (!read_decimal(json, p, v)) return -1;
    if (!quoted) return v;
    while (p < json.size() && is_blank_byte(static_cast<unsigned char>(json[p]))) ++p;
    return p < json.size() && json[p] == '"' ? v : -1;
}

bool extract_json_bool_field(std::string_view json, std::string_view name, bool& out) {
    const std::size_t p = find_value(json, name);
    if (p == npos) return false;
    const std::string_view rest = json.substr(p);
    // Only a prefix is compared, so a value starting with true reads as true whatever follows.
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

std::string extract_json_string_field(std::string_view json, std::string_view name) {
    const std::size_t p = find_value(json, name);
    // A value that is not a string, a lone quote at the end, or a string with no closing quote all
    // give an empty string, the same as an empty string value.
    if (p == npos || json[p] != '"' || p + 1 >= json.size()) return std::string();
    const std::size_t end = string_body_end(json, p + 1);
    if (end == npos) return std::string();
    return json_unescape(json.substr(p + 1, end - p - 1));
}

// `pos` must point just after the opening quote; the text up to the next unescaped quote is
// unescaped into out.
bool extract_json_string_from_pos(std::string_view json, std::size_t pos, std::string& out) {
    if (pos >= json.size()) return false;
    const std::size_t end = string_body_end(json, pos);
    if (end == npos) return false;
    out = json_unescape(json.substr(pos, end - pos));
    return true;
}

std::string extract_json_object_raw_at(std::string_view json, std::size_t pos) {
    if (pos >= json.size() || json[pos] != '{') return std::string();
    const std::size_t end = object_end(json, pos);
    if (end == npos) return std::string();
    return std::string(json.substr(pos, end - pos + 1));
}

std::string extract_json_object_field_raw(std::string_view json, std::string_view name) {
    const std::size_t p = find_value(json, name);
    if (p == npos) return std::string();
    return extract_json_object_raw_at(json, p);
}

std::vector<std::string> extract_json_string_array_field(std::string_view json, std::string_view name) {
    std::vector<std::string> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    // Reads at most 16 strings. The first element that is not a string, such as the closing
    // bracket or a number, ends the list without error.
    while (out.size() < 16) {
        p = skip_separators(json, p);
        if (p >= json.size() || json[p] != '"' || p + 1 >= json.size()) break;
        const std::size_t end = string_body_end(json, p + 1);
        if (end == npos) break;
        out.push_back(json_unescape(json.substr(p + 1, end - p - 1)));
        p = end + 1;
    }
    return out;
}

std::vector<std::string> extract_json_object_array_field_raw(std::string_view json, std::string_view name,
                                                             std::size_t max_count) {
    std::vector<std::string> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    while (out.size() < max_count) {
        p = skip_separators(json, p);
        // As with strings, the first element that is not an object ends the list, and at most
        // max_count objects are taken.
        if (p >= json.size() || json[p] != '{') break;
        const std::size_t end = object_end(json, p);
        if (end == npos) break;
        out.emplace_back(json.substr(p, end - p + 1));
        p = end + 1;
    }
    return out;
}

std::vector<std::int64_t> extract_json_int64_array_field(std::string_view json, std::string_view name,
                                                         std::size_t max_count) {
    std::vector<std::int64_t> out;
    std::size_t p = find_key_end(json, name, true);
    if (p == npos) return out;
    while (out.size() < max_count) {
        p = skip_separators(json, p);
        // An empty array, or reaching the closing bracket, ends the list.
        if (p >= json.size() || json[p] == ']') break;
        // Element syntax as strtoll reads it in base 10: white space, a sign, digits.
        while (p < json.size() && is_c_space(json[p])) ++p;
        bool plus = false;
        if (p < json.size() && json[p] == '+') {
            plus = true;
            ++p;
        }
        // After blanks, one '+' is accepted and then read_decimal's optional '-'; "+-" is refused.
        // Trailing text ends the list on the next pass: [1.5] gives just 1, since '.' is neither a
        // separator nor a digit.
        if (plus && p < json.size() && json[p] == '-') break;
        std::int64_t v = 0;
        if (!read_decimal(json, p, v)) break;
        out.push_back(v);
    }
    return out;
}

}  // namespace reference_scanners
