/*
 * Starts helper pthreads, runs one entry on them and on the calling thread, and joins the helpers
 * before returning. They all read one Start record on the caller's stack, which the joins keep
 * alive long enough.
 */
#include "Core/RunAlongside.h"

#include <algorithm>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

constexpr unsigned kMostThreads = 4;
constexpr size_t kStackBytes = 8 * 1024 * 1024;

struct Start
{
    void (*entry)(void*);
    void* work;
};

} // namespace

unsigned RunAlongside::threads()
{
    // Asked once: the count is read from a file each time.
    static const unsigned count = std::min(std::max(std::thread::hardware_concurrency(), 1u), kMostThreads);
    return count;
}

void RunAlongside::Detail::run(qsizetype helpers, void (*entry)(void*), void* work)
{
    Start start{entry, work};
    std::vector<pthread_t> started;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    const auto begin = [](void* context) -> void* {
        const Start* s = static_cast<const Start*>(context);
        s->entry(s->work);
        return nullptr;
    };
    for (qsizetype i = 0; i < helpers; ++i) {
        pthread_t helper;
        // A failed start ends the loop, so `started` holds just the handles that can be joined.
        if (pthread_create(&helper, &attributes, begin, &start) != 0)
            break;
        started.push_back(helper);
    }
    // Threads already created don't need the attributes any more.
    pthread_attr_destroy(&attributes);
    entry(work);
    for (pthread_t helper : started)
        pthread_join(helper, nullptr);
}
