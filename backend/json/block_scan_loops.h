// The block loops of block_scan.cpp, which includes this file twice, in two namespaces:
// once as the baseline (SSE2 where the compiler targets it, else plain byte tests) and
// once with BLOCK_SCAN_WIDE set, inside a region compiled for AVX2, POPCNT and PCLMUL,
// for processors that have them. No include guard, on purpose; nothing else includes it.
//
// Each scan gives exactly what the plain byte loop it replaces gives, for any bytes;
// the scanners' differential test and fuzzer hold both copies to that.

#if BLOCK_SCAN_WIDE
using Lanes = __m256i[2];

inline std::uint64_t byte_mask(const Lanes& lanes, char c) {
    const __m256i wanted = _mm256_set1_epi8(c);
    const std::uint64_t low = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes[0], wanted)));
    const std::uint64_t high = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lanes[1], wanted)));
    return low | high << 32;
}

inline void load_lanes(const char* p, Lanes& lanes) {
    lanes[0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    lanes[1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
}
#elif defined(__SSE2__)
using Lanes = __m128i[4];

inline std::uint64_t lane_bits(const Lanes& lanes, unsigned lane, __m128i wanted) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lanes[lane], wanted)));
}

inline std::uint64_t byte_mask(const Lanes& lanes, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    return lane_bits(lanes, 0, wanted) | lane_bits(lanes, 1, wanted) << 16 | lane_bits(lanes, 2, wanted) << 32 |
           lane_bits(lanes, 3, wanted) << 48;
}

inline void load_lanes(const char* p, Lanes& lanes) {
    for (unsigned lane = 0; lane < 4; ++lane)
        lanes[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * lane));
}
#else
using Lanes = const char*;

inline std::uint64_t byte_mask(const Lanes& p, char c) {
    std::uint64_t m = 0;
    for (unsigned k = 0; k < kBlock; ++k)
        if (p[k] == c) m |= std::uint64_t{1} << k;
    return m;
}

inline void load_lanes(const char* p, Lanes& lanes) { lanes = p; }
#endif

// Classifies the 64 bytes at `p`, which must all be readable.
template <unsigned Wanted>
inline BlockMasks classify(const char* p) {
    Lanes bytes;
    load_lanes(p, bytes);
    BlockMasks m;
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

#if BLOCK_SCAN_WIDE
inline unsigned bit_count(std::uint64_t m) { return static_cast<unsigned>(__builtin_popcountll(m)); }

// Bit k becomes the parity of bits 0..k: with quotation marks as input, the bits from
// an opening mark up to (not including) its closing mark. A carry-less product with
// all ones is that running parity.
inline std::uint64_t prefix_parity(std::uint64_t x) {
    const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}
#else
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
#endif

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
#if BLOCK_SCAN_WIDE
        const __m256i wide1 = _mm256_set1_epi8(needle[probe1]);
        const __m256i wide2 = _mm256_set1_epi8(needle[probe2]);
        for (; i + last + 64 <= n; i += 64) {
            __m256i hits[2];
            for (unsigned lane = 0; lane < 2; ++lane) {
                const char* p = h + i + 32 * lane;
                const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probe1));
                const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + probe2));
                hits[lane] = _mm256_and_si256(_mm256_cmpeq_epi8(a, wide1), _mm256_cmpeq_epi8(b, wide2));
            }
            if (_mm256_testz_si256(_mm256_or_si256(hits[0], hits[1]), _mm256_set1_epi8(-1))) continue;
            for (unsigned lane = 0; lane < 2; ++lane) {
                std::uint32_t m = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits[lane]));
                while (m) {
                    const std::size_t at = i + 32 * lane + static_cast<unsigned>(__builtin_ctz(m));
                    if (std::memcmp(h + at, needle.data(), needle.size()) == 0) return at;
                    m &= m - 1;
                }
            }
        }
#endif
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
        const bool walked = k < 64 && !names[k].empty() && !holds_quote(names[k]);
        if (walked) continue;
        if (k < 64) settled |= std::uint64_t{1} << k;
        if (names[k].empty()) continue;
        std::string key;
        key.reserve(names[k].size() + 3);
        key.append(1, '"').append(names[k]).append("\":");
        const std::size_t at = find_bytes(json, key, 0);
        if (at != npos && at + key.size() < json.size()) key_ends[k] = at + key.size();
    }
    // A key whose name holds no quotation mark runs from one mark to the very next,
    // which a colon follows. Only marks followed by a colon are visited, in order, each
    // paired with the mark before it, so each name's first match is the one find_bytes
    // would find. Candidates are filtered by the lengths of the names still pending,
    // and names of up to 8 bytes are compared as one word.
    const std::size_t walked_count = count < 64 ? count : 64;
    constexpr std::size_t kLongSlot = 63;  // all names of 63 bytes and more
    std::uint64_t by_length[64];           // by slot (the length, or kLongSlot): pending names
    std::uint64_t slots = 0;               // bit per slot holding a pending name
    std::uint64_t name_words[64];
    for (std::size_t k = 0; k < walked_count; ++k) {
        if (settled >> k & 1) continue;
        const std::size_t slot = names[k].size() < kLongSlot ? names[k].size() : kLongSlot;
        if (!(slots >> slot & 1)) by_length[slot] = 0;
        slots |= std::uint64_t{1} << slot;
        by_length[slot] |= std::uint64_t{1} << k;
        name_words[k] = 0;
        if (names[k].size() <= 8) std::memcpy(&name_words[k], names[k].data(), names[k].size());
    }
    std::size_t previous_quote = npos;  // the last mark of the blocks before
    std::uint64_t previous_block_quotes = 0;
    for (std::size_t i = 0; i < json.size() && slots; i += kBlock) {
        const BlockMasks m = block_at<kQuote | kColon>(json, i);
        // Marks followed by a colon; a colon opening the next block is checked by hand.
        std::uint64_t closing = m.quote & (m.colon >> 1);
        if (m.quote >> 63 && i + kBlock < json.size() && json[i + kBlock] == ':') closing |= std::uint64_t{1} << 63;
        if (!(slots >> kLongSlot & 1)) {
            // Only marks standing a pending name's length after another mark can close
            // a wanted key; marks of the block before count as well.
            std::uint64_t after_name = 0;
            for (std::uint64_t left = slots; left; left &= left - 1) {
                const unsigned distance = lowest_bit(left) + 1;
                after_name |= m.quote << distance | previous_block_quotes >> (64 - distance);
            }
            closing &= after_name;
        }
        previous_block_quotes = m.quote;
        for (; closing && slots; closing &= closing - 1) {
            const unsigned k = lowest_bit(closing);
            const std::uint64_t before = m.quote & ((std::uint64_t{1} << k) - 1);
            const std::size_t open = before ? i + 63 - static_cast<unsigned>(__builtin_clzll(before)) : previous_quote;
            if (open == npos) continue;
            const std::size_t q = i + k;
            const std::size_t length = q - open - 1;
            const std::size_t slot = length < kLongSlot ? length : kLongSlot;
            if (!(slots >> slot & 1)) continue;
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
            for (std::uint64_t left = by_length[slot]; left; left &= left - 1) {
                const unsigned n = lowest_bit(left);
                if (length <= 8 ? name_words[n] != candidate_word
                                : names[n].size() != length || std::memcmp(names[n].data(), candidate, length) != 0)
                    continue;
                by_length[slot] &= ~(std::uint64_t{1} << n);
                if (q + 2 < json.size()) key_ends[n] = q + 2;
            }
            if (by_length[slot] == 0) slots &= ~(std::uint64_t{1} << slot);
        }
        if (m.quote) previous_quote = i + 63 - static_cast<unsigned>(__builtin_clzll(m.quote));
    }
}
