// Advice to the system about large blocks of memory the tool is about to fill.
#pragma once

#include <cstddef>

// `data` (`size` bytes) is about to be written from end to end. On Linux its pages are made
// present at once, as huge pages where the system offers them, instead of being faulted in one
// 4 KiB page at a time as the writes reach them: on a large raster that saves thousands of
// page faults. Elsewhere, and where the system refuses, it does nothing; it never fails.
void AdviseWholeWrite(void* data, size_t size);
