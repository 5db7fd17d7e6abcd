// Byte-string helpers the backend builds everything else from: trimming, splitting,
// decimal and Base64 decoding, JSON string escaping and unescaping, and a few raw
// substring tests on ZUVov's JSON text.
//
// Every text is a plain byte string: UTF-8 passes through unchanged and is never
// validated. The functions keep no state, never throw on bad input and report it
// through their result (false, or an empty string).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The one blank set of the backend: space, tab, line feed, carriage return.
// Vertical tab and form feed are not blanks.
bool is_blank_byte(unsigned char c);
bool is_hex_digit_byte(unsigned char c);

// Base64 decode table (standard alphabet; -1 for every byte outside it, the
// URL-safe '-' and '_' included).
extern const std::int8_t kDec[256];

// Copy without leading and trailing blanks.
std::string trim(std::string_view s);

// Splits at the first `sep`. Not found: head = s, tail empty, false.
bool split_once(std::string_view s, char sep, std::string& head, std::string& tail);

// Takes the next space-separated word off the front of `rest` and returns it
// trimmed; `rest` keeps the trimmed remainder. With no space left, the word is the
// whole remainder and `rest` becomes empty.
std::string next_param(std::string& rest);

// Lowers A-Z only; every other byte stays.
std::string to_lower_ascii(std::string_view s);

// True when the trimmed text is exactly one decimal integer in the signed 64-bit
// range (optional sign). On failure `out` keeps its previous value.
bool parse_i64(std::string_view s, std::int64_t& out);

// Standard Base64; blanks are skipped, the first '=' ends decoding successfully,
// any other byte outside the alphabet fails. Missing padding is accepted.
bool base64_decode(std::string_view in, std::string& out);
// Standard Base64 with padding.
std::string base64_encode(std::string_view bytes);

// Non-empty, even length, hex digits only.
bool is_hex_string_even(std::string_view s);

bool ends_with(std::string_view s, std::string_view suffix);

// Plain byte tests that know nothing of JSON structure.
bool json_contains(std::string_view json, std::string_view needle);
// Index of the first `needle` at or after `from`, as std::string::find gives it (npos
// when absent), by the block search that skips the quotation marks find() stops at.
std::size_t json_find(std::string_view json, std::string_view needle, std::size_t from = 0);
bool json_starts_with(std::string_view json, std::string_view prefix);

// Four hex digits at `pos` as one 16-bit code unit.
bool parse_hex4(std::string_view s, std::size_t pos, std::uint32_t& out);

// The body of a JSON string (no surrounding quotation marks) for any byte string.
std::string json_escape(std::string_view s);
// A JSON string with its quotation marks, for building requests.
std::string json_quoted(std::string_view s);
// The decimal text of a number, for requests and log lines.
std::string num(std::int64_t v);

// Decodes the body of a JSON string; surrogate pairs become one code point,
// lone surrogates are written as they stand. Never fails.
std::string json_unescape(std::string_view s);

// ["a","b"] with every element escaped; [] for an empty list.
std::string make_json_string_array(const std::vector<std::string>& items);

// True when the text carries "@extra":"<tag>" with exactly this tag.
bool json_has_extra(std::string_view json, std::string_view tag);
