// Feeds arbitrary bytes to the JSON text helpers and the member scanners, as ZUVov
// answers, command arguments and Base64 texts. Besides the sanitizers' checks it
// asserts the properties the rest of the backend builds on.
#include "json_fields.h"
#include "json_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool is_braced(const std::string& s) { return s.empty() || (s.size() >= 2 && s.front() == '{' && s.back() == '}'); }

const char* const kNames[] = {"id",        "chat_id",          "order",       "text",    "is_outgoing", "content",
                              "sender_id", "active_usernames", "message_ids", "proxies", "@type",       "@extra",
                              "date"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);

    // Escaping gives back every byte string unchanged and leaves no raw control byte.
    const std::string escaped = json_escape(in);
    for (unsigned char c : escaped) require(c >= 0x20);
    require(json_unescape(escaped) == in);
    (void)json_unescape(in);

    std::string decoded;
    (void)base64_decode(in, decoded);
    require(decoded.size() <= size * 3 / 4 + 1);

    std::int64_t value = 0;
    (void)parse_i64(in, value);
    (void)trim(in);
    std::string head, tail;
    if (split_once(in, ' ', head, tail)) require(head.size() + 1 + tail.size() == size);
    (void)is_hex_string_even(in);

    for (const char* name : kNames) {
        (void)extract_json_int_field(in, name);
        (void)extract_json_int64_field_loose(in, name);
        bool flag = false;
        (void)extract_json_bool_field(in, name, flag);
        (void)extract_json_string_field(in, name);
        const std::string obj = extract_json_object_field_raw(in, name);
        require(is_braced(obj) && obj.size() <= size);
        for (const auto& o : extract_json_object_array_field_raw(in, name, 64)) require(is_braced(o) && !o.empty());
        require(extract_json_string_array_field(in, name).size() <= kJsonStringArrayMax);
        require(extract_json_int64_array_field(in, name, 32).size() <= 32);
    }
    // Positions at, around and past every quotation mark and brace, and past the end.
    for (std::size_t p = 0; p <= size + 1; ++p) {
        if (p < size && in[p] != '"' && in[p] != '{') continue;
        std::string s;
        (void)extract_json_string_from_pos(in, p + 1, s);
        require(is_braced(extract_json_object_raw_at(in, p)));
    }
    (void)json_has_extra(in, "getMe");
    (void)json_contains(in, "\"@type\":\"updateFile\"");
    return 0;
}
