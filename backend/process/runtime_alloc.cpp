/*
 * Serves the process's operator new and delete. For new: when the mapping mode is on, large blocks
 * try an anonymous mapping first, then malloc, then a mapping as the fallback. If everything
 * fails, it writes an out-of-memory report and throws std::bad_alloc. Each mapping is recorded in
 * a fixed slot table under a spin lock, with a live counter that lets delete skip the scan when no
 * mapping exists. Delete checks the table first and otherwise hands the pointer to free. The
 * report adds stack and heap totals from /proc/self/pmap and the raw /proc/self/vmstat, using
 * stack buffers and write.
 */
#include "runtime_alloc.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "crash_handlers.h"

bool g_mmap_large_allocs = false;
std::uint32_t g_mmap_large_threshold = kDefaultMmapLargeThreshold;

namespace {

// A slot whose address is null is free; length is the page-rounded size later passed to munmap.
struct MmapSlot {
    void* address;
    std::uint32_t length;
};

MmapSlot g_mmap_allocs[kMmapAllocSlots];
std::atomic<int> g_mmap_alloc_lock{0};
// Counts occupied slots; it is changed only inside the lock but read without it by try_mmap_free.
std::atomic<std::size_t> g_mmap_live{0};

// Busy-waits until it flips the flag from 0 to 1, with no sleep or yield, so every section held
// under it stays a short table scan.
void lock_table() {
    while (g_mmap_alloc_lock.exchange(1, std::memory_order_seq_cst) != 0) {
    }
}

void unlock_table() { g_mmap_alloc_lock.store(0, std::memory_order_seq_cst); }

// Resumes after partial writes and retries on EINTR; any other error, or a zero-byte write, drops
// the rest of the text.
void write_stderr(const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(2, s, n);
        if (w > 0) {
            s += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

// snprintf returns the length it wanted, which can exceed the buffer, so the count is clamped to
// cap - 1. A negative or zero result writes nothing.
void write_stderr_fmt(const char* text, int n, std::size_t cap) {
    if (n <= 0) return;
    std::size_t len = static_cast<std::size_t>(n);
    if (len > cap - 1) len = cap - 1;
    write_stderr(text, len);
}

void report_pmap_summary() {
    int fd = ::open("/proc/self/pmap", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    unsigned stacks = 0, heaps = 0;
    unsigned long long stack_bytes = 0, heap_bytes = 0;
    char chunk[1024];
    char line[2048];
    std::size_t line_len = 0;
    // A line counts only when it is tagged {stack} or {heap} and has a parsable number after its
    // first comma. strtoul with base 0 also takes 0x hex. Text past 2047 bytes of one line is
    // dropped.
    auto finish_line = [&]() {
        line[line_len] = '\0';
        bool is_stack = std::strstr(line, "{stack}") != nullptr;
        bool is_heap = std::strstr(line, "{heap}") != nullptr;
        const char* comma = std::strchr(line, ',');
        if ((is_stack || is_heap) && comma != nullptr) {
            errno = 0;
            char* end = nullptr;
            unsigned long v = std::strtoul(comma + 1, &end, 0);
            if (errno == 0 && end != comma + 1) {
                if (is_stack) {
                    ++stacks;
                    stack_bytes += v;
                }
                if (is_heap) {
                    ++heaps;
                    heap_bytes += v;
                }
            }
        }
        line_len = 0;
    };
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == '\n') {
                finish_line();
            } else if (line_len < sizeof line - 1) {
                line[line_len++] = chunk[i];
            }
        }
    }
    // A final line without a trailing newline is still counted.
    if (line_len > 0) finish_line();
    ::close(fd);
    char out[256];
    int len = std::snprintf(out, sizeof out,
                            "wirehost: /proc/self/pmap summary (%s) stacks=%u bytes=%llu heaps=%u bytes=%llu\n", "OOM",
                            stacks, stack_bytes, heaps, heap_bytes);
    write_stderr_fmt(out, len, sizeof out);
}

void report_vmstat() {
    int fd = ::open("/proc/self/vmstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char head[96];
    int len = std::snprintf(head, sizeof head, "wirehost: /proc/self/vmstat begin (%s)\n", "OOM");
    write_stderr_fmt(head, len, sizeof head);
    char chunk[1024];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        write_stderr(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    static const char kEnd[] = "wirehost: /proc/self/vmstat end\n";
    write_stderr(kEnd, sizeof kEnd - 1);
}

}  // namespace

// Caches the sysconf answer, with 4096 when sysconf fails. Threads racing here just store the same
// value.
std::size_t runtime_page_size() {
    static std::atomic<long> cached{0};
    long v = cached.load(std::memory_order_relaxed);
    if (v == 0) {
        v = ::sysconf(_SC_PAGESIZE);
        if (v < 1) v = 4096;
        cached.store(v, std::memory_order_relaxed);
    }
    return static_cast<std::size_t>(v);
}

void* try_mmap_alloc(std::size_t size) {
    if (size == 0) size = 1;
    const std::size_t page = runtime_page_size();
    // Refusing sizes within one page of 4 GiB keeps the rounded-up length inside 32 bits.
    if (size > 0xFFFFFFFFu - page) {  // the table records 32-bit lengths
        errno = ENOMEM;
        return nullptr;
    }
    // Rounds up to whole pages: with 4096-byte pages, a 5000-byte request maps 8192.
    const std::size_t length = (size + page - 1) / page * page;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    lock_table();
    for (MmapSlot& slot : g_mmap_allocs) {
        if (slot.address == nullptr) {
            slot.address = p;
            slot.length = static_cast<std::uint32_t>(length);
            g_mmap_live.fetch_add(1, std::memory_order_relaxed);
            unlock_table();
            return p;
        }
    }
    // With every slot taken, the new mapping is undone, because delete could not find an
    // unrecorded block again.
    unlock_table();
    ::munmap(p, length);
    errno = ENOMEM;
    return nullptr;
}

bool try_mmap_free(void* p) {
    if (p == nullptr) return false;
    // Most deletes are heap blocks; with no live mapping there is nothing to scan.
    if (g_mmap_live.load(std::memory_order_acquire) == 0) return false;
    lock_table();
    for (MmapSlot& slot : g_mmap_allocs) {
        if (slot.address == p) {
            std::uint32_t length = slot.length;
            slot.address = nullptr;
            slot.length = 0;
            g_mmap_live.fetch_sub(1, std::memory_order_relaxed);
            unlock_table();
            if (length == 0) return false;
            ::munmap(p, length);
            return true;
        }
    }
    unlock_table();
    return false;
}

std::size_t mmap_alloc_live_count() { return g_mmap_live.load(std::memory_order_acquire); }

// errno is saved on entry and restored at the end so the report's own calls do not change what the
// caller sees.
void log_oom(std::size_t size, void* return_address) {
    const int saved_errno = errno;
    char ra0[256];
    char ra1[256];
    describe_addr(return_address, "ra0", ra0, sizeof ra0);
    describe_addr(nullptr, "ra1", ra1, sizeof ra1);
    char line[768];
    int len = std::snprintf(line, sizeof line, "wirehost: OOM (operator new) size=%zu pid=%d errno=%d %s %s\n", size,
                            static_cast<int>(::getpid()), saved_errno, ra0, ra1);
    write_stderr_fmt(line, len, sizeof line);
    report_pmap_summary();
    report_vmstat();
    errno = saved_errno;
}

void* runtime_operator_new(std::size_t size, void* return_address) {
    if (size == 0) size = 1;
    // A zero size was raised to 1 above. With the mapping mode on, requests of at least the
    // threshold (131072 by default) try a mapping before malloc.
    if (g_mmap_large_allocs && size >= g_mmap_large_threshold) {
        if (void* p = try_mmap_alloc(size)) return p;
    }
    if (void* p = std::malloc(size)) return p;
    if (void* p = try_mmap_alloc(size)) return p;
    log_oom(size, return_address);
    throw std::bad_alloc();
}

// A pointer found in the table is unmapped; any other pointer goes to free.
void runtime_operator_delete(void* p) noexcept {
    if (p == nullptr) return;
    if (try_mmap_free(p)) return;
    std::free(p);
}
