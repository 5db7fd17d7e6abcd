// The process allocator, called through the functions the replaced global
// operators forward to (this test program keeps the standard operators, so
// GoogleTest's own allocations stay out of the table).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "runtime_alloc.h"

// Out-of-memory must come back as a null malloc here, as it does without the
// sanitizer, instead of ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Fixture for the allocator tests. SetUp requires that no mapping is live, turns large-block
// mapping on and uses the default threshold, because every count check below is absolute. TearDown
// turns mapping off again so later code takes the plain heap path, and it fails the test if any
// mapping outlived it.
class Allocator : public ::testing::Test {
protected:
    void SetUp() override {
        // This is an ASSERT inside SetUp, so a mapping leaked by an earlier test stops this test
        // before it runs, instead of skewing its counts.
        ASSERT_EQ(mmap_alloc_live_count(), 0u);
        g_mmap_large_allocs = true;
        g_mmap_large_threshold = kDefaultMmapLargeThreshold;
    }
    void TearDown() override {
        g_mmap_large_allocs = false;
        EXPECT_EQ(mmap_alloc_live_count(), 0u) << "a mapping leaked";
    }
};

// One threshold case: the requested size, whether large mode is on, and whether the block must
// come from a mapping (live count 1) rather than the heap (live count 0).
struct SizeCase {
    std::size_t size;
    bool large_mode;
    bool mapped;
};

class AllocatorThreshold : public Allocator, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AllocatorThreshold, MapsFromTheThresholdOnInLargeModeOnly) {
    g_mmap_large_allocs = GetParam().large_mode;
    void* p = runtime_operator_new(GetParam().size, nullptr);
    ASSERT_NE(p, nullptr);
    // Writes the whole requested size to prove the block spans it. A zero-size request still gets
    // one byte written, so the returned block must be writable.
    std::memset(p, 0xab, GetParam().size ? GetParam().size : 1);
    // The live mapping count tells which path served the request, since heap blocks never enter
    // the table.
    EXPECT_EQ(mmap_alloc_live_count(), GetParam().mapped ? 1u : 0u);
    runtime_operator_delete(p);
    EXPECT_EQ(mmap_alloc_live_count(), 0u);
}

// These cases put the boundary at 131072 bytes. 131071 stays on the heap, while 131072, 131073 and
// 4 MiB are mapped. The same 131072 with large mode off stays on the heap, and size 0 is never
// mapped.
INSTANTIATE_TEST_SUITE_P(Cases, AllocatorThreshold,
                         ::testing::Values(SizeCase{131071, true, false}, SizeCase{131072, true, true},
                                           SizeCase{131073, true, true}, SizeCase{1 << 22, true, true},
                                           SizeCase{131072, false, false}, SizeCase{0, true, false}));

// Zero-size requests must still return non-null blocks that differ from each other and that can be
// written. Deleting null must be accepted, and TearDown confirms it leaves the table untouched.
TEST_F(Allocator, ZeroSizeGivesDistinctUsableBlocks) {
    void* a = runtime_operator_new(0, nullptr);
    void* b = runtime_operator_new(0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    *static_cast<char*>(a) = 1;
    runtime_operator_delete(a);
    runtime_operator_delete(b);
    runtime_operator_delete(nullptr);
}

TEST_F(Allocator, MappingsArePageRoundedAndUnmappedOnFree) {
    // Asks for one byte, yet a whole page (runtime_page_size) is written below, so mappings are
    // rounded up to full pages.
    void* p = try_mmap_alloc(1);
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, runtime_page_size());  // the whole page is usable
    EXPECT_TRUE(try_mmap_free(p));
    // A second free of the same pointer, or a pointer that was never mapped (a stack int), returns
    // false. The return value therefore tells the caller whether the block belonged to the table.
    EXPECT_FALSE(try_mmap_free(p)) << "freed twice";
    int on_heap = 0;
    EXPECT_FALSE(try_mmap_free(&on_heap));
}

TEST_F(Allocator, FullTableFallsBackToTheHeap) {
    std::vector<void*> mapped;
    // Fills every one of the kMmapAllocSlots table slots with threshold-sized blocks, each of
    // which is mapped in large mode.
    for (std::size_t i = 0; i < kMmapAllocSlots; ++i) {
        void* p = runtime_operator_new(kDefaultMmapLargeThreshold, nullptr);
        ASSERT_NE(p, nullptr);
        mapped.push_back(p);
    }
    ASSERT_EQ(mmap_alloc_live_count(), kMmapAllocSlots);
    // errno is cleared so the check below sees only the value set by this call.
    errno = 0;
    EXPECT_EQ(try_mmap_alloc(10), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    // With the table full, operator new must still succeed, now from the heap, and the live count
    // stays at kMmapAllocSlots.
    void* extra = runtime_operator_new(kDefaultMmapLargeThreshold, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(mmap_alloc_live_count(), kMmapAllocSlots) << "table changed";
    runtime_operator_delete(extra);
    for (void* p : mapped) runtime_operator_delete(p);
}

TEST_F(Allocator, ThreadsChurningMappedAndHeapBlocksKeepTheTableConsistent) {
    // Lowers the threshold to 4096 so that roughly two thirds of the blocks below are mapped and
    // the rest come from the heap.
    g_mmap_large_threshold = 4096;
    std::atomic<int> corrupted{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &corrupted] {
            std::vector<std::pair<unsigned char*, std::size_t>> live;
            for (int i = 0; i < 3000; ++i) {
                // Every third size is 64..263 bytes (heap); the others are 4096..24095 bytes
                // (mapped). For example, i=3 gives 64+3=67 and i=1 gives 4096+37=4133.
                std::size_t size = (i % 3 == 0) ? 64 + static_cast<std::size_t>(i % 200)
                                                : 4096 + static_cast<std::size_t>((i * 37) % 20000);
                auto* p = static_cast<unsigned char*>(runtime_operator_new(size, nullptr));
                // Each thread fills its blocks with its own byte (t+1), so a block handed out
                // twice or overlapping another block shows up as a wrong first or last byte.
                std::memset(p, t + 1, size);
                live.emplace_back(p, size);
                // Keeps at most 16 blocks live by freeing the oldest one, so mapped and heap frees
                // interleave with other threads' allocations.
                if (live.size() > 16) {
                    auto [q, n] = live.front();
                    if (q[0] != t + 1 || q[n - 1] != t + 1) ++corrupted;
                    runtime_operator_delete(q);
                    live.erase(live.begin());
                }
            }
            // Drains the remaining blocks with the same check, so that TearDown sees an empty
            // table.
            for (auto [q, n] : live) {
                if (q[0] != t + 1 || q[n - 1] != t + 1) ++corrupted;
                runtime_operator_delete(q);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(corrupted.load(), 0);
}

// A plain TEST with no fixture, so large mode is turned off by hand. 2^62 bytes cannot be served,
// and with the sanitizer option malloc returns null. operator new must then throw bad_alloc and
// print a one-line OOM report.
TEST(AllocatorExhausted, ReportsAndThrowsBadAlloc) {
    g_mmap_large_allocs = false;
    testing::internal::CaptureStderr();
    bool thrown = false;
    try {
        runtime_operator_new(static_cast<std::size_t>(1) << 62, nullptr);
    } catch (const std::bad_alloc&) {
        thrown = true;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(thrown);
    // The size appears in decimal: 1<<62 = 4611686018427387904.
    EXPECT_NE(err.find("wirehost: OOM (operator new) size=4611686018427387904 pid="), std::string::npos) << err;
    // Both return-address slots print as null with unknown object and symbol, in this fixed order.
    EXPECT_NE(err.find(" ra0=(nil) obj=? off=0 sym=? ra1=(nil) obj=? off=0 sym=?"), std::string::npos) << err;
}

}  // namespace
