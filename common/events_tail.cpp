/*
 * Follows a growing file by offset and hands out only complete lines. Each readNewLines call opens
 * the path afresh and uses the size, device, inode and first bytes to choose one of three paths:
 * keep the offset, reread only the unfinished line, or restart at zero. It then reads up to about
 * kMaxBytesPerRead, and splitLines cuts that chunk at line feeds. An unfinished line's bytes stay
 * in pending_ between calls, with lineStart_ marking its file position.
 */
#include "common/events_tail.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvid {

namespace {

std::string read_head(int fd, size_t count) {
    std::string head(count, '\0');
    ssize_t n = ::pread(fd, head.data(), count, 0);
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return head;
}

int open_regular(const std::string &path, struct stat *st) {
    if (path.empty()) return -1;
    // O_NONBLOCK keeps the open from waiting when the path names a FIFO; fstat then turns away
    // anything but a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

EventsTail::EventsTail(std::string path, size_t maxLineBytes) : path_(std::move(path)), maxLineBytes_(maxLineBytes) {}

void EventsTail::clearPending() {
    pending_.clear();
    discardingLongLine_ = false;
    lineStart_ = offset_;
}

void EventsTail::rememberIdentity(int fd, const struct stat &st) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    haveIdentity_ = true;
    // The head is kept once it is complete or the file is short; a longer head later only
    // makes the comparison stronger.
    if (head_.size() < kHeadBytes) head_ = read_head(fd, kHeadBytes);
}

bool EventsTail::identityChanged(int fd, const struct stat &st) const {
    if (!haveIdentity_) return false;
    if (st.st_dev != dev_ || st.st_ino != ino_) return true;
    if (head_.empty()) return false;
    // Only as many bytes as were remembered are compared, so a 20-byte head from a then-short file
    // is checked against the new first 20 bytes.
    return read_head(fd, head_.size()) != head_;
}

void EventsTail::skipToEnd() {
    head_.clear();
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd < 0) {
        offset_ = 0;
        clearPending();
        haveIdentity_ = false;
        return;
    }
    offset_ = st.st_size;
    clearPending();
    rememberIdentity(fd, st);
    ::close(fd);
}

void EventsTail::restartFromTop() {
    offset_ = 0;
    clearPending();
    haveIdentity_ = false;
    head_.clear();
}

void EventsTail::lowerOffsetToSize() {
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd >= 0) {
        if (st.st_size < offset_) offset_ = st.st_size;
        ::close(fd);
    }
    clearPending();
}

bool EventsTail::cutWithinUnfinishedLine(int fd, const struct stat &st) const {
    if (!haveIdentity_ || st.st_dev != dev_ || st.st_ino != ino_) return false;
    // Example: with lineStart_ 100 and offset_ 130, a size of 110 rereads from 100, while a size
    // of 90 fails here and restarts from the top.
    if (st.st_size >= offset_ || st.st_size < lineStart_ || lineStart_ >= offset_) return false;
    // The lines already handed out must still be there as they were; the unfinished line's
    // bytes may have changed.
    const size_t kept = std::min<size_t>(head_.size(), static_cast<size_t>(lineStart_));
    return read_head(fd, kept) == head_.substr(0, kept);
}

void EventsTail::rereadUnfinishedLine() {
    // Bytes after the line's start may since have been written again: read them anew.
    offset_ = lineStart_;
    pending_.clear();
    discardingLongLine_ = false;
    // The head must not cover bytes that may be rewritten; rememberIdentity fills it again after
    // the read.
    if (static_cast<int64_t>(head_.size()) > lineStart_) head_.resize(static_cast<size_t>(lineStart_));
}

EventsTail::Result EventsTail::readNewLines() {
    Result result;
    struct stat st {};
    int fd = open_regular(path_, &st);
    if (fd < 0) return result;
    result.opened = true;
    // This test must run before the shorter-than-offset test, which would otherwise restart every
    // cut from the top.
    if (cutWithinUnfinishedLine(fd, st)) {
        rereadUnfinishedLine();
    } else if (st.st_size < offset_ || identityChanged(fd, st)) {
        offset_ = 0;
        clearPending();
        head_.clear();
        result.restarted = true;
    }

    std::string chunk;
    const int64_t chunkStart = offset_;
    char buf[65536];
    for (;;) {
        if (chunk.size() >= kMaxBytesPerRead) {
            // The check runs before each pread, so a chunk can pass the limit by up to one buffer;
            // more compares against the size seen at open.
            result.more = offset_ < st.st_size;
            break;
        }
        ssize_t n = ::pread(fd, buf, sizeof buf, offset_);
        if (n <= 0) break;
        offset_ += n;
        result.bytesRead += n;
        chunk.append(buf, static_cast<size_t>(n));
    }
    rememberIdentity(fd, st);
    ::close(fd);
    splitLines(chunk, chunkStart, result);
    return result;
}

void EventsTail::splitLines(const std::string &chunk, int64_t chunkStart, Result &result) {
    size_t start = 0;
    while (start < chunk.size()) {
        const size_t lf = chunk.find('\n', start);
        // A too-long tail is counted once, when pending_ first passes the limit; its later bytes
        // are skipped until a line feed.
        if (lf == std::string::npos) {
            if (!discardingLongLine_) {
                pending_.append(chunk, start, std::string::npos);
                if (pending_.size() > maxLineBytes_) {
                    pending_.clear();
                    discardingLongLine_ = true;
                    ++result.droppedLongLines;
                }
            }
            return;
        }
        if (discardingLongLine_) {
            discardingLongLine_ = false;
        } else {
            pending_.append(chunk, start, lf - start);
            // A line that passed the limit only with this chunk's final piece is counted here, at
            // its line feed.
            if (pending_.size() > maxLineBytes_) {
                ++result.droppedLongLines;
            } else {
                if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
                result.lines.push_back(std::move(pending_));
            }
            pending_.clear();
        }
        start = lf + 1;
        // lineStart_ moves only past a line feed. Example: with chunkStart 1000 and a line feed at
        // index 9, the next line starts at 1010.
        lineStart_ = chunkStart + static_cast<int64_t>(start);
    }
}

}  // namespace corvid
