#include "block_scan.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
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

#if defined(__SSE2__)
inline std::uint64_t byte_mask(const __m128i (&lanes)[4], char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    const auto lane_bits = [&](unsigned lane) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes[lane], wanted))));
    };
    return lane_bits(0) | lane_bits(1) << 16 | lane_bits(2) << 32 | lane_bits(3) << 48;
}
#else
inline std::uint64_t byte_mask(const char* p, char c) {
    std::uint64_t m = 0;
    for (unsigned k = 0; k < kBlock; ++k)
        if (p[k] == c) m |= std::uint64_t{1} << k;
    return m;
}
#endif

// Classifies the 64 bytes at `p`, which must all be readable.
template <unsigned Wanted>
inline BlockMasks classify(const char* p) {
    BlockMasks m;
#if defined(__SSE2__)
    __m128i bytes[4];
    for (unsigned lane = 0; lane < 4; ++lane)
        bytes[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
#else
    const char* bytes = p;
#endif
    if constexpr ((Wanted & kQuote) != 0) m.quote = byte_mask(bytes, '"');
    if constexpr ((Wanted & kBackslash) != 0) m.backslash = byte_mask(bytes, '\\');
    if constexpr ((Wanted & kOpen) != 0) m.open = byte_mask(bytes, '{');
    if constexpr ((Wanted & kClose) != 0) m.close = byte_mask(bytes, '}');
    if constexpr ((Wanted & kColon) != 0) m.colon = byte_mask(bytes, ':');
    return m;
}

// The block starting at `pos`; past the end of the text it reads zero bytes, which
// none of the scans looks for.
template <unsigned Wanted>
inline BlockMasks block_at(std::string_view text, std::size_t pos) {
    if (text.size() - pos >= kBlock) return classify<Wanted>(text.data() + pos);
    char padded[kBlock] = {};
    std::memcpy(padded, text.data() + pos, text.size() - pos);
    return classify<Wanted>(padded);
}

inline unsigned lowest_bit(std::uint64_t m) { return static_cast<unsigned>(__builtin_ctzll(m)); }

// By hand: without -mpopcnt the builtin is a library call.
inline unsigned bit_count(std::uint64_t m) {
    m = m - ((m >> 1) & 0x5555555555555555ULL);
    m = (m & 0x3333333333333333ULL) + ((m >> 2) & 0x3333333333333333ULL);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((m * 0x0101010101010101ULL) >> 56);
}

// Bit k becomes the parity of bits 0..k: with quotation marks as input, the bits from
// an opening mark up to (not including) its closing mark.
inline std::uint64_t prefix_parity(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

inline std::uint64_t bits_from(unsigned k) { return k >= 64 ? 0 : ~std::uint64_t{0} << k; }

std::size_t find_bytes_plain(std::string_view hay, std::string_view needle, std::size_t from) {
    if (from > hay.size() || needle.size() > hay.size() - from) return npos;
    const void* p = memmem(hay.data() + from, hay.size() - from, needle.data(), needle.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - hay.data()) : npos;
}

// Bit L: some name in `pending` is L bytes long (L < 63).
std::uint64_t pending_lengths(const std::string_view* names, std::uint64_t pending) {
    std::uint64_t lengths = 0;
    for (; pending; pending &= pending - 1) {
        const std::size_t size = names[lowest_bit(pending)].size();
        if (size < 63) lengths |= std::uint64_t{1} << size;
    }
    return lengths;
}

bool has_long_name(const std::string_view* names, std::uint64_t pending) {
    for (; pending; pending &= pending - 1)
        if (names[lowest_bit(pending)].size() >= 63) return true;
    return false;
}

}  // namespace

// Which two bytes of a needle the block search probes: JSON needles begin and end with
// quotation marks and braces, which stand everywhere in JSON text, so the probes move
// inwards to a rarer byte where the needle has one.
inline bool is_common_in_json(char c) { return c == '"' || c == '{' || c == '}' || c == ','; }

std::size_t find_bytes(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= hay.size() ? from : npos;
#if defined(__SSE2__)
    // Candidates are the positions where both probed bytes stand; only those are
    // compared in full.
    const std::size_t n = hay.size();
    const std::size_t last = needle.size() - 1;
    if (needle.size() >= 2 && from < n) {
        std::size_t probe1 = 0;
        std::size_t probe2 = last;
        if (needle.size() >= 3 && is_common_in_json(needle[0])) probe1 = 1;
        while (probe2 > probe1 + 1 && is_common_in_json(needle[probe2])) --probe2;
        const __m128i byte1 = _mm_set1_epi8(needle[probe1]);
        const __m128i byte2 = _mm_set1_epi8(needle[probe2]);
        const char* h = hay.data();
        std::size_t i = from;
        // 64 positions a round, tested together: most rounds hold no candidate.
        for (; i + last + 64 <= n; i += 64) {
            __m128i hits[4];
            for (unsigned lane = 0; lane < 4; ++lane) {
                const char* p = h + i + 16 * lane;
                const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + probe1));
                const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + probe2));
                hits[lane] = _mm_and_si128(_mm_cmpeq_epi8(a, byte1), _mm_cmpeq_epi8(b, byte2));
            }
            const __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
            if (_mm_movemask_epi8(any) == 0) continue;
            for (unsigned lane = 0; lane < 4; ++lane) {
                unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hits[lane]));
                while (m) {
                    const std::size_t at = i + 16 * lane + static_cast<unsigned>(__builtin_ctz(m));
                    if (std::memcmp(h + at, needle.data(), needle.size()) == 0) return at;
                    m &= m - 1;
                }
            }
        }
        for (; i + last + 16 <= n; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + probe1));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + probe2));
            unsigned m = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, byte1), _mm_cmpeq_epi8(b, byte2))));
            while (m) {
                const unsigned j = static_cast<unsigned>(__builtin_ctz(m));
                if (std::memcmp(h + i + j, needle.data(), needle.size()) == 0) return i + j;
                m &= m - 1;
            }
        }
        // The last few positions, too few for a vector.
        for (; i + last < n; ++i) {
            if (h[i + probe1] == needle[probe1] && h[i + probe2] == needle[probe2] &&
                std::memcmp(h + i, needle.data(), needle.size()) == 0)
                return i;
        }
        return npos;
    }
#endif
    return find_bytes_plain(hay, needle, from);
}

std::size_t string_body_end(std::string_view json, std::size_t pos) {
    std::size_t i = pos;
    while (i < json.size()) {
        const BlockMasks m = block_at<kQuote | kBackslash>(json, i);
        std::uint64_t stops = m.quote | m.backslash;
        std::size_t next = i + kBlock;
        while (stops) {
            const unsigned k = lowest_bit(stops);
            if (m.quote >> k & 1) return i + k < json.size() ? i + k : npos;
            // A backslash: the byte after it is ordinary, whatever it is.
            if (k + 2 >= kBlock) {
                next = i + k + 2;
                break;
            }
            stops &= bits_from(k + 2);
        }
        i = next;
    }
    return npos;
}

std::size_t object_end(std::string_view json, std::size_t pos) {
    long long depth = 0;
    bool in_string = false;
    bool skip_first = false;  // a backslash inside a string ended the previous block
    for (std::size_t i = pos; i < json.size(); i += kBlock) {
        const BlockMasks m = block_at<kQuote | kBackslash | kOpen | kClose>(json, i);
        if (!skip_first) {
            // Inside a string the first backslash of a run makes the byte after it
            // ordinary; found by visiting only the backslashes that escape.
            std::uint64_t escaped = 0;
            bool escapes_next_block = false;
            for (std::uint64_t b = m.backslash; b;) {
                const unsigned k = lowest_bit(b);
                if (k == 63) {
                    escapes_next_block = true;
                    break;
                }
                escaped |= std::uint64_t{1} << (k + 1);
                b &= bits_from(k + 2);
            }
            // Every unescaped quotation mark opens or closes a string, so the braces
            // that count are found for the whole block at once. That holds only while
            // every backslash stands inside a string (outside one it escapes nothing);
            // otherwise the block is walked byte by byte below.
            const std::uint64_t inside = prefix_parity(m.quote & ~escaped) ^ (in_string ? ~std::uint64_t{0} : 0);
            if ((m.backslash & ~inside) == 0) {
                in_string = inside >> 63;
                skip_first = escapes_next_block;
                const std::uint64_t opens = m.open & ~inside & ~escaped;
                const std::uint64_t closes = m.close & ~inside & ~escaped;
                if (depth > 0 && static_cast<long long>(bit_count(closes)) < depth) {
                    depth += static_cast<long long>(bit_count(opens)) - static_cast<long long>(bit_count(closes));
                    continue;
                }
                for (std::uint64_t braces = opens | closes; braces; braces &= braces - 1) {
                    const unsigned k = lowest_bit(braces);
                    if (opens >> k & 1) {
                        ++depth;
                    } else if (--depth == 0) {
                        return i + k < json.size() ? i + k : npos;
                    }
                }
                continue;
            }
        }
        const std::size_t end = json.size() - i < kBlock ? json.size() : i + kBlock;
        for (std::size_t p = i; p < end; ++p) {
            if (skip_first) {
                skip_first = false;
                continue;
            }
            const char c = json[p];
            if (in_string) {
                if (c == '\\')
                    skip_first = true;
                else if (c == '"')
                    in_string = false;
            } else if (c == '"') {
                in_string = true;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                if (--depth == 0) return p;
            }
        }
    }
    return npos;
}

void find_member_keys(std::string_view json, const std::string_view* names, std::size_t count, std::size_t* key_ends) {
    // Names settled before the walk: empty ones, those past the 64 the walk tracks, and
    // those holding a quotation mark (their key can start inside the name).
    std::uint64_t settled = 0;
    for (std::size_t k = 0; k < count; ++k) {
        key_ends[k] = npos;
        const bool walked = k < 64 && !names[k].empty() && names[k].find('"') == std::string_view::npos;
        if (walked) continue;
        if (k < 64) settled |= std::uint64_t{1} << k;
        if (names[k].empty()) continue;
        std::string key;
        key.reserve(names[k].size() + 3);
        key.append(1, '"').append(names[k]).append("\":");
        const std::size_t at = find_bytes(json, key);
        if (at != npos && at + key.size() < json.size()) key_ends[k] = at + key.size();
    }
    // A key whose name holds no quotation mark runs from one mark to the very next,
    // which a colon follows. Only marks followed by a colon are visited, in order, each
    // paired with the mark before it, so each name's first match is the one find_bytes
    // would find. Candidates are filtered by the lengths of the names still pending,
    // and names of up to 8 bytes are compared as one word.
    const std::size_t walked_count = count < 64 ? count : 64;
    std::uint64_t pending_names = 0;
    std::uint64_t name_words[64];
    for (std::size_t k = 0; k < walked_count; ++k) {
        if (settled >> k & 1) continue;
        pending_names |= std::uint64_t{1} << k;
        name_words[k] = 0;
        if (names[k].size() <= 8) std::memcpy(&name_words[k], names[k].data(), names[k].size());
    }
    std::uint64_t lengths = pending_lengths(names, pending_names);
    bool long_names = has_long_name(names, pending_names);
    std::size_t previous_quote = npos;  // the last mark of the blocks before
    std::uint64_t previous_block_quotes = 0;
    for (std::size_t i = 0; i < json.size() && pending_names; i += kBlock) {
        const BlockMasks m = block_at<kQuote | kColon>(json, i);
        // Marks followed by a colon; a colon opening the next block is checked by hand.
        std::uint64_t closing = m.quote & (m.colon >> 1);
        if (m.quote >> 63 && i + kBlock < json.size() && json[i + kBlock] == ':') closing |= std::uint64_t{1} << 63;
        if (!long_names) {
            // Only marks standing a pending name's length after another mark can close
            // a wanted key; marks of the block before count as well.
            std::uint64_t after_name = 0;
            for (std::uint64_t left = lengths; left; left &= left - 1) {
                const unsigned distance = lowest_bit(left) + 1;
                after_name |= m.quote << distance | previous_block_quotes >> (64 - distance);
            }
            closing &= after_name;
        }
        previous_block_quotes = m.quote;
        for (; closing && pending_names; closing &= closing - 1) {
            const unsigned k = lowest_bit(closing);
            const std::uint64_t before = m.quote & ((std::uint64_t{1} << k) - 1);
            const std::size_t open = before ? i + 63 - static_cast<unsigned>(__builtin_clzll(before)) : previous_quote;
            if (open == npos) continue;
            const std::size_t q = i + k;
            const std::size_t length = q - open - 1;
            if (length < 63 ? !(lengths >> length & 1) : !long_names) continue;
            const char* candidate = json.data() + open + 1;
            std::uint64_t candidate_word = 0;
            if (length <= 8) {
                // The 8 bytes from the candidate lie inside the text when the text goes on
                // that far; the bytes past the name are masked off.
                if (json.size() - (open + 1) >= 8) {
                    std::memcpy(&candidate_word, candidate, 8);
                    if (length < 8) candidate_word &= (std::uint64_t{1} << (8 * length)) - 1;
                } else {
                    std::memcpy(&candidate_word, candidate, length);
                }
            }
            bool matched = false;
            for (std::uint64_t left = pending_names; left; left &= left - 1) {
                const unsigned n = lowest_bit(left);
                if (names[n].size() != length) continue;
                if (length <= 8 ? name_words[n] != candidate_word
                                : std::memcmp(names[n].data(), candidate, length) != 0)
                    continue;
                pending_names &= ~(std::uint64_t{1} << n);
                matched = true;
                if (q + 2 < json.size()) key_ends[n] = q + 2;
            }
            if (matched) {
                lengths = pending_lengths(names, pending_names);
                long_names = has_long_name(names, pending_names);
            }
        }
        if (m.quote) previous_quote = i + 63 - static_cast<unsigned>(__builtin_clzll(m.quote));
    }
}

}  // namespace block_scan
