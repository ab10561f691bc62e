/*
 * Sets glibc's trim threshold explicitly, which also stops its dynamic adjustment.
 */
#include "Core/HeapPolicy.h"

#include <malloc.h>

void HeapPolicy::apply()
{
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}
