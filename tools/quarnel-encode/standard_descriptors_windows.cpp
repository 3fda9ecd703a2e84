#include "standard_descriptors.h"

// When the process has no standard handle for a stream, the C runtime gives that stream the
// descriptor -2 rather than 0, 1 or 2: its reads and writes fail and are reported, and no file
// the tool opens can receive them. Nothing to do.
bool ReserveStandardDescriptors() {
    return true;
}
