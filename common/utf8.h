#pragma once
// UTF-8 as the command channels take it: the backend's command lines, the service's command
// datagrams and the texts inside them.
#include <string_view>

namespace corvid {

// Well-formed UTF-8 only: no overlong forms, no encoded surrogates (U+D800..U+DFFF), nothing
// above U+10FFFF, no truncated sequence. NUL and other control bytes count as valid.
bool is_valid_utf8(std::string_view bytes);

}  // namespace corvid
