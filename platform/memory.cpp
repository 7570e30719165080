// SPDX-License-Identifier: MIT
// Global and local memory blocks, the memory ceilings, fault injection and
// the live counts.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include <sys/mman.h>

#include "platform/internal.h"

namespace platform {
namespace {

struct Block {
    uint8_t* data = nullptr;  // nullptr for a block of 0 bytes
    DWORD size = 0;
    int lockCount = 0;
    bool used = false;
};

// Handles index these tables; slot 0 is never used, so no handle is 0.
std::vector<Block> globalBlocks(1);
std::vector<Block> localBlocks(1);
std::vector<HANDLE> freeGlobal;
std::vector<HANDLE> freeLocal;

// Start addresses of the global blocks, for GlobalBlockEnd.
std::map<const uint8_t*, HGLOBAL> blockByAddress;

MemoryLimits limits;
uint64_t liveBytes = 0;
int faultCountdown = 0;
int gdiFaultCountdown = 0;
uint64_t allocations = 0;
uint64_t gdiCreations = 0;
LiveCounts counts;

HANDLE NewHandle(std::vector<Block>& table, std::vector<HANDLE>& freeList) {
    if (!freeList.empty()) {
        HANDLE h = freeList.back();
        freeList.pop_back();
        return h;
    }
    if (table.size() > 0xFFFF) return 0;  // handles are 16 bits
    table.emplace_back();
    return static_cast<HANDLE>(table.size() - 1);
}

Block* Find(std::vector<Block>& table, HANDLE h) {
    if (h == 0 || h >= table.size() || !table[h].used) return nullptr;
    return &table[h];
}

// calloc leaves untouched pages to the kernel's zero pages, so a large
// zero-filled picture costs only the pages the decoder writes. A large block
// is offered 2 MB pages where the system gives them on request: filled 4 KB
// at a time, a picture's block costs a page fault every 4 KB, which takes
// longer than the bytes it receives. Only the 2 MB pages that lie wholly
// inside the block are offered; where the hint is refused nothing changes.
uint8_t* AllocateBytes(DWORD bytes, bool zero) {
    if (bytes == 0) return nullptr;
    auto* p = static_cast<uint8_t*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
    if (p && bytes >= 4 * LARGE_PAGE) {
        const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
        const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(LARGE_PAGE - 1);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
    return p;
}

}  // namespace

namespace detail {

bool ReserveBytes(uint64_t bytes) {
    if (bytes > limits.maxBlock || liveBytes + bytes > limits.maxTotal) return false;
    liveBytes += bytes;
    return true;
}

void ReturnBytes(uint64_t bytes) { liveBytes -= bytes < liveBytes ? bytes : liveBytes; }

bool TakeAllocationFault() {
    ++allocations;
    if (faultCountdown == 0) return false;
    return --faultCountdown == 0;
}

bool TakeGdiFault() {
    ++gdiCreations;
    if (gdiFaultCountdown == 0) return false;
    return --gdiFaultCountdown == 0;
}

const uint8_t* GlobalBlockEnd(const void* p) {
    auto* byte = static_cast<const uint8_t*>(p);
    auto it = blockByAddress.upper_bound(byte);
    if (it == blockByAddress.begin()) return nullptr;
    --it;
    const Block& b = globalBlocks[it->second];
    if (byte >= b.data + b.size) return nullptr;
    return b.data + b.size;
}

void CountGdiObjects(int delta) { counts.gdiObjects += delta; }
void CountDcs(int delta) { counts.dcs += delta; }
void CountFiles(int delta) { counts.files += delta; }

}  // namespace detail

LiveCounts GetLiveCounts() { return counts; }
void SetMemoryLimits(const MemoryLimits& l) { limits = l; }
MemoryLimits GetMemoryLimits() { return limits; }
uint64_t LiveBytes() { return liveBytes; }
void FailNthAllocation(int n) { faultCountdown = n < 0 ? 0 : n; }
void FailNthGdiCreation(int n) { gdiFaultCountdown = n < 0 ? 0 : n; }
uint64_t AllocationCount() { return allocations; }
uint64_t GdiCreationCount() { return gdiCreations; }

}  // namespace platform

using namespace platform;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    if (detail::TakeAllocationFault()) return 0;
    if (!detail::ReserveBytes(bytes)) return 0;
    uint8_t* data = AllocateBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (bytes != 0 && data == nullptr) {
        detail::ReturnBytes(bytes);
        return 0;
    }
    HGLOBAL h = NewHandle(globalBlocks, freeGlobal);
    if (h == 0) {
        std::free(data);
        detail::ReturnBytes(bytes);
        return 0;
    }
    globalBlocks[h] = Block{data, bytes, 0, true};
    if (data) blockByAddress[data] = h;
    ++counts.globalBlocks;
    return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, DWORD bytes, UINT flags) {
    Block* b = Find(globalBlocks, h);
    if (!b) return 0;
    if (detail::TakeAllocationFault()) return 0;
    // A locked block cannot move, and every size change here may move it.
    if (b->lockCount > 0 && bytes != b->size) return 0;
    if (bytes > limits.maxBlock) return 0;
    if (bytes > b->size && !detail::ReserveBytes(bytes - b->size)) return 0;
    if (b->data) detail::DibBlockGoing(b->data, b->data + b->size);
    uint8_t* data = nullptr;
    const bool zeroGrowth = bytes > b->size && (flags & GMEM_ZEROINIT);
    if (zeroGrowth) {
        // A header block grown into a whole picture: calloc's fresh pages
        // instead of clearing the new part by hand.
        data = AllocateBytes(bytes, true);
        if (!data) {
            detail::ReturnBytes(bytes - b->size);
            return 0;
        }
        if (b->size) std::memcpy(data, b->data, b->size);
        std::free(b->data);
    } else if (bytes != 0) {
        data = static_cast<uint8_t*>(std::realloc(b->data, bytes));
        if (!data) {
            if (bytes > b->size) detail::ReturnBytes(bytes - b->size);
            return 0;
        }
    } else {
        std::free(b->data);
    }
    if (b->data) blockByAddress.erase(b->data);
    if (bytes < b->size) detail::ReturnBytes(b->size - bytes);
    b->data = data;
    b->size = bytes;
    if (data) blockByAddress[data] = h;
    return h;
}

void* GlobalLock(HGLOBAL h) {
    Block* b = Find(globalBlocks, h);
    if (!b || !b->data) return nullptr;
    ++b->lockCount;
    return b->data;
}

BOOL GlobalUnlock(HGLOBAL h) {
    Block* b = Find(globalBlocks, h);
    if (!b || b->lockCount == 0) return FALSE;
    return --b->lockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    Block* b = Find(globalBlocks, h);
    if (!b) return h;
    if (b->data) {
        detail::DibBlockGoing(b->data, b->data + b->size);
        blockByAddress.erase(b->data);
    }
    std::free(b->data);
    detail::ReturnBytes(b->size);
    *b = Block{};
    freeGlobal.push_back(h);
    --counts.globalBlocks;
    return 0;
}

DWORD GlobalSize(HGLOBAL h) {
    Block* b = Find(globalBlocks, h);
    return b ? b->size : 0;
}

HLOCAL LocalAlloc(UINT flags, UINT bytes) {
    if (detail::TakeAllocationFault()) return 0;
    // The local heap is small; a block always has storage so it can be locked.
    auto* data = static_cast<uint8_t*>((flags & LMEM_ZEROINIT) ? std::calloc(bytes + 1u, 1)
                                                               : std::malloc(bytes + 1u));
    if (!data) return 0;
    HLOCAL h = NewHandle(localBlocks, freeLocal);
    if (h == 0) {
        std::free(data);
        return 0;
    }
    localBlocks[h] = Block{data, bytes, 0, true};
    ++counts.localBlocks;
    return h;
}

void* LocalLock(HLOCAL h) {
    Block* b = Find(localBlocks, h);
    if (!b) return nullptr;
    ++b->lockCount;
    return b->data;
}

BOOL LocalUnlock(HLOCAL h) {
    Block* b = Find(localBlocks, h);
    if (!b || b->lockCount == 0) return FALSE;
    return --b->lockCount > 0;
}

HLOCAL LocalFree(HLOCAL h) {
    Block* b = Find(localBlocks, h);
    if (!b) return h;
    std::free(b->data);
    *b = Block{};
    freeLocal.push_back(h);
    --counts.localBlocks;
    return 0;
}

LPSTR AnsiUpper(LPSTR s) {
    for (char* p = s; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}
