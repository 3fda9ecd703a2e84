// The CPU level the encoder runs at, for a caller that shows it (quarnel-encode
// --version) so that a processor-specific problem can be told apart.
#include "context/cpu_level.h"
#include "quarnel.h"

namespace quarnel {

extern "C" QUARNEL_API const char* Quarnel_CpuLevel(void) {
    return CpuLevelName(ActiveCpuLevel());
}

}  // namespace quarnel
