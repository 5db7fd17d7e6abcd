#pragma once
// The application data folder is "../../data" relative to the folder of the program;
// corvid and corvid-service compute it the same way and hand paths inside it to wirehost.
#include <string>

namespace corvid {

// Lexically cleaned absolute path of programDir + "/../../data" (symbolic links are not
// resolved, as the interface computes it).
std::string app_data_dir_for(const std::string &programDir);

// Folder of the running executable (from /proc/self/exe); empty when it cannot be read.
std::string running_program_dir();

// Lexically cleaned absolute form of path ("." and ".." folded, no trailing slash).
std::string clean_absolute_path(const std::string &path);

}  // namespace corvid
