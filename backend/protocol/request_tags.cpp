#include "request_tags.h"

#include "json_fields.h"
#include "json_text.h"

std::vector<std::string> request_tag_fields(std::string_view tag, std::size_t prefix_len, std::size_t max_fields) {
    std::vector<std::string> out;
    std::string_view rest = tag.size() > prefix_len ? tag.substr(prefix_len) : std::string_view();
    while (out.size() + 1 < max_fields) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) break;
        out.push_back(trim(rest.substr(0, colon)));
        rest = rest.substr(colon + 1);
    }
    out.push_back(trim(rest));
    return out;
}

std::int64_t request_tag_number(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback) {
    std::int64_t v = fallback;
    if (i >= fields.size() || !parse_i64(fields[i], v)) return fallback;
    return v;
}

std::int64_t request_tag_single_number(std::string_view tag, std::size_t prefix_len) {
    std::int64_t v = 0;
    if (tag.size() < prefix_len || !parse_i64(trim(tag.substr(prefix_len)), v)) return 0;
    return v;
}

TdErrorFields read_td_error(const std::string& json) {
    TdErrorFields e;
    e.code = extract_json_int_field(json, "code");
    e.message = extract_json_string_field(json, "message");
    return e;
}
