#pragma once
// Incremental reader of the backend's events file ("backend_events.jsonl"). Each read takes
// what the file gained since the last one and hands out complete lines only: bytes after the
// last line feed wait as bytes, so a multi-byte character split across two reads is decoded
// whole once its line is complete.
//
// The file is read from the top again when it became shorter than the offset, when it is
// another file than before (device and inode), or when its first bytes changed: a backend
// may empty the file in place (same inode) and write more than the old offset before the
// next read; its first line (pid and start time) differs from the old one, so no event of
// the new backend is skipped.
//
// A file cut back no further than the start of its unfinished last line is the backend
// taking back a line it could not write whole: only that line's bytes are forgotten, and
// the line is read again from its start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct stat;

namespace corvid {

class EventsTail {
public:
    // How much of the file's start identifies it beside device and inode.
    static constexpr size_t kHeadBytes = 64;
    // One read takes at most about this much of the file; the rest waits for the next read,
    // so a large file read from the top never has to fit in memory at once.
    static constexpr size_t kMaxBytesPerRead = 4u << 20;

    // A line that grows beyond maxLineBytes without a line feed is dropped up to its line feed.
    EventsTail(std::string path, size_t maxLineBytes);

    void setPath(const std::string &path) { path_ = path; }
    const std::string &path() const { return path_; }
    int64_t offset() const { return offset_; }
    size_t maxLineBytes() const { return maxLineBytes_; }

    // Start after what the file holds now (0 when it cannot be opened).
    void skipToEnd();
    // Start from the top (the file was just emptied by whoever starts a backend).
    void restartFromTop();
    // A later backend start appending to the file: the offset is lowered to the file's size
    // when it became shorter, and a partial line is forgotten.
    void lowerOffsetToSize();

    struct Result {
        bool opened = false;  // the file could be opened as a regular file
        int64_t bytesRead = 0;
        bool restarted = false;  // read again from the top (shorter, replaced or rewritten)
        size_t droppedLongLines = 0;
        bool more = false;               // the file holds more than this read took
        std::vector<std::string> lines;  // complete lines, line feed (and a CR before it) removed
    };
    Result readNewLines();

private:
    void clearPending();
    bool identityChanged(int fd, const struct stat &st) const;
    bool cutWithinUnfinishedLine(int fd, const struct stat &st) const;
    void rereadUnfinishedLine();
    void rememberIdentity(int fd, const struct stat &st);
    void splitLines(const std::string &chunk, int64_t chunkStart, Result &result);

    std::string path_;
    size_t maxLineBytes_;
    int64_t offset_ = 0;
    // Where the unfinished line held in pending_ (or being dropped) begins in the file.
    int64_t lineStart_ = 0;
    std::string pending_;
    bool discardingLongLine_ = false;
    bool haveIdentity_ = false;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::string head_;
};

}  // namespace corvid
