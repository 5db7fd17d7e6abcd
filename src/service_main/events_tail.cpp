/*
 * Tails a growing file by byte offset. Each readNewLines call opens the file and compares its
 * device and inode with the last read. It reads from offset_ with pread up to the per-read cap and
 * splits the bytes at LF. An unfinished last line is carried in pending_ to the next call.
 * skipToEnd and restartFromTop choose the starting point; a shrunk or replaced file sends the
 * offset back to zero.
 */
#include "service_main/events_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvid::service {

EventsTail::EventsTail(std::string path) : path_(std::move(path)) {}

void EventsTail::skipToEnd() {
    struct stat st {};
    pending_.clear();
    discardingLongLine_ = false;
    // When the file does not exist yet, the tail starts at 0 with no identity, so a file created
    // later is read from its first byte.
    if (::stat(path_.c_str(), &st) == 0) {
        offset_ = st.st_size;
        dev_ = st.st_dev;
        ino_ = st.st_ino;
        haveIdentity_ = true;
    } else {
        offset_ = 0;
        haveIdentity_ = false;
    }
}

void EventsTail::restartFromTop() {
    offset_ = 0;
    pending_.clear();
    discardingLongLine_ = false;
    haveIdentity_ = false;
}

EventsTail::Result EventsTail::readNewLines() {
    Result result;
    if (path_.empty()) return result;
    // O_NONBLOCK keeps open from hanging if the path is a FIFO; the S_ISREG check below then
    // rejects it.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    // Identity is compared only once known, so the first read after restartFromTop or a failed
    // skipToEnd never counts as a replacement.
    bool replaced = haveIdentity_ && (st.st_dev != dev_ || st.st_ino != ino_);
    if (replaced || st.st_size < offset_) {
        offset_ = 0;
        pending_.clear();
        discardingLongLine_ = false;
        result.restarted = true;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    haveIdentity_ = true;

    std::string chunk;
    char buf[65536];
    for (;;) {
        // The cap is checked before each 64 KiB read, so one chunk can pass kMaxBytesPerRead by up
        // to one buffer; more tells the caller to read again.
        if (chunk.size() >= kMaxBytesPerRead) {
            result.more = offset_ < st.st_size;
            break;
        }
        ssize_t n = ::pread(fd, buf, sizeof buf, offset_);
        if (n <= 0) break;
        offset_ += n;
        chunk.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);

    size_t start = 0;
    while (start < chunk.size()) {
        size_t lf = chunk.find('\n', start);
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
        // The LF that ends a line being discarded only ends the discarding; no line is returned
        // for it.
        if (discardingLongLine_) {
            discardingLongLine_ = false;
        } else {
            pending_.append(chunk, start, lf - start);
            // A line over the limit that arrives whole, LF included, is also counted as dropped
            // rather than returned.
            if (pending_.size() > kMaxLineBytes) {
                ++result.droppedLongLines;
            } else {
                if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
                result.lines.push_back(std::move(pending_));
            }
            pending_.clear();
        }
        start = lf + 1;
    }
    return result;
}

} // namespace corvid::service
