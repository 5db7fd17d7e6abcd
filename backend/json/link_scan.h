// Finding the link of a shared-link message: a text-URL entity's address, else the
// first plain URL in the text. Only http, https and tg links are ever reported.
#pragma once

#include <string>
#include <string_view>

// True for "http://", "https://" and "tg://" links (scheme case-insensitive).
bool is_allowed_link_scheme(std::string_view url);

// The first plain URL in `text` whose scheme is allowed: a scheme of letters,
// digits, '+', '-', '.' that starts with a letter, "://", then everything up to a
// blank, a quotation mark or a bracket, without trailing sentence punctuation.
// "" when there is none.
std::string find_plain_url(const std::string& text);
