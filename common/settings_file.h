#pragma once
// Settings files: lines KEY=VALUE, "#" comment lines, key and value trimmed, a later
// key wins. Used for the shared settings files and for "hub_open.env".
#include <string>
#include <string_view>
#include <vector>

namespace corvid {

struct SettingsEntry {
    std::string key;
    std::string value;
};

// Entries in the order their key first appeared; a repeated key keeps the last value.
std::vector<SettingsEntry> parse_settings_text(std::string_view text);

// Missing or unreadable files give no entries; *found tells them apart when given.
std::vector<SettingsEntry> read_settings_file(const std::string &path, bool *found = nullptr);

// The value of key, or fallback when the key is absent.
std::string settings_value(const std::vector<SettingsEntry> &entries, std::string_view key,
                           std::string_view fallback = {});

// Leading and trailing blanks, tabs, CR, LF, VT and FF removed.
std::string_view trim_blanks(std::string_view text);

}  // namespace corvid
