// Event lines go into the events file whole or not at all: a file that fills keeps no
// part of a line, the lines it could not take follow in order once it has room again,
// and the interface's reader gets every one of them.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/events_tail.h"
#include "crash_handlers.h"
#include "engine_capture.h"
#include "events_file_writer.h"
#include "output_channels.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

off_t file_size(int fd) {
    struct stat sb;
    return ::fstat(fd, &sb) == 0 ? sb.st_size : -1;
}

// The disk fills: the process may not grow a file past `bytes`. SIGXFSZ is ignored, so a
// write past the limit fails with EFBIG the way one on a full disk fails with ENOSPC.
class FileSizeLimit {
public:
    explicit FileSizeLimit(off_t bytes) {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { lift(); }
    // Space comes back.
    void lift() {
        if (!ok_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    struct rlimit saved_ {};
    void (*old_handler_)(int) = SIG_DFL;
    bool ok_ = false;
};

std::string message_new(std::int64_t id, const std::string& text) {
    return EventLine(Event::MessageNew)
        .i64(EventMember::ChatId, 42)
        .i64(EventMember::Id, id)
        .str(EventMember::ContentType, "messageText")
        .str(EventMember::Text, text)
        .line();
}

Lines read_all(corvid::EventsTail& tail) {
    Lines all;
    corvid::EventsTail::Result r;
    do {
        r = tail.readNewLines();
        all.insert(all.end(), r.lines.begin(), r.lines.end());
    } while (r.more);
    return all;
}

TEST(EventsFileWriter, AFileThatFillsKeepsNoPartOfALineAndTheLinesFollowWhenSpaceReturns) {
    EngineCapture capture;
    const OutputChannels& out = published_output_channels();
    ASSERT_GE(out.events_fd, 0);
    emit_event(EventLine(Event::BackendRun).i64(EventMember::Pid, 1).i64(EventMember::MonoMs, 2));
    const std::string path = "/proc/self/fd/" + std::to_string(out.events_fd);
    corvid::EventsTail tail(path, 1u << 20);
    EXPECT_EQ(read_all(tail).size(), 1u);

    const off_t before = file_size(out.events_fd);
    const std::string long_text(3000, 'w');
    {
        FileSizeLimit full(before + 200);
        ASSERT_TRUE(full.ok());
        emit_event_json_line(message_new(1, long_text));
        // A short line that would fit still waits behind the long one.
        emit_event_json_line(message_new(2, "short"));
        retry_held_event_lines();
        EXPECT_EQ(file_size(out.events_fd), before) << "a part of a line stayed in the file";
        EXPECT_EQ(held_event_lines().held_lines(), 2u);
        EXPECT_TRUE(read_all(tail).empty());
    }
    // Space is back: the next pass writes the held lines, then three new messages follow.
    retry_held_event_lines();
    EXPECT_EQ(held_event_lines().held_lines(), 0u);
    for (int id = 3; id <= 5; ++id) emit_event_json_line(message_new(id, "after " + std::to_string(id)));

    const Lines expected = {message_new(1, long_text), message_new(2, "short"), message_new(3, "after 3"),
                            message_new(4, "after 4"), message_new(5, "after 5")};
    EXPECT_EQ(read_all(tail), expected);
    // No line in the file is torn.
    const std::string text = read_file(path);
    std::size_t start = 0, lines = 0;
    for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
        const std::string line = text.substr(start, lf - start);
        EXPECT_EQ(line.front(), '{') << line;
        EXPECT_EQ(line.back(), '}') << line;
        ++lines;
        start = lf + 1;
    }
    EXPECT_EQ(start, text.size()) << "the file ends in the middle of a line";
    EXPECT_EQ(lines, 6u);

    // The spell was told once, and its end.
    const Lines status = capture.status();
    ASSERT_EQ(status.size(), 2u);
    EXPECT_EQ(status[0], "EVENTS_WRITE_FAILED err=File too large");
    EXPECT_EQ(status[1], "EVENTS_WRITE_RESUMED written=2 lost=0");
    held_event_lines().forget();
}

// Held lines are bounded: what does not fit is counted as lost, the rest keeps its order.
TEST(EventsFileWriter, HeldLinesAreBoundedAndKeepTheirOrder) {
    EngineCapture capture;
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    HeldEventLines held(100);
    held.write(full, std::string(39, 'a'));  // 40 bytes with the line feed
    held.write(full, std::string(39, 'b'));
    held.write(full, std::string(39, 'c'));  // over the bound
    EXPECT_FALSE(held.retry(full));
    ::close(full);
    EXPECT_EQ(held.held_lines(), 2u);
    EXPECT_EQ(held.held_bytes(), 80u);
    EXPECT_EQ(held.lost_lines(), 1u);

    TempDir dir;
    const std::string path = dir.file("events.jsonl");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    held.write(fd, "d");
    ::close(fd);
    EXPECT_EQ(read_file(path), std::string(39, 'a') + "\n" + std::string(39, 'b') + "\nd\n");
    EXPECT_EQ(capture.status(),
              (Lines{"EVENTS_WRITE_FAILED err=No space left on device", "EVENTS_WRITE_RESUMED written=2 lost=1"}));
}

// A line whose start could not be taken back (the descriptor cannot be cut) is ended before
// the next one, so the reader loses that line only.
TEST(EventsFileWriter, ATornLineThatCannotBeCutBackIsEndedBeforeTheNextLine) {
    EngineCapture capture;
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_NONBLOCK), 0);
    const int room = ::fcntl(pipe_fds[1], F_SETPIPE_SZ, 4096);
    ASSERT_GE(room, 4096);
    const std::string filler(static_cast<std::size_t>(room) - 1000, 'f');
    ASSERT_EQ(::write(pipe_fds[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    HeldEventLines held;
    const std::string line = "{" + std::string(5000, 'x') + "}";
    held.write(pipe_fds[1], line);
    EXPECT_EQ(held.held_lines(), 1u);
    std::string got;
    char buf[8192];
    auto drain = [&] {
        ssize_t n;
        while ((n = ::read(pipe_fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    };
    drain();
    ASSERT_GT(got.size(), filler.size()) << "the pipe took nothing of the line";
    const std::string torn = got.substr(filler.size());
    got.clear();
    // The reader has emptied the pipe, and there is room for the whole line now.
    ASSERT_GE(::fcntl(pipe_fds[1], F_SETPIPE_SZ, 65536), 65536);
    EXPECT_TRUE(held.retry(pipe_fds[1]));
    drain();
    EXPECT_EQ(torn + got, torn + "\n" + line + "\n");
    EXPECT_EQ(line.compare(0, torn.size(), torn), 0);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
}

TEST(EventsFileWriter, AnAppendedFileWhoseLastLineIsTornGetsItEnded) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"", ""},
        {"{\"type\":\"a\"}\n", "{\"type\":\"a\"}\n"},
        {"{\"type\":\"a\"}\n{\"type\":\"mess", "{\"type\":\"a\"}\n{\"type\":\"mess\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempDir dir;
        const std::string path = dir.file("events.jsonl");
        const int seed = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::write(seed, c.before, std::strlen(c.before)), static_cast<ssize_t>(std::strlen(c.before)));
        ::close(seed);
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
        end_torn_last_line(fd, path);
        ::close(fd);
        EXPECT_EQ(read_file(path), c.after);
    }
}

}  // namespace
