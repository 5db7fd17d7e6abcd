/*
 * Implements EventsFileTail with POSIX calls. Each read reopens the file by path, compares its
 * size and identity with the remembered ones, then takes everything past the offset with pread.
 * The result is split into lines, with an unterminated tail carried to the next read. The identity
 * is the device, the inode and up to kHeadBytes leading bytes, refreshed after every read.
 * skipToEnd and lowerOffsetToSize only move the offset and drop the carried tail.
 */
#include "events_file_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string read_head(int fd, size_t count) {
    std::string head(count, '\0');
    ssize_t n = ::pread(fd, head.data(), count, 0);
    // A short read gives a shorter head, and a failed read gives an empty one.
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

int open_regular(const std::string &path, struct stat *st) {
    if (path.empty()) return -1;
    // Non-blocking, and the regular-file check runs on the opened descriptor, so it applies to the
    // file actually read. On any failure the descriptor is closed and -1 returned.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

void EventsFileTail::rememberIdentity(int fd, const struct stat &st) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    haveIdentity_ = true;
    // The head is kept once it is complete or the file is short; a longer head later only
    // makes the comparison stronger.
    if (head_.size() < kHeadBytes) head_ = read_head(fd, kHeadBytes);
}

bool EventsFileTail::identityChanged(int fd, const struct stat &st) {
    // Before any identity is known, nothing counts as changed.
    if (!haveIdentity_) return false;
    if (st.st_dev != dev_ || st.st_ino != ino_) return true;
    if (head_.empty()) return false;
    // The head is compared over its stored length only. A file that grew past a short head
    // therefore still matches.
    return read_head(fd, head_.size()) != head_;
}

void EventsFileTail::skipToEnd() {
    clearPending();
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd < 0) {
        offset_ = 0;
        haveIdentity_ = false;
        head_.clear();
        return;
    }
    // For example, a 1200-byte file gives offset 1200, so only bytes written afterwards are read.
    offset_ = st.st_size;
    head_.clear();
    rememberIdentity(fd, st);
    ::close(fd);
}

void EventsFileTail::lowerOffsetToSize() {
    clearPending();
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd < 0) return;
    // The offset is only ever lowered. A file that can't be opened leaves it unchanged.
    if (st.st_size < offset_) offset_ = st.st_size;
    ::close(fd);
}

void EventsFileTail::clearPending() {
    pending_.clear();
    discardingLongLine_ = false;
}

EventsFileTail::Result EventsFileTail::readNew() {
    Result result;
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd < 0) return result;
    result.opened = true;
    // A shrink or a new identity restarts at 0. The carried partial line and the head are dropped,
    // so the head is read fresh below.
    if (st.st_size < offset_ || identityChanged(fd, st)) {
        offset_ = 0;
        clearPending();
        head_.clear();
        result.restarted = true;
    }

    std::string chunk;
    char buf[65536];
    for (;;) {
        // Reads until pread returns 0 or fails, so bytes appended during the loop are taken too.
        ssize_t n = ::pread(fd, buf, sizeof buf, offset_);
        if (n <= 0) break;
        offset_ += n;
        result.bytesRead += n;
        chunk.append(buf, static_cast<size_t>(n));
    }
    rememberIdentity(fd, st);
    ::close(fd);

    size_t start = 0;
    while (start < chunk.size()) {
        const size_t lf = chunk.find('\n', start);
        // With no line feed left, the rest waits in pending_. If that pushes pending_ past
        // kMaxLineBytes, it is dropped and counted once. Everything up to the next line feed is
        // then skipped, even across reads.
        if (lf == std::string::npos) {
            if (!discardingLongLine_) {
                pending_.append(chunk, start, std::string::npos);
                if (pending_.size() > kMaxLineBytes) {
                    pending_.clear();
                    discardingLongLine_ = true;
                    ++result.droppedLongLines;
                }
            }
            break;
        }
        // The line feed that ends a discarded line only ends the discarding; no line is emitted.
        if (discardingLongLine_) {
            discardingLongLine_ = false;
        } else {
            pending_.append(chunk, start, lf - start);
            // A line can also cross the limit in the chunk that completes it. It is then counted
            // as dropped and not returned.
            if (pending_.size() > kMaxLineBytes) {
                ++result.droppedLongLines;
            } else {
                result.lines.push_back(std::move(pending_));
            }
            pending_.clear();
        }
        start = lf + 1;
    }
    return result;
}
