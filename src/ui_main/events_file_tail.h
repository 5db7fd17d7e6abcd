#pragma once
// The interface's reader of the backend's events file ("backend_events.jsonl"). Each read
// takes what the file gained since the last one and hands out complete lines only: bytes after
// the last line feed wait as bytes, so a multi-byte character split across two reads is
// decoded whole once its line is complete.
//
// The file is read from the top again when it became shorter than the offset, when it is
// another file than before (device and inode), or when its first bytes changed: a backend
// started by the service empties the file in place (same inode) and may have written more
// than the old offset before the next read; its first line (pid and start time) differs from
// the old one, so no event of the new backend is skipped.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

class EventsFileTail {
public:
    // A line longer than this without a line feed is dropped up to its line feed.
    static constexpr size_t kMaxLineBytes = 4u << 20;
    static constexpr size_t kHeadBytes = 64;

    void setPath(const std::string &path) { path_ = path; }
    const std::string &path() const { return path_; }
    int64_t offset() const { return offset_; }

    // Start after what the file holds now (0 when it cannot be opened).
    void skipToEnd();
    // Later backend starts: the offset is lowered to the file's size when it became shorter.
    void lowerOffsetToSize();
    // Forget the partial line.
    void clearPending();

    struct Result {
        bool opened = false;
        int64_t bytesRead = 0;
        bool restarted = false;      // read again from the top (shorter, replaced or rewritten)
        size_t droppedLongLines = 0;
        std::vector<std::string> lines;  // complete lines without their line feed (CR kept)
    };
    Result readNew();

private:
    bool identityChanged(int fd, const struct stat &st);
    void rememberIdentity(int fd, const struct stat &st);

    std::string path_;
    int64_t offset_ = 0;
    std::string pending_;
    bool discardingLongLine_ = false;
    bool haveIdentity_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string head_;
};
