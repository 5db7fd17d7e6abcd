/*
 * Splits a request tag after its prefix into trimmed ':'-separated fields, and reads a field as an
 * integer.
 */
#include "tag_fields.h"

#include "json_text.h"

std::vector<std::string> tag_fields(const std::string& tag, std::size_t prefix_len, std::size_t max_fields) {
    std::vector<std::string> out;
    std::string rest = tag.size() > prefix_len ? tag.substr(prefix_len) : std::string();
    // Stops one field short of max_fields so the last field keeps any remaining colons:
    // "h:1:2:a:b" with prefix 2 and max 3 gives "1", "2", "a:b", while max 0 or 1 gives a single
    // field.
    while (out.size() + 1 < max_fields) {
        std::string head, tail;
        if (!split_once(rest, ':', head, tail)) break;
        out.push_back(trim(head));
        rest = tail;
    }
    out.push_back(trim(rest));
    return out;
}

std::int64_t tag_int(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback) {
    std::int64_t v = fallback;
    if (i >= fields.size() || !parse_i64(fields[i], v)) return fallback;
    return v;
}
