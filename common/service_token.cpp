/*
 * Loads or creates the per-install token. When the file's name exists, read_token_file opens it
 * without following links, refuses non-regular files, narrows its mode to 0600 and validates its
 * text. Otherwise 16 random bytes become 32 hex characters. These are written and fsynced under a
 * temporary name, then hard-linked into place. EEXIST means another process linked first, so its
 * token is read instead. service_tokens_equal compares without an early exit.
 */
#include "common/service_token.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/settings_file.h"

namespace corvid {

namespace {

std::string errno_text(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

bool random_hex(std::string &out) {
    // 16 bytes give the 32 hex characters of kServiceTokenLength.
    unsigned char bytes[kServiceTokenLength / 2];
    size_t got = 0;
    while (got < sizeof bytes) {
        // getrandom can return fewer bytes than asked or be interrupted, so the loop repeats until
        // the buffer is full and retries on EINTR.
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    out.clear();
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return true;
}

ServiceTokenResult read_token_file(const std::string &path) {
    // O_NOFOLLOW makes a symlink at the name fail to open rather than be followed.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {{}, errno_text("open token file")};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {{}, "token file is not a regular file"};
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    // One read of up to 128 bytes. A token and its LF take 33, and longer content fails the length
    // check after trimming.
    char buf[128];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return {{}, errno_text("read token file")};
    std::string_view text = trim_blanks(std::string_view(buf, static_cast<size_t>(n)));
    if (!is_service_token_text(text)) return {{}, "token file does not hold a token"};
    return {std::string(text), {}};
}

}  // namespace

bool is_service_token_text(std::string_view text) {
    if (text.size() != kServiceTokenLength) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool service_tokens_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    // Every byte is ORed in with no early exit, so the time depends only on the length.
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

ServiceTokenResult load_or_create_service_token(const std::string &dataDir) {
    const std::string path = dataDir + "/" + kServiceTokenFileName;
    struct stat st {};
    // lstat sees even a dangling symlink. That name then goes to read_token_file and fails there
    // instead of being created through.
    if (::lstat(path.c_str(), &st) == 0) return read_token_file(path);

    // Write the whole token under a private name first and link it into place, so a
    // program that reads the file never sees it half written; when two programs race,
    // the link of the second fails and it reads the winner's token.
    std::string token;
    if (!random_hex(token)) return {{}, errno_text("getrandom")};
    // The pid suffix keeps two racing processes from writing the same temporary file.
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return {{}, errno_text("create token file")};
    ::fchmod(fd, 0600);
    std::string line = token + "\n";
    // A short write counts as failure.
    bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // The content must be on disk before the link makes it visible under the real name.
    if (::fsync(fd) != 0) written = false;
    ::close(fd);
    if (!written) {
        ::unlink(tmp.c_str());
        return {{}, "write token file failed"};
    }
    // link fails with EEXIST when the name exists, instead of replacing it. errno is saved because
    // unlink may change it.
    int linked = ::link(tmp.c_str(), path.c_str());
    int linkErrno = errno;
    ::unlink(tmp.c_str());
    if (linked == 0) return {token, {}};
    if (linkErrno == EEXIST) return read_token_file(path);
    errno = linkErrno;
    return {{}, errno_text("link token file")};
}

}  // namespace corvid
