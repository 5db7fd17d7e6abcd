#include "text_cut.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>
#include <memory>

namespace {

struct CloseBreakIterator {
    void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
};

// One iterator per thread: opening one reads the rules, setting a text on it is cheap.
UBreakIterator* grapheme_breaks() {
    thread_local const std::unique_ptr<UBreakIterator, CloseBreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* opened = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status) && opened != nullptr) {
            ubrk_close(opened);
            opened = nullptr;
        }
        return std::unique_ptr<UBreakIterator, CloseBreakIterator>(opened);
    }();
    return breaks.get();
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The start of the UTF-8 sequence that holds byte `pos`.
std::size_t sequence_start(const std::string& text, std::size_t pos) {
    while (pos > 0 && is_continuation(static_cast<unsigned char>(text[pos]))) --pos;
    return pos;
}

// The end of the UTF-8 sequence that starts at `pos` (pos < size).
std::size_t sequence_end(const std::string& text, std::size_t pos) {
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
}

// The last cluster boundary at or before `cut`, a sequence start with 0 < cut < size.
std::size_t cluster_boundary_at_or_before(const std::string& text, std::size_t cut) {
    // Whether a cluster ends at a position depends only on what comes before it and on the
    // character that starts there, so ICU needs no more of a long text than that.
    const std::size_t seen = sequence_end(text, cut);
    UBreakIterator* breaks = grapheme_breaks();
    if (breaks == nullptr || seen > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return cut;
    UErrorCode status = U_ZERO_ERROR;
    UText head = UTEXT_INITIALIZER;
    utext_openUTF8(&head, text.data(), static_cast<int64_t>(seen), &status);
    ubrk_setUText(breaks, &head, &status);
    std::size_t boundary = cut;
    if (U_SUCCESS(status) && !ubrk_isBoundary(breaks, static_cast<int32_t>(cut))) {
        const int32_t before = ubrk_preceding(breaks, static_cast<int32_t>(cut));
        // None before the limit but the start: the first cluster alone is too long.
        boundary = before == UBRK_DONE || before <= 0 ? 0 : sequence_start(text, static_cast<std::size_t>(before));
    }
    // The iterator keeps no pointer into a text that goes away.
    UErrorCode reset = U_ZERO_ERROR;
    ubrk_setText(breaks, nullptr, 0, &reset);
    utext_close(&head);
    return boundary;
}

}  // namespace

bool cut_text_to_bytes(std::string& text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return false;
    const std::size_t cut = sequence_start(text, max_bytes);
    text.resize(cut == 0 ? 0 : cluster_boundary_at_or_before(text, cut));
    return true;
}

bool cut_text_to_characters(std::string& text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        if (chars == max_chars) {
            text.resize(i == 0 ? 0 : cluster_boundary_at_or_before(text, i));
            return true;
        }
        ++chars;
    }
    return false;
}
