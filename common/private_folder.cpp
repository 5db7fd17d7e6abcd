/*
 * Creates each missing parent in turn (mode 0777 less the umask), then the folder itself as 0700.
 * Any path that already exists as a directory is accepted.
 */
#include "common/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace corvid {

namespace {

bool make_folder(const std::string &path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return true;
    struct stat st {};
    return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool make_private_folder(const std::string &folder) {
    if (folder.empty()) return false;
    // The search starts at index 1, so a leading slash never asks for an empty path.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        if (!make_folder(folder.substr(0, slash), 0777)) return false;
    if (!make_folder(folder, 0700)) return false;
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return false;
    if (st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), st.st_mode & 0700);
    return true;
}

}  // namespace corvid
