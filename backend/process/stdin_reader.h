// Standard input on its own thread. The reader takes whole lines off the
// descriptor as soon as they arrive and keeps them for the engine thread, which
// collects them at the start of its next pass. The reader touches no engine
// state: after queueing lines it calls `wake` once, so the engine thread leaves
// its wait for ZUVov early; the engine re-arms that call when it collects.
//
// The queue is bounded: while it holds kReaderQueueBytes or kReaderQueueLines,
// the reader stops reading and the writer is held back by the pipe, as it is
// when nobody reads at all.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command_frame.h"

constexpr std::size_t kReaderQueueBytes = 2 * kMaxCommandLineBytes;
constexpr std::size_t kReaderQueueLines = 16384;

class StdinReader {
public:
    using WakeFn = std::function<void()>;

    // Starts reading `fd` (which may be non-blocking) at once.
    StdinReader(int fd, WakeFn wake);
    // Stops the thread; lines not yet collected are dropped.
    ~StdinReader();
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;

    // Moves every queued line, oldest first, to the end of `lines`, and lets the
    // next queued line wake the engine again.
    void take(std::vector<InputLine>& lines);
    // True once end of input or a read error stopped the reader.
    bool ended() const { return ended_.load(); }
    // How many wakes the reader has asked for so far.
    std::size_t wakes_sent() const { return wakes_sent_.load(); }

private:
    void run();
    // Waits until the descriptor is readable or stop was asked; false on stop.
    bool wait_readable();
    void queue(std::vector<InputLine>& framed);

    int fd_;
    WakeFn wake_;
    int stop_pipe_[2] = {-1, -1};

    std::mutex mutex_;
    std::condition_variable room_;
    std::vector<InputLine> queued_;
    std::size_t queued_bytes_ = 0;
    bool stopping_ = false;

    std::atomic<bool> wake_armed_{true};
    std::atomic<bool> ended_{false};
    std::atomic<std::size_t> wakes_sent_{0};

    // Framing state, touched by the reader thread only.
    std::string pending_;
    bool discarding_ = false;

    std::thread thread_;
};
