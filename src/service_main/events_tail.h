#pragma once
// Incremental reader of the backend's events file. It keeps raw bytes after the last LF and
// hands out only complete lines, so a character split across two reads is never decoded
// half. A file that became shorter than the offset, or was replaced by another file (other
// inode), is read again from the top.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvid::service {

class EventsTail {
public:
    // A line that grows beyond this without an LF is dropped (the rest up to its LF too).
    static constexpr size_t kMaxLineBytes = 1 << 20;
    // One read takes at most this much of the file; the rest waits for the next read, so a
    // large file read from the top never has to fit in memory at once.
    static constexpr size_t kMaxBytesPerRead = 4 << 20;

    explicit EventsTail(std::string path = {});

    const std::string &path() const { return path_; }
    int64_t offset() const { return offset_; }

    // Start after what the file holds now (events written before are not ours to handle).
    void skipToEnd();
    // Start from the top (the file was just emptied by whoever starts a backend).
    void restartFromTop();

    struct Result {
        std::vector<std::string> lines; // complete lines, LF (and a CR before it) removed
        bool restarted = false;         // the file shrank or was replaced since the last read
        size_t droppedLongLines = 0;
        bool more = false;              // the file holds more than this read took
    };
    Result readNewLines();

private:
    std::string path_;
    int64_t offset_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    bool haveIdentity_ = false;
    std::string pending_;
    bool discardingLongLine_ = false;
};

} // namespace corvid::service
