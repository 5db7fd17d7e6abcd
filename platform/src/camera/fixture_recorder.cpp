/*
 * Writes a target file that grows on a worker thread, either as a copy of a fixture file or as a
 * self-made MP4 head followed by blank media bytes. start or startOwnMovie opens the files, sets
 * the fields and launches run. Every 50 ms, run appends one chunk of a twentieth of the byte rate
 * under m_mutex, then passes the total to the progress callback with the lock released. finish
 * sets m_stop, wakes and joins the thread, then completes the file: it copies the rest of the
 * fixture, or it pads the own movie and patches its durations and mdat size in place. The
 * destructor calls finish, which does nothing once the output is closed.
 */
#include "fixture_recorder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>
#include <algorithm>
#include <string>

namespace corvid::platform {

namespace {
constexpr auto kTick = std::chrono::milliseconds(50);

// Box fields are big-endian, so put16(0x1234) appends 0x12 and then 0x34.
void put16(std::string& s, uint16_t v) {
    s.push_back(char(v >> 8));
    s.push_back(char(v));
}

void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v >> 16));
    put16(s, uint16_t(v));
}

void zeros(std::string& s, size_t n) { s.append(n, '\0'); }

// Writes a zero size placeholder and the four-character type, and returns where the box starts so
// closeBox can fill in the size later.
size_t openBox(std::string& s, const char* type) {
    const size_t at = s.size();
    put32(s, 0);
    s.append(type, 4);
    return at;
}

// The size runs from the box start to the current end, header included, so a box must be closed
// only after all its contents are appended. The ftyp box here is 8 header bytes plus 4 + 4 + 16,
// giving 32.
void closeBox(std::string& s, size_t at) {
    const uint32_t size = uint32_t(s.size() - at);
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(size >> (24 - 8 * i));
}

void unityMatrix(std::string& s) {
    for (uint32_t v : {0x10000u, 0u, 0u, 0u, 0x10000u, 0u, 0u, 0u, 0x40000000u}) put32(s, v);
}

// ftyp and a moov with one video track whose sample tables are empty (there is
// no picture); the offsets of the three durations go to `durations`.
std::string movieHead(int width, int height, std::vector<int64_t>* durations) {
    // Each box is opened before its contents and closed after them, so every size covers its
    // children's final bytes.
    std::string s;
    const size_t ftyp = openBox(s, "ftyp");
    s.append("isom");
    put32(s, 0x200);
    s.append("isomiso2avc1mp41");
    closeBox(s, ftyp);
    const size_t moov = openBox(s, "moov");
    const size_t mvhd = openBox(s, "mvhd");
    zeros(s, 12);    // version, flags, creation and modification times
    put32(s, 1000);  // milliseconds
    // Saves the offset of the movie duration, which is written as zero here and patched at finish.
    // With a timescale of 1000 the duration is in milliseconds.
    durations->push_back(int64_t(s.size()));
    put32(s, 0);
    put32(s, 0x10000);  // rate 1.0
    put16(s, 0x100);    // volume 1.0
    zeros(s, 10);
    unityMatrix(s);
    zeros(s, 24);
    put32(s, 2);  // next track id
    closeBox(s, mvhd);
    const size_t trak = openBox(s, "trak");
    const size_t tkhd = openBox(s, "tkhd");
    put32(s, 3);  // enabled, in the movie
    zeros(s, 8);
    put32(s, 1);  // track id
    zeros(s, 4);
    durations->push_back(int64_t(s.size()));
    put32(s, 0);
    zeros(s, 16);  // reserved, layer, group, volume
    unityMatrix(s);
    // Track width and height are 16.16 fixed point, so a width of 640 is stored as 640 << 16.
    put32(s, uint32_t(width) << 16);
    put32(s, uint32_t(height) << 16);
    closeBox(s, tkhd);
    const size_t mdia = openBox(s, "mdia");
    const size_t mdhd = openBox(s, "mdhd");
    zeros(s, 12);
    put32(s, 1000);
    durations->push_back(int64_t(s.size()));
    put32(s, 0);
    put16(s, 0x55c4);  // "und"
    put16(s, 0);
    closeBox(s, mdhd);
    const size_t hdlr = openBox(s, "hdlr");
    zeros(s, 8);
    s.append("vide");
    zeros(s, 12);
    // The count of 13 includes the terminating NUL of the 12-character name.
    s.append("VideoHandler", 13);
    closeBox(s, hdlr);
    const size_t minf = openBox(s, "minf");
    const size_t vmhd = openBox(s, "vmhd");
    put32(s, 1);
    zeros(s, 8);
    closeBox(s, vmhd);
    const size_t dinf = openBox(s, "dinf");
    const size_t dref = openBox(s, "dref");
    put32(s, 0);
    put32(s, 1);
    const size_t url = openBox(s, "url ");
    put32(s, 1);  // the media is in this file
    closeBox(s, url);
    closeBox(s, dref);
    closeBox(s, dinf);
    const size_t stbl = openBox(s, "stbl");
    // Each of these tables is written as version/flags plus an entry count of zero, 8 bytes in
    // all. stsz below needs 12 bytes because of its extra sample-size field.
    for (const char* table : {"stsd", "stts", "stsc", "stco"}) {
        const size_t at = openBox(s, table);
        zeros(s, 8);
        closeBox(s, at);
    }
    const size_t stsz = openBox(s, "stsz");
    zeros(s, 12);
    closeBox(s, stsz);
    closeBox(s, stbl);
    closeBox(s, minf);
    closeBox(s, mdia);
    closeBox(s, trak);
    closeBox(s, moov);
    return s;
}
}  // namespace

FixtureRecorder::~FixtureRecorder() { finish(); }

bool FixtureRecorder::startOwnMovie(const std::string& target, int64_t bytesPerSecond, int width, int height,
                                    int64_t padTo, Progress progress) {
    m_out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_out < 0) return false;
    m_ownMovie = true;
    m_padTo = padTo > 0 ? padTo : 0;
    std::string head = movieHead(width, height, &m_durationOffsets);
    // m_mdatOffset is where the mdat size field starts. The 8 written now covers only the header
    // and is replaced at finish with the size of the whole box.
    m_mdatOffset = int64_t(head.size());
    put32(head, 8);
    head.append("mdat");
    if (!writeAll(head.data(), int64_t(head.size()))) {
        ::close(m_out);
        m_out = -1;
        return false;
    }
    m_written = int64_t(head.size());
    m_startedAt = std::chrono::steady_clock::now();
    // There is one chunk per 50 ms tick, so 100000 bytes/s gives 5000-byte chunks. Rates below 20
    // still write one byte per tick.
    m_chunk = bytesPerSecond / 20 > 0 ? bytesPerSecond / 20 : 1;
    m_progress = std::move(progress);
    // The thread starts last, after every field it reads has been set.
    m_thread = std::thread([this] { run(); });
    return true;
}

// Loops over partial writes and retries on EINTR. Any other error returns false, possibly after
// part of the data was written.
bool FixtureRecorder::writeAll(const char* data, int64_t size) {
    int64_t done = 0;
    while (done < size) {
        const ssize_t w = ::write(m_out, data + done, size_t(size - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        done += w;
    }
    return true;
}

// Blank media bytes, never beyond the size the file is padded to; called with
// m_mutex held or after the thread ended.
bool FixtureRecorder::blankChunk(int64_t bytes) {
    // With padTo 1000 and 900 written, a request of 5000 shrinks to 100. Once padTo is reached the
    // count is zero or less and nothing is written.
    if (m_padTo > 0) bytes = std::min(bytes, m_padTo - m_written);
    static const std::vector<char> blank(65536, '\0');
    // The loop stops at the first failure, and every later call writes nothing because m_failed is
    // never cleared.
    while (bytes > 0 && !m_failed) {
        const int64_t n = std::min<int64_t>(bytes, int64_t(blank.size()));
        if (!writeAll(blank.data(), n)) {
            m_failed = true;
            break;
        }
        m_written += n;
        bytes -= n;
    }
    return !m_failed;
}

// The recorded time into the three durations and the media data box's size.
bool FixtureRecorder::completeOwnMovie() {
    // Padding comes first so that the mdat size below includes it.
    if (m_padTo > m_written) blankChunk(m_padTo - m_written);
    // The elapsed time runs from startOwnMovie to this call, in milliseconds to match the
    // timescale of 1000.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startedAt).count();
    auto patch = [this](int64_t at, uint32_t value) {
        const unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                    static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        // pwrite writes at the saved offset without moving the append position.
        if (::pwrite(m_out, b, 4, at) != 4) m_failed = true;
    };
    for (int64_t at : m_durationOffsets) patch(at, uint32_t(elapsed));
    // With a 500-byte head and 10500 bytes written in all, the mdat size is 10000.
    patch(m_mdatOffset, uint32_t(m_written - m_mdatOffset));
    return !m_failed;
}

// This is the copy mode, so m_ownMovie stays false and run copies the fixture. If the target
// cannot be created, the fixture descriptor is closed again.
bool FixtureRecorder::start(const std::string& fixture, const std::string& target, int64_t bytesPerSecond,
                            Progress progress) {
    m_in = ::open(fixture.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_in < 0) return false;
    m_out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_out < 0) {
        ::close(m_in);
        m_in = -1;
        return false;
    }
    m_chunk = bytesPerSecond / 20 > 0 ? bytesPerSecond / 20 : 1;
    m_progress = std::move(progress);
    m_thread = std::thread([this] { run(); });
    return true;
}

// Copies up to `bytes`; called with m_mutex held.
bool FixtureRecorder::copyChunk(int64_t bytes) {
    // The buffer holds at most 64 KiB, so a larger request takes several reads.
    std::vector<char> buf(size_t(bytes < 65536 ? bytes : 65536));
    int64_t left = bytes;
    while (left > 0 && !m_eof) {
        const ssize_t n = ::read(m_in, buf.data(), size_t(left < int64_t(buf.size()) ? left : int64_t(buf.size())));
        if (n < 0 && errno == EINTR) continue;
        // A read of zero marks the end of the fixture. A read error also ends copying, but sets
        // m_failed as well.
        if (n <= 0) {
            m_eof = true;
            m_failed = n < 0;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(m_out, buf.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                m_failed = m_eof = true;
                return false;
            }
            done += w;
        }
        // m_written counts only bytes that were both read and fully written.
        m_written += n;
        left -= n;
    }
    return !m_failed;
}

void FixtureRecorder::run() {
    // The lock is held while a chunk is written, so written() never sees a half-updated total.
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (m_ownMovie)
            blankChunk(m_chunk);
        else if (!m_eof)
            copyChunk(m_chunk);
        const int64_t written = m_written;
        if (m_progress) {
            // The callback runs unlocked so it can call written() without blocking on m_mutex.
            lock.unlock();
            m_progress(written);
            lock.lock();
        }
        // The wait ends early when finish sets m_stop and notifies, so stopping does not wait out
        // the tick.
        m_wake.wait_for(lock, kTick, [this] { return m_stop; });
    }
}

bool FixtureRecorder::finish() {
    // Returns false when nothing was started or finish has already run.
    if (m_out < 0) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // m_stop is set under the lock so that run's wait predicate sees it.
        m_stop = true;
    }
    m_wake.notify_all();
    // After the join only this thread touches the files, so the remaining writes run without the
    // lock.
    if (m_thread.joinable()) m_thread.join();
    // A copy ends with the rest of the fixture written in 1 MiB steps up to end of file, so
    // without errors the target holds the whole fixture.
    if (m_ownMovie) {
        completeOwnMovie();
    } else {
        while (!m_eof) copyChunk(1 << 20);
        ::close(m_in);
    }
    ::close(m_out);
    // Both descriptors are reset, which makes any later finish, including the destructor's, return
    // at once.
    m_in = m_out = -1;
    return !m_failed;
}

// Takes the lock so a reader on another thread sees a total that run has finished updating.
int64_t FixtureRecorder::written() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

}  // namespace corvid::platform
