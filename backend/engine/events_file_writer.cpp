/*
 * Writes event lines so each one lands whole in the events file or waits in memory.
 * write_line_whole cuts a partial write back to the line's start. HeldEventLines::write first
 * drains the queue through retry and write_one, and holds the new line when either fails.
 * report_failure and report_resumed open and close a spell, and held_event_lines hands out the one
 * process-wide queue.
 */
#include "events_file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log_lines.h"

LineWriteResult write_line_whole(int fd, const char* data, std::size_t len) {
    LineWriteResult result;
    if (fd < 0 || data == nullptr) {
        result.error = EBADF;
        return result;
    }
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd, data + done, len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero without an error also ends the loop, since retrying it could
        // spin without end.
        result.error = n < 0 ? errno : ENOSPC;
        break;
    }
    if (done == len) {
        result.written = true;
        return result;
    }
    // Nothing reached the file, so there is nothing to cut back and torn stays false.
    if (done == 0) return result;
    // After a write the descriptor's offset is the end of what it wrote, appending or not.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    // For example, an end of 1000 after 40 written bytes gives a start of 960, and the file is
    // truncated back to 960.
    const off_t start = end - static_cast<off_t>(done);
    if (end < 0 || start < 0 || ::ftruncate(fd, start) != 0) {
        result.torn = true;
        return result;
    }
    // A descriptor that does not append would otherwise go on after a gap.
    ::lseek(fd, start, SEEK_SET);
    return result;
}

bool HeldEventLines::write_one(int fd, const std::string& line) {
    // A torn line still in the file is ended first, so this line starts on its own; readers lose
    // only the torn one.
    if (terminate_torn_line_) {
        const LineWriteResult ended = write_line_whole(fd, "\n", 1);
        if (!ended.written) {
            report_failure(ended.error);
            return false;
        }
        terminate_torn_line_ = false;
    }
    const LineWriteResult r = write_line_whole(fd, line.data(), line.size());
    if (r.written) return true;
    if (r.torn) terminate_torn_line_ = true;
    report_failure(r.error);
    return false;
}

bool HeldEventLines::retry(int fd) {
    while (!held_.empty()) {
        // The front is popped only after it is written, so a failing line stays first and the
        // order holds.
        if (!write_one(fd, held_.front())) return false;
        held_bytes_ -= held_.front().size();
        held_.pop_front();
        ++written_in_spell_;
    }
    if (failing_) report_resumed();
    return true;
}

// A failed retry short-circuits write_one, so the new line is queued behind the older held lines.
void HeldEventLines::write(int fd, std::string_view line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole.append(line);
    whole.push_back('\n');
    // Order is kept: nothing new goes out while older lines wait.
    if (!retry(fd) || !write_one(fd, whole)) hold(std::move(whole));
}

void HeldEventLines::hold(std::string line) {
    // A line that would push the total past the bound is dropped and counted; with 20 bytes left
    // under the bound, a 30-byte line is lost.
    if (held_bytes_ + line.size() > max_held_bytes_) {
        ++lost_in_spell_;
        ++lost_total_;
        return;
    }
    held_bytes_ += line.size();
    held_.push_back(std::move(line));
}

void HeldEventLines::forget() {
    held_.clear();
    held_bytes_ = 0;
    failing_ = false;
    terminate_torn_line_ = false;
    written_in_spell_ = 0;
    lost_in_spell_ = 0;
}

void HeldEventLines::report_failure(int error) {
    // Only the first failure of a spell reports, and the counters restart here so the resumed
    // report covers just this spell.
    if (failing_) return;
    failing_ = true;
    written_in_spell_ = 0;
    lost_in_spell_ = 0;
    const char* reason = std::strerror(error != 0 ? error : EIO);
    std::fprintf(stderr, "events: writing the events file failed: %s; lines are held until it takes them again\n",
                 reason);
    std::fflush(stderr);
    const std::string line = std::string("EVENTS_WRITE_FAILED err=") + reason;
    print_line(line);
    dbg(line);
}

void HeldEventLines::report_resumed() {
    failing_ = false;
    std::fprintf(stderr, "events: the events file takes lines again: %zu held lines written, %zu lost\n",
                 written_in_spell_, lost_in_spell_);
    std::fflush(stderr);
    const std::string line =
        "EVENTS_WRITE_RESUMED written=" + std::to_string(written_in_spell_) + " lost=" + std::to_string(lost_in_spell_);
    print_line(line);
    dbg(line);
}

HeldEventLines& held_event_lines() {
    static HeldEventLines lines;
    return lines;
}

void end_torn_last_line(int fd, const std::string& path) {
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    struct stat sb;
    char last = '\n';
    // last starts as a line feed, so an empty file or a failed fstat or pread counts as already
    // ended.
    if (::fstat(in, &sb) == 0 && sb.st_size > 0 && ::pread(in, &last, 1, sb.st_size - 1) != 1) last = '\n';
    ::close(in);
    if (last == '\n') return;
    if (write_line_whole(fd, "\n", 1).written) dbg("EVENTS_OPEN ended a torn last line");
}
