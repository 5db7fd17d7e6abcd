// The hot loops under the member scanners, run over 64-byte blocks instead of one byte
// at a time: the key search, the end of a string body, the end of an object, and the
// search for several member keys in one pass.
//
// Each gives exactly what the plain byte loop it replaces gives, for any bytes
// (invalid JSON, stray backslashes and text cut short included); the scanners'
// differential test and fuzzer hold them to that.
#pragma once

#include <cstddef>
#include <string_view>

namespace block_scan {

constexpr std::size_t npos = std::string_view::npos;

// Index of the first occurrence of `needle` in `hay` at or after `from`, as memmem
// finds it; npos when there is none. An empty needle is found at `from`.
std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from = 0);

// From just after an opening quotation mark: index of the closing one, where a
// backslash makes the byte after it ordinary; npos when the text ends first.
std::size_t string_body_end(std::string_view json, std::size_t pos);

// From an opening brace: index of its matching closing brace, counting braces outside
// strings only; npos when the text ends first. Outside a string a backslash is an
// ordinary byte.
std::size_t object_end(std::string_view json, std::size_t pos);

// For each name, the index just after the first "name": in the text, as find_bytes
// would find that key, or npos when the key is absent or ends the text; an empty
// name gives npos. One walk over the quotation marks serves names without one.
void find_member_keys(std::string_view json, const std::string_view* names, std::size_t count, std::size_t* key_ends);

// The scans run the widest loops the processor has (AVX2 on x86-64 where present); with
// `baseline` true they run the SSE2 or plain ones, so that tests hold both against the
// byte-at-a-time reference on any machine. Not for use while another thread scans.
void use_baseline_loops(bool baseline);

}  // namespace block_scan
