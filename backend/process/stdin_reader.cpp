/*
 * Runs one thread that reads standard input, cuts it into lines with frame_input and queues them
 * for the engine thread, which collects them with take. A mutex guards the queue, its byte count
 * and stopping_. The condition variable room_ holds the reader back while the queue is full, and
 * take and the destructor signal it. A self-pipe lets the destructor interrupt a blocked poll, and
 * wake_armed_ lets only the first queue call after each take wake the engine.
 */
#include "stdin_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "crash_handlers.h"

StdinReader::StdinReader(int fd, WakeFn wake) : fd_(fd), wake_(std::move(wake)) {
    // If the pipe cannot be made, both ends stay -1: wait_readable then polls only fd_ and the
    // destructor writes no byte.
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        stop_pipe_[0] = stop_pipe_[1] = -1;
    }
    // Started last so every member the thread reads is already built.
    thread_ = std::thread([this] { run(); });
}

StdinReader::~StdinReader() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    room_.notify_all();
    // The byte makes poll return on the pipe's read end, ending a reader blocked while waiting for
    // input; the write is retried on EINTR.
    if (stop_pipe_[1] >= 0) {
        const char byte = 1;
        while (::write(stop_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // Joined before the pipe ends are closed, so the thread never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    if (stop_pipe_[0] >= 0) ::close(stop_pipe_[0]);
    if (stop_pipe_[1] >= 0) ::close(stop_pipe_[1]);
}

void StdinReader::take(std::vector<InputLine>& lines) {
    // Re-arm first: a line queued after this point wakes the engine again, a
    // line queued before it is collected now.
    wake_armed_.store(true);
    std::vector<InputLine> got;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping keeps the lock short; the byte count resets with the queue so the reader sees
        // room again.
        got.swap(queued_);
        queued_bytes_ = 0;
    }
    room_.notify_all();
    if (lines.empty()) {
        lines.swap(got);
    } else {
        for (InputLine& l : got) lines.push_back(std::move(l));
    }
}

bool StdinReader::wait_readable() {
    for (;;) {
        struct pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        const nfds_t count = stop_pipe_[0] >= 0 ? 2 : 1;
        const int n = ::poll(fds, count, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return true;  // let read() report the problem
        // Stop is checked before input, so a stop wins even when input is waiting.
        if (count == 2 && fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

void StdinReader::queue(std::vector<InputLine>& framed) {
    if (framed.empty()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (InputLine& l : framed) {
            // The +1 counts each line's newline; for example, "ab" adds 3.
            queued_bytes_ += l.text.size() + 1;
            queued_.push_back(std::move(l));
        }
    }
    framed.clear();
    // Only the call that finds the flag set calls wake; later calls wait until take re-arms it.
    if (wake_armed_.exchange(false)) {
        wakes_sent_.fetch_add(1);
        if (wake_) wake_();
    }
}

void StdinReader::run() {
    // A fault on this thread is reported like one on the main thread, an overflow included.
    FatalSignalStack signal_stack;
    char buf[4096];
    std::vector<InputLine> framed;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waits until the queue is under both bounds; unread input meanwhile stays in the
            // pipe.
            room_.wait(lock, [this] {
                return stopping_ || (queued_bytes_ < kReaderQueueBytes && queued_.size() < kReaderQueueLines);
            });
            if (stopping_) break;
        }
        if (!wait_readable()) break;
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            frame_input(pending_, discarding_, std::string_view(buf, static_cast<std::size_t>(n)), framed);
            queue(framed);
            continue;
        }
        // EAGAIN can occur because the descriptor may be non-blocking; the loop goes back to poll.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) {
            std::fprintf(stderr, "read(stdin) failed: %s\n", std::strerror(errno));
            std::fflush(stderr);
        }
        break;  // end of input: the loop goes on without commands
    }
    ended_.store(true);
}
