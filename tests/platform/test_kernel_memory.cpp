// SPDX-License-Identifier: MIT
// Global and local memory: handles, zero fill, ceilings, fault injection.
#include <cstring>

#include "support/test_support.h"

namespace {

using testsupport::ShowTest;

// Exercises the global and local allocators through their handles: contents after allocation and
// growth, lock counts, size ceilings, a planned failure and live block counts. The usual path is
// to allocate, lock to reach the bytes, unlock, then reallocate or free, and several tests break
// that order on purpose to see the call refused. Ceilings and the planned failure are set through
// the platform functions and act on the calls that come after.
class KernelMemory : public ShowTest {};

TEST_F(KernelMemory, ZeroInitFillsTheBlockAndTheGrownPartOfAReallocation) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(h, 0);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
    // A value other than zero marks the old bytes, so that after growth byte 99 must still hold it
    // while bytes 100 to 4999 must be zero.
    std::memset(p, 0xAB, 100);
    GlobalUnlock(h);

    ASSERT_EQ(GlobalReAlloc(h, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
    EXPECT_EQ(GlobalSize(h), 5000u);
    p = static_cast<uint8_t*>(GlobalLock(h));
    EXPECT_EQ(p[99], 0xAB) << "the old bytes stay";
    for (int i = 100; i < 5000; ++i) ASSERT_EQ(p[i], 0) << i;
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0);
}

TEST_F(KernelMemory, LockCountsNestAndAFreedHandleIsDead) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    void* a = GlobalLock(h);
    void* b = GlobalLock(h);
    EXPECT_EQ(a, b);
    // The result tells whether the block is still locked, not whether the call worked: two locks
    // go down to one (true), then to none (false).
    EXPECT_TRUE(GlobalUnlock(h)) << "still locked once";
    EXPECT_FALSE(GlobalUnlock(h));
    EXPECT_FALSE(GlobalUnlock(h)) << "not locked at all";
    GlobalFree(h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFree(h), h) << "freeing twice fails";
}

TEST_F(KernelMemory, ALockedBlockDoesNotMove) {
    HGLOBAL h = GlobalAlloc(GHND, 16);
    GlobalLock(h);
    // The lock held by the line above makes this fail, since growing could move the block and
    // leave the locked pointer dangling. The old size must survive the refusal.
    EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GHND), 0);
    EXPECT_EQ(GlobalSize(h), 16u);
    GlobalUnlock(h);
    GlobalFree(h);
}

TEST_F(KernelMemory, RequestsBeyondTheCeilingsFailWithZero) {
    platform::MemoryLimits saved = platform::GetMemoryLimits();
    // The first figure limits one block to 1 MB, the second limits the blocks together to 3 MB.
    platform::SetMemoryLimits({1 << 20, 3 << 20});
    EXPECT_EQ(GlobalAlloc(GHND, (1 << 20) + 1), 0) << "one block";
    HGLOBAL a = GlobalAlloc(GHND, 1 << 20);
    HGLOBAL b = GlobalAlloc(GHND, 1 << 20);
    HGLOBAL c = GlobalAlloc(GHND, 1 << 20);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    ASSERT_NE(c, 0);
    // Three blocks of 1 MB fill the total exactly, so even 16 bytes more are too many.
    EXPECT_EQ(GlobalAlloc(GHND, 16), 0) << "all blocks together";
    EXPECT_EQ(GlobalReAlloc(a, 2 << 20, GHND), 0);
    GlobalFree(c);
    GlobalFree(b);
    // With b and c freed there are 2 MB to spare, so this refusal can come only from the limit on
    // a single block.
    EXPECT_EQ(GlobalReAlloc(a, (1 << 20) + 1, GHND), 0) << "growing past one block's ceiling";
    b = GlobalAlloc(GHND, 1 << 20);
    c = GlobalAlloc(GHND, 1 << 20);
    EXPECT_EQ(GlobalSize(a), 1u << 20) << "a failed reallocation keeps the block";
    GlobalFree(c);
    EXPECT_NE(c = GlobalAlloc(GHND, 16), 0) << "freed bytes can be had again";
    for (HGLOBAL h : {a, b, c}) GlobalFree(h);
    // The limits are put back before the last check, which is about the default ceiling.
    platform::SetMemoryLimits(saved);
    EXPECT_EQ(GlobalAlloc(GHND, 0xFFFFFFFFu), 0) << "4 GB is beyond the default ceiling";
}

TEST_F(KernelMemory, TheChosenAllocationFails) {
    // The count runs across both kinds of allocation: GlobalAlloc is the first and LocalAlloc the
    // second, so the local one fails.
    platform::FailNthAllocation(2);
    HGLOBAL first = GlobalAlloc(GHND, 8);
    HLOCAL second = LocalAlloc(LPTR, 8);
    HGLOBAL third = GlobalAlloc(GHND, 8);
    EXPECT_NE(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_NE(third, 0) << "only the chosen one fails";
    GlobalFree(first);
    GlobalFree(third);
}

TEST_F(KernelMemory, LiveCountsFollowBlocks) {
    platform::LiveCounts start = platform::GetLiveCounts();
    HGLOBAL g = GlobalAlloc(GHND, 8);
    HLOCAL l = LocalAlloc(LPTR, 8);
    EXPECT_EQ(platform::GetLiveCounts().globalBlocks, start.globalBlocks + 1);
    EXPECT_EQ(platform::GetLiveCounts().localBlocks, start.localBlocks + 1);
    auto* lp = static_cast<uint8_t*>(LocalLock(l));
    EXPECT_EQ(lp[7], 0);
    LocalUnlock(l);
    LocalFree(l);
    GlobalFree(g);
    EXPECT_EQ(platform::GetLiveCounts(), start);
}

TEST_F(KernelMemory, AnsiUpperChangesTheNameInPlace) {
    // An array and not a pointer to a literal, because the letters are changed where they stand.
    char s[] = "c:\\pics\\Cat.bmp";
    EXPECT_EQ(AnsiUpper(s), s);
    EXPECT_STREQ(s, "C:\\PICS\\CAT.BMP");
}

}  // namespace
