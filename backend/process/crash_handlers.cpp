/*
 * Reports fatal failures from inside signal and terminate handlers without allocating. The append_
 * helpers fill fixed buffers; each returns the next position and leaves the last byte unused. A
 * report goes out as a text line to standard error and the log descriptors, and as a backend_fatal
 * event line to the events descriptor. install_crash_handlers sets the terminate handler, ignores
 * SIGPIPE and SIGXFSZ, keeps an alternate signal stack for the calling thread and routes six fatal
 * signals to fatal_signal_handler.
 */
#include "crash_handlers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <exception>
#include <sys/mman.h>
#include <typeinfo>
#include <ucontext.h>
#include <unistd.h>

#include "events_file_writer.h"
#include "output_channels.h"

// Load bases of the backend and of ZUVov's library. A value of 0 means unknown, and the reports
// then leave out every offset relative to it.
std::uintptr_t g_backend_base = 0;
std::uintptr_t g_tdjson_base = 0;

namespace {

// Set on the first entry to fatal_signal_handler, so a fault raised while reporting exits at once
// instead of reporting again.
volatile std::sig_atomic_t g_in_fatal_signal = 0;
// The published copy (log_lines.h), read by the handlers.
const OutputChannels& g_output = published_output_channels();

// Negative descriptors are skipped, so a log or mirror that is not open is simply left out.
void write_all(int fd, const char* s, std::size_t n) {
    if (fd < 0) return;
    write_best_effort(fd, s, n);
}

void write_report_line(const char* s, std::size_t n) {
    write_all(2, s, n);
    write_all(g_output.log_fd, s, n);
    write_all(g_output.log_mirror_fd, s, n);
}

// ,"<member>": with the catalog's name (a string literal, so data() ends in NUL).
std::size_t append_member_key(char* buf, std::size_t size, std::size_t pos, EventMember member) {
    // The key begins with a comma, so it must follow the head written by append_fatal_event_head.
    pos = append_cstr(buf, size, pos, ",\"");
    pos = append_cstr(buf, size, pos, corvid::event_member_name(member).data());
    return append_cstr(buf, size, pos, "\":");
}

std::size_t append_hex_member(char* buf, std::size_t size, std::size_t pos, EventMember member, std::uint64_t v) {
    pos = append_member_key(buf, size, pos, member);
    pos = append_cstr(buf, size, pos, "\"0x");
    pos = append_u64_hex(buf, size, pos, v);
    return append_cstr(buf, size, pos, "\"");
}

// Clamped to 0 for an address below the base: pc 0x1000 with base 0x2000 gives 0, not a value
// wrapped near 2^64.
std::uint64_t relative_to(std::uint64_t pc, std::uintptr_t base) { return pc >= base ? pc - base : 0; }

// {"type":"backend_fatal" with the name from the event catalog. These lines are
// written from signal and terminate handlers, where EventLine (which allocates)
// cannot run, so they are put together in a fixed buffer here.
std::size_t append_fatal_event_head(char* buf, std::size_t size, std::size_t pos) {
    pos = append_cstr(buf, size, pos, "{\"type\":\"");
    pos = append_cstr(buf, size, pos, corvid::event_type_name(Event::BackendFatal).data());
    return append_cstr(buf, size, pos, "\"");
}

}  // namespace

// Copies while keeping one byte free: with size 8, at most 7 bytes land. No NUL is written, and
// the returned position is the byte count that callers hand straight to write. A null buffer, a
// size of 0 or a null string returns pos unchanged.
std::size_t append_cstr(char* buf, std::size_t size, std::size_t pos, const char* s) {
    if (buf == nullptr || size == 0 || s == nullptr) return pos;
    while (*s != '\0' && pos + 1 < size) buf[pos++] = *s++;
    return pos;
}

// Digits come out least significant first into tmp and are then copied in reverse. The do-while
// still writes "0" for v = 0; 255 in base 16 gives "ff". When the buffer fills, only the leading
// digits fit.
static std::size_t append_digits(char* buf, std::size_t size, std::size_t pos, std::uint64_t v, unsigned base) {
    static const char kDigits[] = "0123456789abcdef";
    char tmp[32];
    std::size_t n = 0;
    do {
        tmp[n++] = kDigits[v % base];
        v /= base;
    } while (v != 0 && n < sizeof tmp);
    while (n > 0 && buf != nullptr && pos + 1 < size) buf[pos++] = tmp[--n];
    return pos;
}

std::size_t append_u64_dec(char* buf, std::size_t size, std::size_t pos, std::uint64_t v) {
    return append_digits(buf, size, pos, v, 10);
}

std::size_t append_u64_hex(char* buf, std::size_t size, std::size_t pos, std::uint64_t v) {
    return append_digits(buf, size, pos, v, 16);
}

// Writes "label=... obj=... off=... sym=...". With resolve, dladdr supplies the module path, the
// symbol and the offset from the module base. Without it, obj and sym stay "?" and the offset is
// taken from the higher of the known bases that lie at or below the address.
void describe_addr(const void* addr, const char* label, char* out, std::size_t out_size, bool resolve) {
    if (out == nullptr || out_size == 0) return;
    const char* obj = "?";
    const char* sym = "?";
    unsigned long off = 0;
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(addr);
    if (addr != nullptr && resolve) {
        Dl_info info;
        if (dladdr(addr, &info) != 0) {
            if (info.dli_fname) obj = info.dli_fname;
            if (info.dli_sname) sym = info.dli_sname;
            if (info.dli_fbase) off = static_cast<unsigned long>(a - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
        }
    } else if (addr != nullptr) {
        std::uintptr_t base = 0;
        if (g_backend_base != 0 && a >= g_backend_base) base = g_backend_base;
        if (g_tdjson_base != 0 && a >= g_tdjson_base && g_tdjson_base > base) base = g_tdjson_base;
        if (base != 0) off = static_cast<unsigned long>(a - base);
    }
    int n = std::snprintf(out, out_size, "%s=%p obj=%s off=%#lx sym=%s", label, addr, obj, off, sym);
    // A formatting failure leaves an empty string rather than partial output.
    if (n < 0) out[0] = '\0';
}

const char* fatal_signal_name(int sig) {
    switch (sig) {
        case SIGILL:
            return "SIGILL";
        case SIGTRAP:
            return "SIGTRAP";
        case SIGABRT:
            return "SIGABRT";
        case SIGFPE:
            return "SIGFPE";
        case SIGBUS:
            return "SIGBUS";
        case SIGSEGV:
            return "SIGSEGV";
        default:
            return "?";
    }
}

CrashRegisters registers_from_context(const void* ucontext) {
    CrashRegisters regs;
    // Without a context every register keeps its constructed value and have_context stays false,
    // so r0-r3 are not printed.
    if (ucontext == nullptr) return regs;
    regs.have_context = true;
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
    // x86-64 has no link register; the four argument registers stand in for r0-r3.
    regs.pc = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
    regs.sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
    regs.r[0] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RDI]);
    regs.r[1] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSI]);
    regs.r[2] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RDX]);
    regs.r[3] = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RCX]);
#elif defined(__aarch64__)
    regs.pc = uc->uc_mcontext.pc;
    regs.sp = uc->uc_mcontext.sp;
    regs.lr = uc->uc_mcontext.regs[30];
    for (int i = 0; i < 4; ++i) regs.r[i] = uc->uc_mcontext.regs[i];
#elif defined(__arm__)
    regs.pc = uc->uc_mcontext.arm_pc;
    regs.lr = uc->uc_mcontext.arm_lr;
    regs.sp = uc->uc_mcontext.arm_sp;
    regs.r[0] = uc->uc_mcontext.arm_r0;
    regs.r[1] = uc->uc_mcontext.arm_r1;
    regs.r[2] = uc->uc_mcontext.arm_r2;
    regs.r[3] = uc->uc_mcontext.arm_r3;
#else
    (void)uc;
    // On other processors nothing is read, and have_context is cleared again.
    regs.have_context = false;
#endif
    return regs;
}

// Builds a line such as "FATAL signal=11 (SIGSEGV) code=1 addr=0x0 pc=0x4005d0". append_u64_dec
// takes only unsigned values, so a negative si_code is written as '-' followed by its magnitude:
// -6 becomes "-6".
std::size_t format_fatal_signal_line(char* buf, std::size_t size, int sig, const siginfo_t* info,
                                     const CrashRegisters& regs) {
    std::size_t pos = append_cstr(buf, size, 0, "FATAL signal=");
    pos = append_u64_dec(buf, size, pos, static_cast<std::uint64_t>(sig));
    pos = append_cstr(buf, size, pos, " (");
    pos = append_cstr(buf, size, pos, fatal_signal_name(sig));
    pos = append_cstr(buf, size, pos, ")");
    if (info != nullptr) {
        pos = append_cstr(buf, size, pos, " code=");
        if (info->si_code < 0) pos = append_cstr(buf, size, pos, "-");
        pos = append_u64_dec(
            buf, size, pos,
            static_cast<std::uint64_t>(info->si_code < 0 ? -static_cast<long>(info->si_code) : info->si_code));
        pos = append_cstr(buf, size, pos, " addr=0x");
        pos = append_u64_hex(buf, size, pos, reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    if (regs.pc != 0) {
        pos = append_cstr(buf, size, pos, " pc=0x");
        pos = append_u64_hex(buf, size, pos, regs.pc);
    }
    return append_cstr(buf, size, pos, "\n");
}

// Each base appears at most once in the event. With both bases and a pc, the members run
// backend_base, pc_rel_backend, tdjson_base, pc_rel_tdjson; without a pc only the bases are
// written. Registers equal to 0 are left out.
std::size_t format_fatal_signal_event(char* buf, std::size_t size, int sig, const siginfo_t* info,
                                      const CrashRegisters& regs, std::uintptr_t backend_base,
                                      std::uintptr_t tdjson_base) {
    std::size_t pos = append_fatal_event_head(buf, size, 0);
    pos = append_member_key(buf, size, pos, EventMember::Kind);
    pos = append_cstr(buf, size, pos, "\"signal\"");
    pos = append_member_key(buf, size, pos, EventMember::Sig);
    pos = append_u64_dec(buf, size, pos, static_cast<std::uint64_t>(sig));
    if (info != nullptr) {
        pos = append_member_key(buf, size, pos, EventMember::Code);
        if (info->si_code < 0) pos = append_cstr(buf, size, pos, "-");
        pos = append_u64_dec(
            buf, size, pos,
            static_cast<std::uint64_t>(info->si_code < 0 ? -static_cast<long>(info->si_code) : info->si_code));
        pos = append_hex_member(buf, size, pos, EventMember::Addr, reinterpret_cast<std::uintptr_t>(info->si_addr));
    }
    if (regs.pc != 0) pos = append_hex_member(buf, size, pos, EventMember::Pc, regs.pc);
    if (regs.lr != 0) pos = append_hex_member(buf, size, pos, EventMember::Lr, regs.lr);
    if (regs.sp != 0) pos = append_hex_member(buf, size, pos, EventMember::Sp, regs.sp);
    if (backend_base != 0) {
        pos = append_hex_member(buf, size, pos, EventMember::BackendBase, backend_base);
        if (regs.pc != 0) {
            pos = append_hex_member(buf, size, pos, EventMember::PcRelBackend, relative_to(regs.pc, backend_base));
            if (tdjson_base != 0) {
                pos = append_hex_member(buf, size, pos, EventMember::TdjsonBase, tdjson_base);
                pos = append_hex_member(buf, size, pos, EventMember::PcRelTdjson, relative_to(regs.pc, tdjson_base));
            }
        } else if (tdjson_base != 0) {
            pos = append_hex_member(buf, size, pos, EventMember::TdjsonBase, tdjson_base);
        }
    } else if (tdjson_base != 0) {
        pos = append_hex_member(buf, size, pos, EventMember::TdjsonBase, tdjson_base);
        if (regs.pc != 0) {
            pos = append_hex_member(buf, size, pos, EventMember::PcRelTdjson, relative_to(regs.pc, tdjson_base));
        }
    }
    return append_cstr(buf, size, pos, "}\n");
}

std::size_t format_fatal_context_line(char* buf, std::size_t size, const CrashRegisters& regs,
                                      std::uintptr_t backend_base, std::uintptr_t tdjson_base) {
    // Returns 0 when there is nothing to add, and the signal handler then writes nothing.
    if (regs.pc == 0 && regs.lr == 0 && regs.sp == 0 && backend_base == 0 && tdjson_base == 0) return 0;
    std::size_t pos = append_cstr(buf, size, 0, "FATAL ctx:");
    auto hex = [&](const char* piece, std::uint64_t v) {
        pos = append_cstr(buf, size, pos, piece);
        pos = append_u64_hex(buf, size, pos, v);
    };
    if (regs.pc != 0) hex(" pc=0x", regs.pc);
    if (regs.lr != 0) hex(" lr=0x", regs.lr);
    if (regs.sp != 0) hex(" sp=0x", regs.sp);
    // Relative pcs need a pc. Unlike the event, this line never prints the bases themselves.
    if (backend_base != 0 && regs.pc != 0) {
        hex(" pc_rel_backend=0x", relative_to(regs.pc, backend_base));
        if (tdjson_base != 0) hex(" pc_rel_tdjson=0x", relative_to(regs.pc, tdjson_base));
    } else if (backend_base == 0 && regs.pc != 0 && tdjson_base != 0) {
        hex(" pc_rel_tdjson=0x", relative_to(regs.pc, tdjson_base));
    }
    // r0-r3 are printed whenever the context was read, even when they are zero.
    if (regs.have_context) {
        hex(" r0=0x", regs.r[0]);
        hex(" r1=0x", regs.r[1]);
        hex(" r2=0x", regs.r[2]);
        hex(" r3=0x", regs.r[3]);
    }
    return append_cstr(buf, size, pos, "\n");
}

// Reports why std::terminate ran. Rethrowing the current exception yields its what() text,
// "non-std exception" or "no current exception". The line goes to every report descriptor, then a
// backend_fatal event of kind "terminate" follows, and the process exits with status 45.
void backend_terminate_handler() {
    char line[512];
    const char* what = nullptr;
    const char* kind = "no current exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            what = e.what();
            kind = what ? what : "(null)";
        } catch (...) {
            kind = "non-std exception";
        }
    }
    int n = std::snprintf(line, sizeof line, "FATAL terminate: %s\n", kind);
    if (n > 0) {
        // snprintf returns the untruncated length, so it is capped at the buffer minus its NUL: a
        // 600-byte message writes 511 bytes.
        std::size_t len = static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n) : sizeof line - 1;
        write_report_line(line, len);
    }
    if (g_output.events_fd >= 0) {
        close_events_for_fatal_report();
        char event[64];
        std::size_t len = append_fatal_event_head(event, sizeof event, 0);
        len = append_member_key(event, sizeof event, len, EventMember::Kind);
        // The closing quote, brace and line feed come in one literal; 64 bytes hold the head, the
        // kind key and this tail.
        len = append_cstr(event, sizeof event, len, "\"terminate\"}\n");
        write_line_whole(g_output.events_fd, event, len);
    }
    // _Exit skips atexit handlers and static destructors, which could allocate or hang at this
    // point.
    std::_Exit(45);
}

void fatal_signal_handler(int sig, siginfo_t* info, void* ucontext) {
    // A second fault during the report ends the process with the same status it would have had.
    if (g_in_fatal_signal) _exit(128 + sig);
    g_in_fatal_signal = 1;
    const CrashRegisters regs = registers_from_context(ucontext);

    char line[320];
    std::size_t n = format_fatal_signal_line(line, sizeof line, sig, info, regs);
    write_report_line(line, n);

    if (g_output.events_fd >= 0) {
        close_events_for_fatal_report();
        char event[512];
        std::size_t m = format_fatal_signal_event(event, sizeof event, sig, info, regs, g_backend_base, g_tdjson_base);
        write_line_whole(g_output.events_fd, event, m);
    }

    char ctx[640];
    std::size_t k = format_fatal_context_line(ctx, sizeof ctx, regs, g_backend_base, g_tdjson_base);
    if (k > 0) write_report_line(ctx, k);
    // The status is 128 plus the signal number, e.g. 139 for SIGSEGV (11).
    _exit(128 + sig);
}

// With both signals ignored, writing to a closed pipe or past the file size limit fails with an
// error instead of killing the process.
void ignore_write_failure_signals() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

namespace {

// The report needs a few KiB (its buffers and the calls that fill them); the
// system's own figure may be larger on processors with wide registers.
std::size_t fatal_signal_stack_size() {
    // The system figure times four, but never below 64 KiB: 8192 gives 32768, so the result is
    // 65536, while 32768 gives 131072.
    constexpr std::size_t kMinimum = 64 * 1024;
    const long system = sysconf(_SC_SIGSTKSZ);
    return system > 0 && static_cast<std::size_t>(system) * 4 > kMinimum ? static_cast<std::size_t>(system) * 4
                                                                         : kMinimum;
}

}  // namespace

FatalSignalStack::FatalSignalStack() {
    const std::size_t size = fatal_signal_stack_size();
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // On a mapping failure, or when sigaltstack refuses below, nothing is recorded and the thread
    // has no alternate stack.
    if (base == MAP_FAILED) return;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = base;
    ss.ss_size = size;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(base, size);
        return;
    }
    base_ = base;
    size_ = size;
}

FatalSignalStack::~FatalSignalStack() {
    // Only a stack that was installed and not kept is disabled and unmapped.
    if (base_ == nullptr || kept_) return;
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    munmap(base_, size_);
}

void install_crash_handlers() {
    std::set_terminate(backend_terminate_handler);
    ignore_write_failure_signals();

    // A static that is kept, so the main thread's stack is never unmapped, even during exit, when
    // a late fault could still run on it.
    static FatalSignalStack main_thread_stack;
    main_thread_stack.keep();

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = fatal_signal_handler;
    // On the thread's own signal stack where it has one (a thread without one
    // reports on its own stack, which is enough for every fault but an overflow).
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    // The mask is empty, so other signals can still arrive during a report. The handler stays
    // installed after it runs, and g_in_fatal_signal guards against re-entry.
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigaction(sig, &sa, nullptr);
}
