/*
 * Scans the text line by line with one regular expression and numbers each line from 1 for the
 * directive it finds.
 */
#include "support/include_scan.h"

#include <regex>
#include <sstream>

std::vector<SourceInclude> source_includes(const std::string& text) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<SourceInclude> out;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::smatch m;
        // Group 1 holds the opening sign and group 2 the path.
        if (std::regex_search(line, m, kInclude)) out.push_back({number, m[2], m[1] == "\"", m[0]});
    }
    return out;
}

std::string first_path_part(const std::string& path) { return path.substr(0, path.find('/')); }
