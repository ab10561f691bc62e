#pragma once

#include <QtGlobal>

#include <type_traits>

// Work shared out to a few threads of its own for the length of one call: long lists read or written in runs.
namespace RunAlongside {

// How many threads such work uses at most, this one included (up to four, fewer on a smaller machine).
unsigned threads();

// Runs `work` on this thread and at once on up to `helpers` more, each with as much stack as a main thread has
// (records nest deep), and returns once every run of it has returned. A helper that cannot start is left out, so
// `work` takes its share from what is left rather than from a fixed part.
template <class F> void run(qsizetype helpers, F&& work);

namespace Detail {
void run(qsizetype helpers, void (*entry)(void*), void* work);
}

template <class F> void run(qsizetype helpers, F&& work)
{
    using Work = std::remove_reference_t<F>;
    Detail::run(
        helpers, [](void* context) { (*static_cast<Work*>(context))(); },
        const_cast<void*>(static_cast<const void*>(&work)));
}

} // namespace RunAlongside
