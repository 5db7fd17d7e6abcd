/*
 * Keeps one journal file inside a database folder. open creates the folder path, remembers the
 * journal path and returns every complete JSON object line already in it. Until open has
 * succeeded, append and clear do nothing.
 */
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zsim {

namespace {
const char kJournalName[] = "/zuvov-sim.journal";

// Creates each prefix that ends before a '/', then the whole path. "/a/b" tries "/a", then "/a/b";
// folders that already exist are accepted.
bool make_dirs(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}
}  // namespace

bool Journal::open(const std::string& dir, std::vector<Json>& entries, std::string& error) {
    // Cleared first, so any failure returns no entries.
    entries.clear();
    if (dir.empty()) {
        error = "database_directory is empty";
        return false;
    }
    if (!make_dirs(dir)) {
        error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    path_ = dir + kJournalName;
    // A missing journal reads as zero entries, and open still returns true.
    std::ifstream in(path_);
    std::string line;
    while (std::getline(in, line)) {
        Json entry = Json::parse(line, nullptr, false);
        // A line cut by a crash is skipped; everything before it still counts.
        if (!entry.is_discarded() && entry.is_object()) entries.push_back(std::move(entry));
    }
    return true;
}

void Journal::append(const Json& entry) {
    if (path_.empty()) return;
    // Opened once per entry; O_APPEND places each line at the end of the file.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string line = dump_compact(entry);
    line.push_back('\n');
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::close(fd);
}

void Journal::clear() {
    if (path_.empty()) return;
    // O_TRUNC empties the file, and O_CREAT creates it when it is missing.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace zsim
