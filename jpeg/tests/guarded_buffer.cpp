/*
 * Reserves an inaccessible mapping with a spare page at each end, opens only the pages between
 * them for reading and writing, and places the buffer against one of the two guard pages.
 */
#include "guarded_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace {

size_t PageSize() {
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

GuardedBuffer::GuardedBuffer(size_t size, Flush flush) : size_(size) {
    const size_t page = PageSize();
    const size_t dataPages = (size + page - 1) / page;
    mappingSize_ = (dataPages + 2) * page;
    void* mapping = mmap(nullptr, mappingSize_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        std::abort();
    }
    mapping_ = static_cast<uint8_t*>(mapping);
    // Guard page, data pages, guard page.
    if (dataPages > 0 && mprotect(mapping_ + page, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        std::abort();
    }
    // With 4096-byte pages, 5000 bytes take two data pages; AgainstEnd starts at offset 7288, so
    // the buffer ends at 12288, where the second guard page begins.
    data_ =
        flush == Flush::AgainstEnd ? mapping_ + page + dataPages * page - size : mapping_ + page;
}

GuardedBuffer::~GuardedBuffer() {
    munmap(mapping_, mappingSize_);
}

const void* InaccessiblePage() {
    static void* page = mmap(nullptr, PageSize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}
