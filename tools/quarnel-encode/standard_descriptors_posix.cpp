/*
 * Probes descriptors 0 to 2 in turn and fills each closed one from the null device, stopping at
 * the first it cannot fill.
 */
#include "standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool IsClosed(int descriptor) {
    // F_GETFD only reads the descriptor's flags, so the probe changes nothing.
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

bool ReserveStandardDescriptors() {
    // In ascending order: open() returns the lowest free number, which is then `descriptor`.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (!IsClosed(descriptor)) {
            continue;
        }
        const int flags = descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY;
        const int opened = open("/dev/null", flags);
        // Covers a failed open (-1) as well as a wrong number, which is closed so it doesn't leak.
        if (opened != descriptor) {
            if (opened >= 0) {
                close(opened);
            }
            return false;
        }
    }
    return true;
}
