// Crash reporting: the terminate handler (exit 45), the fatal signal handler
// (exit 128 + signal number) and the signal-safe text builders they use.
//
// Both handlers write a "FATAL ..." line to standard error and the log files and
// a "backend_fatal" event straight to the events file (no hub-mode filter),
// using only stack buffers and write(2). The signal numbers and exit codes are
// this platform's (SIGBUS is 7 on Linux, so its exit code is 135).
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "output_channels.h"

extern std::uintptr_t g_backend_base;
extern std::uintptr_t g_tdjson_base;

// Signal-safe builders: append at `pos`, never write at or beyond the last byte
// of the buffer, no terminating zero; return the new position.
std::size_t append_cstr(char* buf, std::size_t size, std::size_t pos, const char* s);
std::size_t append_u64_dec(char* buf, std::size_t size, std::size_t pos, std::uint64_t v);
std::size_t append_u64_hex(char* buf, std::size_t size, std::size_t pos, std::uint64_t v);

// "<label>=<addr> obj=<image> off=<offset> sym=<symbol>" into `out`.
// With `resolve` false the loader is not asked (no lock taken): the image and
// symbol are "?" and the offset is taken from the nearest known module base.
void describe_addr(const void* addr, const char* label, char* out, std::size_t out_size, bool resolve = true);

// The name used in reports for a handled signal ("SIGSEGV", ...), "?" otherwise.
const char* fatal_signal_name(int sig);

// The registers a report shows, taken from a signal's machine context.
struct CrashRegisters {
    std::uint64_t pc = 0, lr = 0, sp = 0;
    std::uint64_t r[4] = {0, 0, 0, 0};
    bool have_context = false;
};
CrashRegisters registers_from_context(const void* ucontext);

// Builds the first report line, the event line and the context line of a
// fatal signal; each returns its length (for tests and the handler).
std::size_t format_fatal_signal_line(char* buf, std::size_t size, int sig, const siginfo_t* info,
                                     const CrashRegisters& regs);
std::size_t format_fatal_signal_event(char* buf, std::size_t size, int sig, const siginfo_t* info,
                                      const CrashRegisters& regs, std::uintptr_t backend_base,
                                      std::uintptr_t tdjson_base);
std::size_t format_fatal_context_line(char* buf, std::size_t size, const CrashRegisters& regs,
                                      std::uintptr_t backend_base, std::uintptr_t tdjson_base);

[[noreturn]] void backend_terminate_handler();
void fatal_signal_handler(int sig, siginfo_t* info, void* ucontext);

// A write to a closed pipe or past the process's file size limit fails with
// EPIPE or EFBIG instead of ending the process: the events writer's held lines
// then keep what could not be written. Done first thing at start-up.
void ignore_write_failure_signals();

// The calling thread's own stack for the fatal signal handler, so that a thread
// whose stack overflowed can still write its report (the handler would otherwise
// fault again on the exhausted stack and the kernel end the process silently).
// Every thread needs its own; this one lasts as long as the object. The main
// thread's is made by install_crash_handlers and kept for the life of the process.
class FatalSignalStack {
public:
    FatalSignalStack();
    ~FatalSignalStack();
    FatalSignalStack(const FatalSignalStack&) = delete;
    FatalSignalStack& operator=(const FatalSignalStack&) = delete;
    bool installed() const { return base_ != nullptr; }
    // Keeps the stack for the rest of the process (the main thread's).
    void keep() { kept_ = true; }

private:
    void* base_ = nullptr;
    std::size_t size_ = 0;
    bool kept_ = false;
};

// Installs the terminate handler, ignores the write failure signals, gives the
// calling (main) thread its signal stack and installs the signal handler, run on
// that stack, for SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL and SIGTRAP.
void install_crash_handlers();
