// Feeds arbitrary bytes to the JSON text helpers and the member scanners, as ZUVov
// answers, command arguments and Base64 texts. Besides the sanitizers' checks it
// asserts the properties the rest of the backend builds on, and that every block
// scanner (and the one-pass member reader) gives what the byte-at-a-time reference gives.
#include "block_scan.h"
#include "json_fields.h"
#include "json_fields_reference.h"
#include "json_text.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <string.h>

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool is_braced(const std::string& s) { return s.empty() || (s.size() >= 2 && s.front() == '{' && s.back() == '}'); }

const char* const kNames[] = {"id",        "chat_id",          "order",       "text",    "is_outgoing", "content",
                              "sender_id", "active_usernames", "message_ids", "proxies", "@type",       "@extra",
                              "date"};

// Every block scanner (and the one-pass member reader) against the byte-at-a-time
// reference, with whichever block loops are in use.
void check_scanners(std::string_view in) {
    const std::size_t size = in.size();
    namespace ref = reference_scanners;
    const JsonMembers members(
        in, {"id", "chat_id", "order", "text", "is_outgoing", "content", "sender_id", "@type", "date", "x\"y", ""});
    for (const char* name : kNames) {
        const std::int64_t number = extract_json_int_field(in, name);
        require(number == ref::extract_json_int_field(in, name) && number == members.int_field(name));
        const std::int64_t loose = extract_json_int64_field_loose(in, name);
        require(loose == ref::extract_json_int64_field_loose(in, name) && loose == members.int64_field_loose(name));
        bool flag = false, ref_flag = false, members_flag = false;
        const bool found = extract_json_bool_field(in, name, flag);
        require(found == ref::extract_json_bool_field(in, name, ref_flag) && flag == ref_flag);
        require(found == members.bool_field(name, members_flag) && flag == members_flag);
        const std::string text = extract_json_string_field(in, name);
        require(text == ref::extract_json_string_field(in, name) && text == members.string_field(name));
        const std::string obj = extract_json_object_field_raw(in, name);
        require(is_braced(obj) && obj.size() <= size);
        require(obj == ref::extract_json_object_field_raw(in, name) && obj == members.object_field_view(name));
        const auto objects = extract_json_object_array_field_raw(in, name, 64);
        for (const auto& o : objects) require(is_braced(o) && !o.empty());
        require(objects == ref::extract_json_object_array_field_raw(in, name, 64));
        const auto strings = extract_json_string_array_field(in, name);
        require(strings.size() <= kJsonStringArrayMax && strings == ref::extract_json_string_array_field(in, name));
        const auto numbers = extract_json_int64_array_field(in, name, 32);
        require(numbers.size() <= 32 && numbers == ref::extract_json_int64_array_field(in, name, 32));
    }
    // Positions at, around and past every quotation mark and brace, and past the end.
    for (std::size_t p = 0; p <= size + 1; ++p) {
        if (p < size && in[p] != '"' && in[p] != '{') continue;
        std::string s = "untouched", ref_s = "untouched";
        require(extract_json_string_from_pos(in, p + 1, s) == ref::extract_json_string_from_pos(in, p + 1, ref_s));
        require(s == ref_s);
        const std::string obj = extract_json_object_raw_at(in, p);
        require(is_braced(obj) && obj == ref::extract_json_object_raw_at(in, p));
    }
    (void)json_has_extra(in, "getMe");
    // The block search against memmem, for needles of several lengths taken from the input.
    for (std::size_t len = 1; len <= 24 && len <= size; len += 5) {
        const std::string_view needle = in.substr(size - len);
        require(json_contains(in.substr(0, size - 1), needle) ==
                (memmem(in.data(), size - 1, needle.data(), needle.size()) != nullptr));
    }
    (void)json_contains(in, "\"@type\":\"updateFile\"");
}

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

    // Both sets of block loops: the widest this machine has, then the baseline ones.
    for (bool baseline : {false, true}) {
        block_scan::use_baseline_loops(baseline);
        check_scanners(in);
    }
    block_scan::use_baseline_loops(false);
    return 0;
}
