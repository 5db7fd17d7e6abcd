// Crash reports and the exit codes of the fatal paths.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "crash_handlers.h"
#include "output_channels.h"
#include "startup.h"

namespace {

// The buffer is prefilled with '#' to show the builders stop one byte short: ten letters into 8
// bytes keep 7 and return 7. Once the position reaches that last byte, appending a number leaves
// it at 7.
TEST(SignalSafeText, BuildersNeverWriteTheLastByte) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    std::size_t pos = append_cstr(buf, sizeof buf, 0, "abcdefghij");
    EXPECT_EQ(pos, 7u);
    EXPECT_EQ(buf[7], '#');
    EXPECT_EQ(append_u64_dec(buf, sizeof buf, pos, 5), 7u) << "full buffer must drop the rest";

    struct Case {
        std::uint64_t v;
        const char* dec;
        const char* hex;
    };
    // Decimal and lowercase hex, with no prefix and no leading zeros, from 0 up to UINT64_MAX.
    for (const Case& c : {Case{0, "0", "0"}, Case{10, "10", "a"}, Case{255, "255", "ff"},
                          Case{UINT64_MAX, "18446744073709551615", "ffffffffffffffff"}}) {
        char d[64] = {0}, h[64] = {0};
        // The returned position is used directly as the index of the terminator.
        d[append_u64_dec(d, sizeof d, 0, c.v)] = '\0';
        h[append_u64_hex(h, sizeof h, 0, c.v)] = '\0';
        EXPECT_STREQ(d, c.dec);
        EXPECT_STREQ(h, c.hex);
    }
    // Only 3 of 4 bytes are usable, so 123456 keeps its leading digits "123" rather than its
    // trailing ones.
    char small[4] = {0};
    EXPECT_EQ(append_u64_dec(small, sizeof small, 0, 123456), 3u);
    EXPECT_EQ(std::string(small, 3), "123") << "keeps the leading digits";
}

std::string as_string(const char* buf, std::size_t n) { return std::string(buf, n); }

// With pc 0x5010, a backend base of 0x4000 gives pc_rel_backend 0x1010, and a tdjson base of
// 0x5000 gives pc_rel_tdjson 0x10. A tdjson base of 0x6000, above the pc, gives 0x0. A pc of 0
// drops pc and both offsets but keeps the bases, and a base of 0 drops that module's members.
TEST(SignalReport, EventMembersFollowTheModuleBases) {
    CrashRegisters regs;
    regs.pc = 0x5010;
    regs.sp = 0x7f00;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    info.si_code = 1;
    info.si_addr = reinterpret_cast<void*>(0x10);
    char buf[512];

    struct Case {
        std::uintptr_t backend, tdjson;
        bool with_pc;
        const char* tail;
    };
    const Case cases[] = {
        {0, 0, true, ""},
        {0x4000, 0, true, R"(,"backend_base":"0x4000","pc_rel_backend":"0x1010")"},
        {0x4000, 0x5000, true,
         R"(,"backend_base":"0x4000","pc_rel_backend":"0x1010","tdjson_base":"0x5000","pc_rel_tdjson":"0x10")"},
        {0x4000, 0x6000, true,
         R"(,"backend_base":"0x4000","pc_rel_backend":"0x1010","tdjson_base":"0x6000","pc_rel_tdjson":"0x0")"},
        {0x4000, 0x5000, false, R"(,"backend_base":"0x4000","tdjson_base":"0x5000")"},
        {0, 0x5000, true, R"(,"tdjson_base":"0x5000","pc_rel_tdjson":"0x10")"},
    };
    for (const Case& c : cases) {
        CrashRegisters r = regs;
        if (!c.with_pc) r.pc = 0;
        // The fixed members come in the order type, kind, sig, code, addr, then pc only when
        // nonzero, then sp; the case's tail follows.
        std::string head = std::string(R"({"type":"backend_fatal","kind":"signal","sig":)") + std::to_string(SIGSEGV) +
                           R"(,"code":1,"addr":"0x10")" + (c.with_pc ? R"(,"pc":"0x5010")" : "") + R"(,"sp":"0x7f00")";
        EXPECT_EQ(as_string(buf, format_fatal_signal_event(buf, sizeof buf, SIGSEGV, &info, r, c.backend, c.tdjson)),
                  head + c.tail + "}\n");
    }
}

// Empty registers and zero bases give a context line of zero bytes. With no siginfo, the line and
// the event carry only the signal and its name, and a signal outside the known set is named "?".
TEST(SignalReport, NoContextAndNoBasesMeansNoContextLine) {
    char buf[640];
    CrashRegisters none;
    EXPECT_EQ(format_fatal_context_line(buf, sizeof buf, none, 0, 0), 0u);
    EXPECT_EQ(as_string(buf, format_fatal_signal_line(buf, sizeof buf, SIGBUS, nullptr, none)),
              "FATAL signal=" + std::to_string(SIGBUS) + " (SIGBUS)\n");
    EXPECT_EQ(as_string(buf, format_fatal_signal_event(buf, sizeof buf, SIGBUS, nullptr, none, 0, 0)),
              "{\"type\":\"backend_fatal\",\"kind\":\"signal\",\"sig\":" + std::to_string(SIGBUS) + "}\n");
    EXPECT_STREQ(fatal_signal_name(SIGUSR1), "?");
}

// Runs `fn` in a child process and returns its exit code (128 + N for signal N).
template <typename Fn>
int exit_code_of(Fn fn) {
    // The child leaves through _exit, so exit handlers and the test framework's own teardown do
    // not run in it.
    pid_t pid = fork();
    if (pid == 0) {
        fn();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal N and one that exits with 128 + N give the same number, so either
    // way out of a handler passes the check.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class FatalSignalExit : public ::testing::TestWithParam<int> {};

TEST_P(FatalSignalExit, HandlerExitsWith128PlusTheSignal) {
    const int sig = GetParam();
    EXPECT_EQ(exit_code_of([sig] {
                  // Standard error goes to /dev/null so the report does not clutter the test
                  // output.
                  int devnull = open("/dev/null", O_WRONLY);
                  dup2(devnull, 2);
                  install_crash_handlers();
                  raise(sig);
              }),
              128 + sig);
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignalExit,
                         ::testing::Values(SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP));

// The expected code is 128 + SIGSEGV, not 128 + SIGFPE: the nested fault, not the signal being
// reported, decides how the child ends.
TEST(FatalSignalExit, FaultInsideTheReportEndsWithTheSecondSignal) {
    EXPECT_EQ(exit_code_of([] {
                  int devnull = open("/dev/null", O_WRONLY);
                  dup2(devnull, 2);
                  install_crash_handlers();
                  // A broken signal record makes the report itself fault.
                  fatal_signal_handler(SIGFPE, reinterpret_cast<siginfo_t*>(8), nullptr);
              }),
              128 + SIGSEGV);
}

// Calls itself until the stack runs out (the limit is never reached); the frame is kept
// large and in use so the compiler can neither drop nor loop it.
volatile int g_depth_limit = 1 << 30;
__attribute__((noinline)) int overflow_stack(int depth) {
    volatile char frame[1024];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    if (depth >= g_depth_limit) return frame[0];
    return overflow_stack(depth + 1) + frame[(depth + 7) % sizeof frame];
}

// The report of a stack overflow, from a child whose stack is 256 KiB: on the main thread
// (its signal stack made by install_crash_handlers) and on another thread that made its own.
TEST(FatalSignalExit, StackOverflowIsReported) {
    // Standard error and the events descriptor share one pipe in the child, so the FATAL line and
    // the event arrive interleaved in the order they were written.
    struct Case {
        const char* name;
        bool on_thread;
    };
    for (const Case& c : {Case{"main thread", false}, Case{"other thread", true}}) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const int code = exit_code_of([&] {
            dup2(out[1], 2);
            struct rlimit stack {};
            getrlimit(RLIMIT_STACK, &stack);
            // Only the soft limit is lowered, so the overflow comes after about 256 KiB of frames
            // rather than the usual stack size.
            stack.rlim_cur = 256 * 1024;
            setrlimit(RLIMIT_STACK, &stack);
            OutputChannels channels;
            channels.events_fd = out[1];
            publish_output_channels(channels);
            install_crash_handlers();
            if (c.on_thread) {
                std::thread([] {
                    FatalSignalStack own;
                    overflow_stack(0);
                }).join();
            } else {
                overflow_stack(0);
            }
        });
        // The parent must close its own write end, or the read loop would never see end of file
        // after the child exits.
        close(out[1]);
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        EXPECT_EQ(code, 128 + SIGSEGV) << c.name;
        // rfind at position 0 checks that the text begins with the FATAL line; the event is then
        // looked for after a line feed.
        EXPECT_EQ(text.rfind("FATAL signal=" + std::to_string(SIGSEGV) + " (SIGSEGV) code=", 0), 0u)
            << c.name << ": " << text;
        EXPECT_NE(
            text.find("\n{\"type\":\"backend_fatal\",\"kind\":\"signal\",\"sig\":" + std::to_string(SIGSEGV) + ","),
            std::string::npos)
            << c.name << ": " << text;
    }
}

// Three ways into terminate: with no exception, with a std::exception whose what() is shown, and
// with a non-std throw. Each must exit with kExitTerminate and write its FATAL line, then the
// terminate event, to the one pipe.
TEST(Terminate, ExitsFortyFiveWithTheReason) {
    struct Case {
        void (*body)();
        const char* line;
    };
    const Case cases[] = {
        {[] { std::terminate(); }, "FATAL terminate: no current exception\n"},
        {[] {
             try {
                 throw std::runtime_error("boom");
             } catch (...) {
                 std::terminate();
             }
         },
         "FATAL terminate: boom\n"},
        {[] {
             try {
                 throw 7;
             } catch (...) {
                 std::terminate();
             }
         },
         "FATAL terminate: non-std exception\n"},
    };
    for (const Case& c : cases) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        int code = exit_code_of([&] {
            dup2(out[1], 2);
            OutputChannels channels;
            channels.events_fd = out[1];
            publish_output_channels(channels);  // in the child only
            install_crash_handlers();
            c.body();
        });
        close(out[1]);
        char buf[512];
        // A single read of up to 512 bytes is taken as the whole output; a failed read counts as
        // no text.
        ssize_t n = read(out[0], buf, sizeof buf);
        close(out[0]);
        EXPECT_EQ(code, kExitTerminate);
        EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
                  std::string(c.line) + "{\"type\":\"backend_fatal\",\"kind\":\"terminate\"}\n");
    }
}

// Runs in process, so gtest's stderr capture sees the text. bad_alloc, std::exception and any
// other throw map to their own exit codes, and a normal return of 0 gives kExitOk with nothing
// written.
TEST(GuardedMain, EscapingExceptionsBecomeExitCodes) {
    struct Case {
        int (*body)(int, char**);
        int code;
        const char* line;
    };
    const Case cases[] = {
        {[](int, char**) -> int { throw std::bad_alloc(); }, kExitOutOfMemory, "FATAL bad_alloc: std::bad_alloc\n"},
        {[](int, char**) -> int { throw std::runtime_error("disk"); }, kExitException, "FATAL exception: disk\n"},
        {[](int, char**) -> int { throw 3.5; }, kExitUnknownException, "FATAL unknown exception\n"},
        {[](int, char**) -> int { return 0; }, kExitOk, ""},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        int code = run_main_guarded(c.body, 0, nullptr);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(DescribeAddr, UnresolvedFormUsesKnownBases) {
    char out[256];
    // A null address prints as "(nil)" with unknown object, zero offset and unknown symbol.
    describe_addr(nullptr, "ra1", out, sizeof out);
    EXPECT_STREQ(out, "ra1=(nil) obj=? off=0 sym=?");
    // The handler's own address lies in a loaded image, so obj must be named, not "?".
    describe_addr(reinterpret_cast<void*>(&fatal_signal_handler), "ra0", out, sizeof out, true);
    EXPECT_EQ(std::string(out).find("ra0=0x"), 0u) << out;
    EXPECT_EQ(std::string(out).find("obj=?"), std::string::npos) << "image not found: " << out;
}

}  // namespace
