#include "media/ogg_opus_writer.h"

#include "media/ogg_crc.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void putLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void putLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void putLe64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void appendLacing(std::vector<uint8_t>& lacing, size_t len) {
    // Every packet ends at its first lacing value below 255, so a length that is
    // a multiple of 255 gets a trailing 0.
    lacing.insert(lacing.end(), len / 255, 255);
    lacing.push_back(static_cast<uint8_t>(len % 255));
}

// Writes all of `size` bytes; false on any error (a short write on a full disk
// turns into an error on the next attempt).
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

OggOpusWriter::~OggOpusWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void OggOpusWriter::resetStream() {
    body_.clear();
    lacing_.clear();
    pageGranule_ = 0;
    totalSamples_ = 0;
    pageSequence_ = 0;
}

bool OggOpusWriter::open(const std::string& path, uint32_t serial, uint32_t inputRate, std::string& err) {
    err.clear();
    close();
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        err = "ogg: cannot open output";
        return false;
    }
    // A file left behind by an earlier run keeps its mode on O_TRUNC: a voice message is private.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::fchmod(fd_, 0600);
    opened_ = true;
    serial_ = serial;
    inputRate_ = inputRate;
    resetStream();
    return true;
}

void OggOpusWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    opened_ = false;
    resetStream();
}

bool OggOpusWriter::writePage(uint8_t headerType, int64_t granule, std::string& err) {
    const size_t headerSize = 27 + lacing_.size();
    page_.resize(headerSize + body_.size());
    auto* p = reinterpret_cast<uint8_t*>(page_.data());
    std::memcpy(p, "OggS", 4);
    p[4] = 0;
    p[5] = headerType;
    putLe64(p + 6, static_cast<uint64_t>(granule));
    putLe32(p + 14, serial_);
    putLe32(p + 18, pageSequence_++);  // used up even when the write fails
    putLe32(p + 22, 0);
    p[26] = static_cast<uint8_t>(lacing_.size());
    std::memcpy(p + 27, lacing_.data(), lacing_.size());
    if (!body_.empty()) std::memcpy(p + headerSize, body_.data(), body_.size());
    putLe32(p + 22, ogg_crc(page_.data(), static_cast<int>(page_.size())));

    if (fd_ < 0 || !writeAll(fd_, page_.data(), page_.size())) {
        err = "ogg: write failed";
        return false;
    }
    body_.clear();
    lacing_.clear();
    pageGranule_ = 0;
    return true;
}

bool OggOpusWriter::writeHeaders(std::string& err) {
    err.clear();
    if (!opened_) {
        err = "ogg: not opened";
        return false;
    }

    uint8_t head[19];
    std::memcpy(head, "OpusHead", 8);
    head[8] = 1;  // version
    head[9] = 1;  // one output channel
    putLe16(head + 10, static_cast<uint16_t>(preSkip_));
    putLe32(head + 12, inputRate_);
    putLe16(head + 16, 0);  // output gain
    head[18] = 0;           // channel mapping family
    body_.assign(head, head + sizeof head);
    lacing_.clear();
    appendLacing(lacing_, sizeof head);
    if (!writePage(2, 0, err)) return false;

    static const char kVendor[] = "corvid";
    const uint32_t vendorLen = sizeof kVendor - 1;
    uint8_t tags[8 + 4 + vendorLen + 4];
    std::memcpy(tags, "OpusTags", 8);
    putLe32(tags + 8, vendorLen);
    std::memcpy(tags + 12, kVendor, vendorLen);
    putLe32(tags + 12 + vendorLen, 0);  // no user comments
    body_.assign(tags, tags + sizeof tags);
    lacing_.clear();
    appendLacing(lacing_, sizeof tags);
    return writePage(0, 0, err);
}

bool OggOpusWriter::addAudioPacket(const unsigned char* data, int len, int samples, std::string& err) {
    err.clear();
    if (!opened_) {
        err = "ogg: not opened";
        return false;
    }
    if (!data || len < 1 || samples < 1) return true;

    // A page counts its lacing values in one byte. Real 20 ms Opus packets take at
    // most 6 values, but a larger packet must neither overflow that count nor be
    // split, so it is refused, and a page that could not take its values is
    // written first.
    const size_t packetLacing = static_cast<size_t>(len) / 255 + 1;
    if (packetLacing > kMaxLacingPerPage) {
        err = "ogg: packet too large";
        return false;
    }
    if (!lacing_.empty() &&
        (body_.size() + static_cast<size_t>(len) > kMaxPageBody || lacing_.size() > kMaxLacingBeforeNewPage ||
         lacing_.size() + packetLacing > kMaxLacingPerPage)) {
        if (!writePage(0, pageGranule_, err)) return false;
    }
    body_.insert(body_.end(), data, data + len);
    appendLacing(lacing_, static_cast<size_t>(len));
    totalSamples_ += samples;
    pageGranule_ = totalSamples_;
    return true;
}

bool OggOpusWriter::flushAudioPage(bool endOfStream, std::string& err) {
    err.clear();
    if (lacing_.empty()) return true;
    return writePage(endOfStream ? 4 : 0, pageGranule_, err);
}
