/*
 * Turns paths into lexically cleaned absolute strings and derives the data folder from the
 * program's folder, which running_program_dir reads from the executable's /proc link.
 */
#include "common/app_paths.h"

#include <climits>
#include <filesystem>
#include <unistd.h>

namespace corvid {

std::string clean_absolute_path(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p(path.empty() ? "." : path);
    if (p.is_relative()) {
        fs::path cwd = fs::current_path(ec);
        // When the working folder cannot be read, a relative path is taken from the root instead,
        // so "a/b" becomes "/a/b".
        p = (ec ? fs::path("/") : cwd) / p;
    }
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string app_data_dir_for(const std::string &programDir) { return clean_absolute_path(programDir + "/../../data"); }

std::string running_program_dir() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return {};
    // An executable right in the root, "/prog", gives "/" rather than an empty folder.
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace corvid
