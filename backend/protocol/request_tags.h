// Request tags as the backend builds and reads them: the sender builds a tag with
// make_tag(), the dispatcher (dispatch.cpp) recognises it with tag_is(), and the handler
// reads its fields with tag_fields(). The table of kinds is the shared catalog
// (common/request_tag_catalog.h); Tag is its enum under the backend's short name.
// Also here: the code and message of a ZUVov error object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/request_tag_catalog.h"

using Tag = corvid::RequestTag;

constexpr std::size_t kTagCount = corvid::kRequestTagCount;

// The table's text: the prefix with its colon ("join:"), or the bare word ("getMe").
std::string_view tag_text(Tag t);
// "Join", "GetMe", ... for logs and tests.
const char* tag_name(Tag t);
// True for a tag that carries fields after its prefix.
bool tag_has_fields(Tag t);

// True when `tag` is of kind `t`: it starts with the prefix, or is exactly the bare word.
bool tag_is(Tag t, std::string_view tag);

namespace request_tag_detail {
inline void append_field(std::string& out, std::int64_t v) { out += std::to_string(v); }
inline void append_field(std::string& out, std::string_view s) { out.append(s.data(), s.size()); }
template <class T>
void append_any(std::string& out, const T& v) {
    if constexpr (std::is_integral_v<T>) {
        append_field(out, static_cast<std::int64_t>(v));
    } else {
        append_field(out, std::string_view(v));
    }
}
}  // namespace request_tag_detail

// The tag of kind `t` with its fields: make_tag(Tag::Join, 5) is "join:5",
// make_tag(Tag::History, 5, 2, "clear", 0, 30) is "history:5:2:clear:0:30", and
// make_tag(Tag::GetMe) is "getMe". Numbers are written in decimal, texts as they are.
template <class... Fields>
std::string make_tag(Tag t, const Fields&... fields) {
    std::string out(tag_text(t));
    if constexpr (sizeof...(Fields) > 0) {
        std::size_t n = 0;
        auto put = [&](const auto& field) {
            if (n++ != 0) out += ':';
            request_tag_detail::append_any(out, field);
        };
        (put(fields), ...);
    }
    return out;
}

// The ':'-separated fields of `tag` after the prefix of `t`, each trimmed. With
// `max_fields`, the last field is the whole remainder, colons and all. A tag
// shorter than its prefix gives one empty field.
std::vector<std::string> tag_fields(Tag t, std::string_view tag, std::size_t max_fields = SIZE_MAX);

// The whole text after the prefix of `t`, untrimmed ("" when the tag is shorter).
std::string tag_rest(Tag t, std::string_view tag);

// Field `i` read as a 64-bit integer; `fallback` when absent or not a number.
std::int64_t request_tag_number(const std::vector<std::string>& fields, std::size_t i, std::int64_t fallback = 0);

// The single number after the prefix of `t` (the whole rest, trimmed), 0 when it
// does not parse.
std::int64_t tag_single_number(Tag t, std::string_view tag);

struct TdErrorFields {
    std::int64_t code = -1;  // -1 when the error has none
    std::string message;
};

TdErrorFields read_td_error(const std::string& json);
