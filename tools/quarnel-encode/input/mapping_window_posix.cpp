#include "input/mapping_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

void MappingWindow::Attach(uint8_t* base, size_t mappedSize, size_t lead) {
    base_ = base;
    mappedSize_ = mappedSize;
    lead_ = lead;
    first_ = 0;
    last_ = 0;
}

void MappingWindow::Use(size_t begin, size_t end) {
    if (base_ == nullptr) {
        return;
    }
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t first = (begin + lead_) / page * page;
    const size_t last = std::min((end + lead_ + page - 1) / page * page, mappedSize_);
    if (last_ > std::max(first_, last)) {
        const size_t from = std::max(first_, last);
        madvise(base_ + from, last_ - from, MADV_DONTNEED);
    }
    if (first > first_ && last_ > first_) {
        madvise(base_ + first_, std::min(last_, first) - first_, MADV_DONTNEED);
    }
    if (last > first) {
        // MADV_POPULATE_READ (Linux 5.14) maps the pages in one call; where it is missing or
        // fails (a page past a shortened file's end), the pages are read ahead and faulted in.
#if defined(MADV_POPULATE_READ)
        if (madvise(base_ + first, last - first, MADV_POPULATE_READ) != 0) {
            madvise(base_ + first, last - first, MADV_WILLNEED);
        }
#else
        madvise(base_ + first, last - first, MADV_WILLNEED);
#endif
    }
    first_ = first;
    last_ = last;
}
