// The whole content of a file, for tests that read what a program wrote or scan sources.
#pragma once

#include <string>

// The file's bytes as they stand; "" for a file that is missing or cannot be read.
std::string read_file(const std::string& path);
