#pragma once
// Runs a writer in a child process whose files may grow to a given size only, the way a kill
// or a full disk cuts a write short at a known byte: past the limit the kernel either kills the
// child (SIGXFSZ) or, with that signal ignored, refuses the write (EFBIG). The parent's files
// and state are untouched; what the writer left on disk is the test's to look at.
#include <cstddef>
#include <functional>

namespace corvid_test {

enum class CutShort {
    Killed,   // the writer is killed at the limit
    DiskFull  // the writer's writes past the limit fail
};

struct CutShortEnd {
    bool killed = false;    // ended by SIGXFSZ
    bool reported = false;  // the writer returned (false when killed)
    bool result = false;    // what it returned
};

CutShortEnd run_cut_short(std::size_t limitBytes, CutShort how, const std::function<bool()> &writer);

}  // namespace corvid_test
