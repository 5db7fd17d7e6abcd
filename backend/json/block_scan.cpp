#include "block_scan.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The wider loops need a compiler that builds single functions for AVX2 on x86-64.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define BLOCK_SCAN_HAS_WIDE 1
#include <immintrin.h>
#else
#define BLOCK_SCAN_HAS_WIDE 0
#endif

namespace block_scan {
namespace {

constexpr std::size_t kBlock = 64;

// One bit per byte of a block, bit k for byte k.
struct BlockMasks {
    std::uint64_t quote = 0;
    std::uint64_t backslash = 0;
    std::uint64_t open = 0;
    std::uint64_t close = 0;
    std::uint64_t colon = 0;
};

// Which masks a scan needs; the others are not computed.
enum MaskSet : unsigned { kQuote = 1, kBackslash = 2, kOpen = 4, kClose = 8, kColon = 16 };

inline unsigned lowest_bit(std::uint64_t m) { return static_cast<unsigned>(__builtin_ctzll(m)); }

inline std::uint64_t bits_from(unsigned k) { return k >= 64 ? 0 : ~std::uint64_t{0} << k; }

std::size_t find_bytes_plain(std::string_view hay, std::string_view needle, std::size_t from) {
    if (from > hay.size() || needle.size() > hay.size() - from) return npos;
    const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - hay.data()) : npos;
}

// Names are short: a plain loop beats a call to memchr.
inline bool holds_quote(std::string_view name) {
    for (const char c : name)
        if (c == '"') return true;
    return false;
}

// Which two bytes of a needle the block search probes: JSON needles begin and end with
// quotation marks and braces, which stand everywhere in JSON text, so the probes move
// inwards to a rarer byte where the needle has one.
inline bool is_common_in_json(char c) { return c == '"' || c == '{' || c == '}' || c == ','; }

namespace baseline {
#define BLOCK_SCAN_WIDE 0
#include "block_scan_loops.h"
#undef BLOCK_SCAN_WIDE
}  // namespace baseline

#if BLOCK_SCAN_HAS_WIDE
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,pclmul"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,pclmul")
#endif
namespace wide {
#define BLOCK_SCAN_WIDE 1
#include "block_scan_loops.h"
#undef BLOCK_SCAN_WIDE
}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

bool wide_available() {
#if BLOCK_SCAN_HAS_WIDE
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
#else
    return false;
#endif
}

// Read before the first scan; a scan run by another static initializer before this one
// is set takes the baseline loops, which give the same results.
bool use_wide = wide_available();

}  // namespace

void use_baseline_loops(bool baseline) { use_wide = !baseline && wide_available(); }

#if BLOCK_SCAN_HAS_WIDE
#define BLOCK_SCAN_DISPATCH(call) return use_wide ? wide::call : baseline::call
#else
#define BLOCK_SCAN_DISPATCH(call) return baseline::call
#endif

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
    BLOCK_SCAN_DISPATCH(find_bytes(hay, needle, from));
}

std::size_t string_body_end(std::string_view json, std::size_t pos) { BLOCK_SCAN_DISPATCH(string_body_end(json, pos)); }

std::size_t object_end(std::string_view json, std::size_t pos) { BLOCK_SCAN_DISPATCH(object_end(json, pos)); }

void find_member_keys(std::string_view json, const std::string_view* names, std::size_t count, std::size_t* key_ends) {
    BLOCK_SCAN_DISPATCH(find_member_keys(json, names, count, key_ends));
}

}  // namespace block_scan
