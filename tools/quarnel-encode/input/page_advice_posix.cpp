#include "input/page_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void AdviseWholeWrite(void* data, size_t size) {
#if defined(__linux__)
    // Below a few huge pages the advice costs more than the faults it saves.
    constexpr size_t kWorthwhile = size_t{4} << 20;
    if (size < kWorthwhile) {
        return;
    }
    const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) / pageSize * pageSize;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) / pageSize * pageSize;
    if (end <= begin) {
        return;
    }
    void* const pages = reinterpret_cast<void*>(begin);
    // Both calls are advice: a kernel without them (MADV_POPULATE_WRITE is Linux 5.14) or a
    // block that is not its own mapping just leaves the pages to be faulted in as usual.
    madvise(pages, end - begin, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    madvise(pages, end - begin, MADV_POPULATE_WRITE);
#endif
#else
    (void)data;
    (void)size;
#endif
}
