/*
 * Finds the first link of an allowed scheme in free text. Each "://" is widened backward over
 * scheme bytes and forward up to a terminator byte, trailing sentence punctuation is removed, and
 * the scheme is checked; a rejected candidate resumes the search just past its "://", so later
 * links in the text are still found.
 */
#include "link_scan.h"

#include "json_text.h"

namespace {

bool is_scheme_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_terminator(unsigned char c) {
    switch (c) {
        case '\t':
        case '\n':
        case '\r':
        case ' ':
        case '"':
        case '\'':
        case '(':
        case ')':
        case ',':
        case '<':
        case '>':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return false;
    }
}

bool is_trailing_punct(char c) { return c == '!' || c == '.' || c == ':' || c == ';' || c == '?'; }

}  // namespace

bool is_allowed_link_scheme(std::string_view url) {
    std::size_t sep = url.find("://");
    if (sep == std::string_view::npos) return false;
    const std::string scheme = to_lower_ascii(url.substr(0, sep));
    return scheme == "http" || scheme == "https" || scheme == "tg";
}

std::string find_plain_url(const std::string& text) {
    std::size_t search = 0;
    while (true) {
        const std::size_t sep = text.find("://", search);
        if (sep == std::string::npos) return "";
        search = sep + 3;
        std::size_t start = sep;
        while (start > 0 && is_scheme_byte(static_cast<unsigned char>(text[start - 1]))) --start;
        if (start == sep || !is_letter(static_cast<unsigned char>(text[start]))) continue;
        std::size_t end = sep + 3;
        while (end < text.size() && !is_terminator(static_cast<unsigned char>(text[end]))) ++end;
        std::string url = text.substr(start, end - start);
        while (!url.empty() && is_trailing_punct(url.back())) url.pop_back();
        if (url.find("://") == std::string::npos) continue;
        if (!is_allowed_link_scheme(url)) continue;
        return url;
    }
}
