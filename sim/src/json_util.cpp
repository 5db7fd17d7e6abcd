/*
 * Reads typed members from JSON objects, falling back to a default when the object, the member or
 * its type does not fit. json_i64 also accepts plain decimal strings, since 64-bit numbers travel
 * as text. The file also produces compact text and counts the UTF-16 length of UTF-8 text.
 */
#include "json_util.h"

namespace zsim {

int64_t json_i64(const Json& obj, const char* key, int64_t fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_unsigned()) return static_cast<int64_t>(it->get<uint64_t>());
    // The cast truncates toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (it->is_number_float()) return static_cast<int64_t>(it->get<double>());
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        if (s.empty()) return fallback;
        size_t pos = 0;
        bool negative = false;
        if (s[0] == '-') {
            negative = true;
            pos = 1;
        }
        // A lone "-" has no digits and gives the fallback.
        if (pos >= s.size()) return fallback;
        uint64_t value = 0;
        for (; pos < s.size(); ++pos) {
            if (s[pos] < '0' || s[pos] > '9') return fallback;
            uint64_t digit = static_cast<uint64_t>(s[pos] - '0');
            // Checked before multiplying, so a value above the 64-bit range gives the fallback
            // instead of wrapping.
            if (value > (UINT64_MAX - digit) / 10) return fallback;
            value = value * 10 + digit;
        }
        if (!negative && value > static_cast<uint64_t>(INT64_MAX)) return fallback;
        // Negative values may reach 2^63, so "-9223372036854775808" is accepted while
        // "9223372036854775808" is not.
        if (negative && value > static_cast<uint64_t>(INT64_MAX) + 1) return fallback;
        // Negating in unsigned arithmetic avoids signed overflow; 2^63 becomes INT64_MIN.
        return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
    }
    return fallback;
}

std::string json_str(const Json& obj, const char* key, const std::string& fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

bool json_bool(const Json& obj, const char* key, bool fallback) {
    if (!obj.is_object()) return fallback;
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_boolean()) return fallback;
    return it->get<bool>();
}

std::string json_member_type(const Json& obj, const char* key) {
    if (!obj.is_object()) return "";
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) return "";
    return json_str(*it, "@type");
}

// No indentation, with non-ASCII text written as is rather than escaped.
std::string dump_compact(const Json& obj) { return obj.dump(-1, ' ', false, Json::error_handler_t::replace); }

int32_t utf16_length(const std::string& utf8) {
    int32_t units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        // Counts one unit per lead byte and two when the lead starts a four-byte sequence. "é😀"
        // (C3 A9, F0 9F 98 80) gives 1 + 2 = 3.
        units += (c >= 0xF0) ? 2 : 1;      // 4-byte sequences are surrogate pairs
    }
    return units;
}

}  // namespace zsim
