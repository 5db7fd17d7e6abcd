#pragma once
// A "recording": the fixture MP4 copied into the target file on a thread of
// its own, growing at a set byte rate so that size polls see it grow. finish()
// writes the rest at once, so a stopped recording is always the whole fixture.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvid::platform {

class FixtureRecorder {
public:
    // Called on the recorder's thread after each chunk with the bytes written so far.
    using Progress = std::function<void(int64_t written)>;

    ~FixtureRecorder();
    // False when the fixture cannot be read or the target not created.
    bool start(const std::string& fixture, const std::string& target, int64_t bytesPerSecond, Progress progress);
    // Completes the copy and joins the thread; true when the whole fixture arrived.
    bool finish();
    int64_t written() const;

private:
    void run();
    bool copyChunk(int64_t bytes);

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
};

}  // namespace corvid::platform
