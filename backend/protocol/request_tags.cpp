/*
 * Backend-side wrappers over the shared request-tag catalog, plus readers for the fields a tag
 * carries after its prefix. after_prefix cuts by the length of the kind's text without checking
 * that the tag really starts with it, so the kind should already have been matched with tag_is.
 */
#include "request_tags.h"

#include "json_fields.h"
#include "json_text.h"

namespace {

// The bytes after the prefix of `t`; empty when the tag is shorter than it.
std::string_view after_prefix(Tag t, std::string_view tag) {
    // A tag exactly as long as the prefix also yields empty: "join:" for Join gives "".
    const std::size_t len = tag_text(t).size();
    return tag.size() > len ? tag.substr(len) : std::string_view();
}

}  // namespace

std::string_view tag_text(Tag t) { return corvid::request_tag_prefix(t); }

const char* tag_name(Tag t) {
    // Kinds outside the catalog's range give "?" rather than indexing past the table.
    return static_cast<std::size_t>(t) < kTagCount ? corvid::kRequestTagRows[static_cast<std::size_t>(t)].name : "?";
}

bool tag_has_fields(Tag t) { return corvid::request_tag_has_fields(t); }

bool tag_is(Tag t, std::string_view tag) { return corvid::request_tag_matches(t, tag); }

std::vector<std::string> tag_fields(Tag t, std::string_view tag, std::size_t max_fields) {
    std::vector<std::string> out;
    std::string_view rest = after_prefix(t, tag);
    // Stops after max_fields - 1 splits so the final push holds the remainder:
    // "history:5:2:clear:0:30" for History with max 3 gives "5", "2", "clear:0:30". The final push
    // also means at least one field is returned, even for max 0.
    while (out.size() + 1 < max_fields) {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) break;
        out.push_back(trim(rest.substr(0, colon)));
        rest = rest.substr(colon + 1);
    }
    out.push_back(trim(rest));
    return out;
}

std::string tag_rest(Tag t, std::string_view tag) { return std::string(after_prefix(t, tag)); }

std::int64_t request_tag_number(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback) {
    std::int64_t v = fallback;
    // The fallback also covers a field that is present but does not parse.
    if (i >= fields.size() || !parse_i64(fields[i], v)) return fallback;
    return v;
}

std::int64_t tag_single_number(Tag t, std::string_view tag) {
    std::int64_t v = 0;
    if (!parse_i64(trim(after_prefix(t, tag)), v)) return 0;
    return v;
}

TdErrorFields read_td_error(const std::string& json) {
    TdErrorFields e;
    e.code = extract_json_int_field(json, "code");
    e.message = extract_json_string_field(json, "message");
    return e;
}
