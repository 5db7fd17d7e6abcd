#include "json_text.h"

#include "block_scan.h"

#include <cstdio>
#include <cstring>
#include <string.h>

// The four JSON blank bytes; is_c_space below also accepts vertical tab and form feed.
bool is_blank_byte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_hex_digit_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

namespace {

constexpr std::int8_t base64_value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::int8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::int8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::int8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    // Bytes outside the alphabet, '=' included, give -1, which base64_decode treats as invalid.
    return -1;
}

// Callers check is_hex_digit_byte first; any other byte falls into the uppercase branch.
unsigned hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// White space as strtoll skips it before the number.
bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// One to four bytes by range: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

// Each entry is base64_value of its index, so a decode needs one lookup per byte; ROW(n) expands
// to the 16 entries from n to n + 15.
const std::int8_t kDec[256] = {
#define B(c) base64_value(c)
#define ROW(n)                                                                                                 \
    B(n), B(n + 1), B(n + 2), B(n + 3), B(n + 4), B(n + 5), B(n + 6), B(n + 7), B(n + 8), B(n + 9), B(n + 10), \
        B(n + 11), B(n + 12), B(n + 13), B(n + 14), B(n + 15)
    ROW(0),   ROW(16),  ROW(32),  ROW(48),  ROW(64),  ROW(80),  ROW(96), ROW(112), ROW(128),
    ROW(144), ROW(160), ROW(176), ROW(192), ROW(208), ROW(224), ROW(240)
#undef ROW
#undef B
};

// Only JSON blank bytes are trimmed, so a vertical tab or form feed at either end stays.
std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && is_blank_byte(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && is_blank_byte(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool split_once(std::string_view s, char sep, std::string& head, std::string& tail) {
    const std::size_t p = s.find(sep);
    if (p == std::string_view::npos) {
        // Without the separator the whole text is the head and the tail is empty.
        head.assign(s.data(), s.size());
        tail.clear();
        return false;
    }
    // Copy first: head or tail may alias s.
    std::string h(s.substr(0, p));
    std::string t(s.substr(p + 1));
    head.swap(h);
    tail.swap(t);
    return true;
}

// Takes the first space-separated word and leaves the trimmed remainder: "ab  cd ef" returns "ab"
// and leaves "cd ef", while a leading space returns an empty word.
std::string next_param(std::string& rest) {
    std::string head, tail;
    split_once(rest, ' ', head, tail);
    rest = trim(tail);
    return trim(head);
}

std::string to_lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only ASCII capitals change; bytes of 0x80 and above, such as UTF-8, are kept as they
        // are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

bool parse_i64(std::string_view s, std::int64_t& out) {
    const std::string t = trim(s);
    std::size_t i = 0;
    while (i < t.size() && is_c_space(static_cast<unsigned char>(t[i]))) ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        ++i;
    }
    // The negative limit is one larger, so the smallest int64 still parses.
    const std::uint64_t limit = negative ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 63) - 1;
    std::uint64_t value = 0;
    const std::size_t digits_start = i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        const unsigned d = static_cast<unsigned>(t[i] - '0');
        // Checked before each step so the accumulator never overflows: with value
        // 922337203685477580, a digit of 8 fails against the positive limit, while 7 gives exactly
        // the largest int64.
        if (value > (limit - d) / 10) return false;  // outside the signed 64-bit range
        value = value * 10 + d;
    }
    // Needs at least one digit and nothing after the digits, so "12x" and "-" fail.
    if (i == digits_start || i != t.size()) return false;
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

bool base64_decode(std::string_view in, std::string& out) {
    out.clear();
    // Room for three bytes per four input characters, plus a little slack.
    out.reserve(in.size() / 4 * 3 + 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        if (is_blank_byte(c)) continue;
        // The first '=' ends decoding successfully; anything after it is ignored.
        if (c == '=') return true;
        const int v = kDec[c];
        // An invalid byte returns false with `out` holding the bytes decoded before it.
        if (v < 0) return false;
        // Only the low 24 bits are kept; at most 13 bits are ever pending, so none that are still
        // needed are lost.
        acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFFu;
        bits += 6;
        // Every four characters give 24 bits and three bytes; three characters give 18 bits, so
        // two bytes, and the 2 bits left over are dropped.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

bool is_hex_string_even(std::string_view s) {
    // Empty text counts as not a hex string.
    if (s.empty() || s.size() % 2 != 0) return false;
    for (unsigned char c : s) {
        if (!is_hex_digit_byte(c)) return false;
    }
    return true;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return suffix.size() <= s.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool json_contains(std::string_view json, std::string_view needle) {
    // A block search rather than find: needles start with '"' or '{', which occur
    // everywhere in JSON, and find() stops at each of them to compare.
    return block_scan::find_bytes(json, needle) != block_scan::npos;
}

std::size_t json_find(std::string_view json, std::string_view needle, std::size_t from) {
    return block_scan::find_bytes(json, needle, from);
}

bool json_starts_with(std::string_view json, std::string_view prefix) {
    return json.size() >= prefix.size() && json.compare(0, prefix.size(), prefix) == 0;
}

bool parse_hex4(std::string_view s, std::size_t pos, std::uint32_t& out) {
    // The first test keeps the subtraction from wrapping when `pos` is past the end.
    if (pos > s.size() || s.size() - pos < 4) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[pos + i]);
        if (!is_hex_digit_byte(c)) return false;
        v = v * 16 + hex_value(c);
    }
    out = v;
    return true;
}

std::string json_escape(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

std::string json_unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Most texts hold few escapes: the run up to the next backslash is copied whole.
        const void* backslash = std::memchr(s.data() + i, '\\', n - i);
        const std::size_t run_end =
            backslash ? static_cast<std::size_t>(static_cast<const char*>(backslash) - s.data()) : n;
        out.append(s.data() + i, run_end - i);
        i = run_end;
        // The check ensures s[i + 1] exists before the escape letter is read.
        if (i + 1 >= n) break;  // the end, or a trailing backslash, which is dropped
        const char e = s[i + 1];
        switch (e) {
            case '"':
            case '/':
            case '\\':
                out.push_back(e);
                i += 2;
                continue;
            case 'b':
                out.push_back('\b');
                i += 2;
                continue;
            case 'f':
                out.push_back('\f');
                i += 2;
                continue;
            case 'n':
                out.push_back('\n');
                i += 2;
                continue;
            case 'r':
                out.push_back('\r');
                i += 2;
                continue;
            case 't':
                out.push_back('\t');
                i += 2;
                continue;
            case 'u':
                break;
            default:
                // An unknown escape keeps its letter without the backslash, so \x gives x.
                out.push_back(e);
                i += 2;
                continue;
        }
        std::uint32_t unit = 0;
        if (!parse_hex4(s, i + 2, unit)) {
            i += 2;  // drop "\u" and go on with what follows
            continue;
        }
        std::uint32_t cp = unit;
        std::size_t used = 6;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 7 < n && s[i + 6] == '\\' && s[i + 7] == 'u') {
            std::uint32_t low = 0;
            if (parse_hex4(s, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + (unit - 0xD800) * 1024 + (low - 0xDC00);
                used = 12;
            }
        }
        // A high surrogate without a valid low partner, or any other unit, is written as its own
        // code point, using 6 bytes.
        append_utf8(out, cp);
        i += used;
    }
    return out;
}

std::string make_json_string_array(const std::vector<std::string>& items) {
    std::string out;
    out.reserve(items.size() * 10 + 8);
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Commas go only between items; an empty list gives [].
        if (i) out.push_back(',');
        out.push_back('"');
        out += json_escape(items[i]);
        out.push_back('"');
    }
    out.push_back(']');
    return out;
}

bool json_has_extra(std::string_view json, std::string_view tag) {
    std::string needle;
    needle.reserve(tag.size() + 12);
    // The needle is "@extra":"<tag>" written compactly and the tag is not escaped, so it matches
    // only compact text where the tag needs no escaping.
    needle += "\"@extra\":\"";
    needle.append(tag.data(), tag.size());
    needle.push_back('"');
    return json_contains(json, needle);
}

std::string base64_encode(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four output characters for each started group of three bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                     static_cast<unsigned char>(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    std::size_t rest = bytes.size() - i;
    // One leftover byte gives two characters and "=="; two give three characters and "=".
    if (rest) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Quotes around the escaped text, the same form as EventLine::str writes.
std::string json_quoted(std::string_view s) { return "\"" + json_escape(s) + "\""; }

// Decimal as std::to_string writes it, with a leading '-' for negatives.
std::string num(std::int64_t v) { return std::to_string(v); }
