// The process allocator behind the replaced global operator new and delete.
//
// The executable (main.cpp) replaces and exports the six global allocation
// functions so that ZUVov, loaded later into the process, allocates through them
// too; they forward here. Large blocks can be served from anonymous mappings
// (g_mmap_large_allocs, from g_mmap_large_threshold bytes on), and a mapping is
// the fallback when malloc fails. Live mappings are recorded in a fixed table of
// kMmapAllocSlots slots guarded by a spin lock, the only state of the backend
// that several threads share. When both heap and mapping fail, an
// out-of-memory report goes to standard error and std::bad_alloc is thrown.
//
// In sanitizer builds the hub-mode default of the mapping path is off (see
// startup), because blocks the sanitizer does not see hide the pointers they
// hold from its leak checker; it can still be turned on explicitly.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMmapAllocSlots = 1024;
constexpr std::uint32_t kDefaultMmapLargeThreshold = 131072;

extern bool g_mmap_large_allocs;
extern std::uint32_t g_mmap_large_threshold;

std::size_t runtime_page_size();

// Maps a page-rounded anonymous block and records it; nullptr (errno ENOMEM
// when the table is full) on failure.
void* try_mmap_alloc(std::size_t size);

// Unmaps a recorded block; false when `p` was not served from a mapping.
bool try_mmap_free(void* p);

// Number of live recorded mappings (for tests and reports).
std::size_t mmap_alloc_live_count();

// The out-of-memory report on standard error (no heap use).
void log_oom(std::size_t size, void* return_address);

// What the replaced operators do.
void* runtime_operator_new(std::size_t size, void* return_address);
void runtime_operator_delete(void* p) noexcept;
