#pragma once
// A "recording" on a thread of its own, growing at a set byte rate so that size
// polls see it grow. Either the fixture MP4 is copied into the target (finish()
// writes the rest at once, so a stopped recording is always the whole fixture),
// or, without a fixture, the recorder writes an MP4 of its own: the movie box
// first (one video track of the size asked for), then a media data box of
// blank bytes. finish() writes the recorded time into the movie and track
// durations and, when asked, pads the file to an exact size.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvid::platform {

class FixtureRecorder {
public:
    // Called on the recorder's thread after each chunk with the bytes written so far.
    using Progress = std::function<void(int64_t written)>;

    ~FixtureRecorder();
    // False when the fixture cannot be read or the target not created.
    bool start(const std::string& fixture, const std::string& target, int64_t bytesPerSecond, Progress progress);
    // The self-written movie: width x height, padded to padTo bytes at finish when
    // that is above 0 (the growth stops there too).
    bool startOwnMovie(const std::string& target, int64_t bytesPerSecond, int width, int height, int64_t padTo,
                       Progress progress);
    // Completes the copy and joins the thread; true when the whole fixture arrived.
    bool finish();
    int64_t written() const;

private:
    void run();
    bool copyChunk(int64_t bytes);
    bool writeAll(const char* data, int64_t size);
    bool blankChunk(int64_t bytes);
    bool completeOwnMovie();

    int m_in = -1, m_out = -1;
    int64_t m_chunk = 0;
    Progress m_progress;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_eof = false;
    bool m_failed = false;
    int64_t m_written = 0;
    // The self-written movie: where its durations and the media data size sit.
    bool m_ownMovie = false;
    int64_t m_padTo = 0;
    std::vector<int64_t> m_durationOffsets;
    int64_t m_mdatOffset = 0;
    std::chrono::steady_clock::time_point m_startedAt;
};

}  // namespace corvid::platform
