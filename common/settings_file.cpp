/*
 * Parses KEY=VALUE text into entries kept in first-appearance order. read_settings_file loads a
 * whole file for parse_settings_text, and settings_value looks keys up linearly. trim_blanks is
 * also used by the port and token readers.
 */
#include "common/settings_file.h"

#include <fstream>
#include <sstream>

namespace corvid {

namespace {
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

std::string_view trim_blanks(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_blank(text[begin])) ++begin;
    while (end > begin && is_blank(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::vector<SettingsEntry> parse_settings_text(std::string_view text) {
    std::vector<SettingsEntry> entries;
    size_t pos = 0;
    // "<=" reads a last line that has no LF. After a final LF, pos equals the size and yields an
    // empty line, which is skipped.
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = trim_blanks(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line.front() == '#') continue;
        size_t eq = line.find('=');
        // Only the first "=" splits, so "A=b=c" gives key "A" and value "b=c". A line starting
        // with "=" has no key.
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string key(trim_blanks(line.substr(0, eq)));
        std::string value(trim_blanks(line.substr(eq + 1)));
        if (key.empty()) continue;
        bool replaced = false;
        // A repeated key overwrites its value in place and keeps its first position, which leaves
        // keys unique.
        for (auto &entry : entries) {
            if (entry.key == key) {
                entry.value = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) entries.push_back({std::move(key), std::move(value)});
    }
    return entries;
}

std::vector<SettingsEntry> read_settings_file(const std::string &path, bool *found) {
    std::ifstream in(path, std::ios::binary);
    // found reflects only whether the file opened.
    if (found) *found = static_cast<bool>(in);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_settings_text(text.str());
}

std::string settings_value(const std::vector<SettingsEntry> &entries, std::string_view key, std::string_view fallback) {
    for (const auto &entry : entries)
        if (entry.key == key) return entry.value;
    return std::string(fallback);
}

}  // namespace corvid
