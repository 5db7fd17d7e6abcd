/*
 * Copies the file's stream buffer whole into a string, bytes unchanged.
 */
#include "support/file_text.h"

#include <fstream>
#include <sstream>

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
