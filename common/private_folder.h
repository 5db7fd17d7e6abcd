#pragma once
// The application data folder holds the account's database and its key, the logs and the
// service's token: only its owner may enter it.
#include <string>

namespace corvid {

// Creates folder (missing parents as the umask allows) as owner-only (0700); an existing
// folder of ours that others could enter is narrowed to 0700. True when folder is a folder
// afterwards.
bool make_private_folder(const std::string &folder);

}  // namespace corvid
