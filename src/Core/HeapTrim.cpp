#include "Core/HeapTrim.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void HeapTrim::releaseFreeMemorySoon()
{
#if defined(__GLIBC__)
    // Walks every heap under its lock: a few milliseconds that the window need not wait for.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}
