#include "input/page_advice.h"

// Windows commits the pages of a large heap block as they are first touched; there is no
// advice to give that would save work here.
void AdviseWholeWrite(void*, size_t) {}
