#include "db_key.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "json_text.h"
#include "output_channels.h"

namespace {

constexpr std::size_t kKeyBytes = 32;

// What ZUVov always keeps in its database folder, whatever the database switches.
constexpr const char* kDatabaseFiles[] = {"td.binlog", "td_test.binlog"};

// The name of ZUVov's database file in the folder, or nullptr when there is none.
const char* existing_database_file(const std::string& db_dir) {
    for (const char* name : kDatabaseFiles) {
        if (::access((db_dir + "/" + name).c_str(), F_OK) == 0) return name;
    }
    return nullptr;
}

bool read_exact(int fd, std::string& out, std::size_t n) {
    out.assign(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, &out[got], n - got);
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

std::string load_or_create_database_key(const std::string& db_dir) {
    if (db_dir.empty()) return std::string();
    const std::string path = db_dir + "/db.key";
    std::string key;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        bool ok = read_exact(fd, key, kKeyBytes);
        ::close(fd);
        if (ok) return base64_encode(key);
        dbg("DB_KEY unreadable path=" + path);
        return std::string();
    }
    if (errno != ENOENT) {
        // A new key written over it would lock the database made with the old one for good.
        dbg("DB_KEY unreadable path=" + path + " err=" + std::strerror(errno));
        return std::string();
    }
    if (const char* database = existing_database_file(db_dir)) {
        dbg("DB_KEY none path=" + path + ": the database " + database +
            " was made without a key and is opened with the empty key");
        return std::string();
    }
    int rnd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool ok = rnd >= 0 && read_exact(rnd, key, kKeyBytes);
    if (rnd >= 0) ::close(rnd);
    if (!ok) {
        dbg("DB_KEY no_random_source");
        return std::string();
    }
    const std::string tmp = path + ".new";
    // A stale temporary file keeps its old rights through O_CREAT, and the rename
    // would pass them on to the key: start from a fresh one.
    ::unlink(tmp.c_str());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, key.data(), key.size()) != static_cast<ssize_t>(key.size()) || ::fsync(fd) != 0) {
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        dbg("DB_KEY not_stored path=" + path);
        return std::string();
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        dbg("DB_KEY not_stored path=" + path);
        return std::string();
    }
    dbg("DB_KEY created path=" + path);
    return base64_encode(key);
}
