#include "request_tags.h"

#include "json_fields.h"
#include "json_text.h"

namespace {

struct TagRow {
    const char* name;
    std::string_view text;
};

constexpr TagRow kTags[] = {
#define CORVID_TAG_ROW(name, text) {#name, text},
    CORVID_REQUEST_TAGS(CORVID_TAG_ROW)
#undef CORVID_TAG_ROW
};
static_assert(sizeof(kTags) / sizeof(kTags[0]) == kTagCount, "one row per tag");

const TagRow& row(Tag t) { return kTags[static_cast<std::size_t>(t)]; }

// The bytes after the prefix of `t`; empty when the tag is shorter than it.
std::string_view after_prefix(Tag t, std::string_view tag) {
    const std::size_t len = row(t).text.size();
    return tag.size() > len ? tag.substr(len) : std::string_view();
}

}  // namespace

std::string_view tag_text(Tag t) { return row(t).text; }

const char* tag_name(Tag t) { return static_cast<std::size_t>(t) < kTagCount ? row(t).name : "?"; }

bool tag_has_fields(Tag t) { return !row(t).text.empty() && row(t).text.back() == ':'; }

bool tag_is(Tag t, std::string_view tag) {
    const std::string_view text = row(t).text;
    return tag_has_fields(t) ? tag.substr(0, text.size()) == text : tag == text;
}

std::vector<std::string> tag_fields(Tag t, std::string_view tag, std::size_t max_fields) {
    std::vector<std::string> out;
    std::string_view rest = after_prefix(t, tag);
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
