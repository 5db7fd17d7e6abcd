#include "fixture_recorder.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace corvid::platform {

namespace {
constexpr auto kTick = std::chrono::milliseconds(50);
}

FixtureRecorder::~FixtureRecorder() { finish(); }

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
    std::vector<char> buf(size_t(bytes < 65536 ? bytes : 65536));
    int64_t left = bytes;
    while (left > 0 && !m_eof) {
        const ssize_t n = ::read(m_in, buf.data(), size_t(left < int64_t(buf.size()) ? left : int64_t(buf.size())));
        if (n < 0 && errno == EINTR) continue;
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
        m_written += n;
        left -= n;
    }
    return !m_failed;
}

void FixtureRecorder::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        if (!m_eof) copyChunk(m_chunk);
        const int64_t written = m_written;
        if (m_progress) {
            lock.unlock();
            m_progress(written);
            lock.lock();
        }
        m_wake.wait_for(lock, kTick, [this] { return m_stop; });
    }
}

bool FixtureRecorder::finish() {
    if (m_in < 0) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
    while (!m_eof) copyChunk(1 << 20);
    ::close(m_in);
    ::close(m_out);
    m_in = m_out = -1;
    return !m_failed;
}

int64_t FixtureRecorder::written() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_written;
}

}  // namespace corvid::platform
