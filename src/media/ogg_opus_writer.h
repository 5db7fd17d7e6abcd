#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes one mono Ogg Opus stream (RFC 7845 in RFC 3533 pages), page by page as
// packets arrive:
//   page 0  OpusHead alone, header type 2 (beginning of stream), granule 0
//   page 1  OpusTags alone (vendor "corvid", no comments), granule 0
//   page 2+ whole audio packets; a packet never continues onto the next page.
//           The last page, written by flushAudioPage(true), has header type 4.
// An audio page is written when the next packet would push its body past 4096
// bytes or it already holds more than 240 lacing values; its granule is the sum
// of the 48 kHz sample counts of all packets up to its last one.
//
// Errors are returned as texts ("ogg: ...") in the caller's string; the writer
// only reports, its owner decides what a failure means for the recording.
// One writer writes one file at a time and is used by one thread.
class OggOpusWriter {
public:
    static constexpr int kPreSkip = 312;
    static constexpr uint32_t kDefaultInputRate = 48000;
    static constexpr size_t kMaxPageBody = 4096;
    static constexpr size_t kMaxLacingBeforeNewPage = 240;
    static constexpr size_t kMaxLacingPerPage = 255;

    OggOpusWriter() = default;
    ~OggOpusWriter();
    OggOpusWriter(const OggOpusWriter&) = delete;
    OggOpusWriter& operator=(const OggOpusWriter&) = delete;

    // Closes any open file, resets the counters and opens `path` write-only with
    // truncation (created 0600: voice messages are private). The serial and the
    // input rate go into every page and the OpusHead. "ogg: cannot open output".
    bool open(const std::string& path, uint32_t serial, uint32_t inputRate, std::string& err);

    bool writeHeaders(std::string& err);
    bool addAudioPacket(const unsigned char* data, int len, int samples, std::string& err);
    bool flushAudioPage(bool endOfStream, std::string& err);

    // Closes the file (if open) and resets everything but the serial.
    void close();

    bool isOpen() const { return opened_; }
    uint32_t serial() const { return serial_; }
    uint32_t inputRate() const { return inputRate_; }
    uint32_t nextPageSequence() const { return pageSequence_; }
    int64_t totalSamples() const { return totalSamples_; }
    size_t pendingLacingValues() const { return lacing_.size(); }
    size_t pendingBodyBytes() const { return body_.size(); }

private:
    bool writePage(uint8_t headerType, int64_t granule, std::string& err);
    void resetStream();

    int fd_ = -1;
    uint32_t serial_ = 0;
    uint32_t pageSequence_ = 0;
    int64_t totalSamples_ = 0;
    int32_t preSkip_ = kPreSkip;
    uint32_t inputRate_ = kDefaultInputRate;
    bool opened_ = false;
    std::vector<uint8_t> body_;
    std::vector<uint8_t> lacing_;
    int64_t pageGranule_ = 0;
    std::vector<char> page_;  // reused page assembly buffer
};
