// Cutting a UTF-8 text that someone will read (a notification's text, a chat row's preview, a
// message's whole text, a shared link's text and address) to a limit. The cut falls only
// between two grapheme clusters, the units a reader takes for one character: a letter with its
// marks, an emoji with its skin tone, a family or any sequence joined by ZWJ, a flag's two
// regional indicators. A cut inside one would show half a family or the wrong flag, and
// inside a UTF-8 sequence a broken character. The clusters are ICU's (Unicode's rules).
//
// A first cluster longer than the whole limit (a letter carrying hundreds of combining marks,
// emoji chained by ZWJ) has no boundary to stop at but the start: the text is cut to nothing,
// and the cut mark its caller adds says that something was there.
#pragma once

#include <cstddef>
#include <string>

// Cuts `text` to at most `max_bytes` bytes at the last cluster boundary that fits. Returns
// true when it cut.
bool cut_text_to_bytes(std::string& text, std::size_t max_bytes);

// Cuts `text` to at most `max_chars` characters (code points) at the last cluster boundary
// that fits. Returns true when it cut.
bool cut_text_to_characters(std::string& text, std::size_t max_chars);
