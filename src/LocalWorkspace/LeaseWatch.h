#pragma once

#include <functional>

// Read leases on files this process keeps open to read: another program opening such a file to write, or truncating
// it, waits until the holder has been told (on a thread of the watch's own), and is then let through. The kernel
// tells of it by a signal naming the descriptor; the handler passes it through a pipe to that thread.
namespace LeaseWatch {

enum class Outcome {
    held,
    // A process has the file open to write now.
    openToWrite,
    // No lease can be had here: a file system without them, or no signal free for the watch.
    unavailable,
};

// Leases `descriptor`, open to read only. `beforeChange` runs once, on the watch's thread, before a program that
// would change the file goes on; the lease is given up after it.
Outcome hold(int descriptor, std::function<void()> beforeChange);

// Before `descriptor` is closed: no `beforeChange` for it starts from here on, and one running has ended. Not to be
// called from what a `beforeChange` waits for.
void drop(int descriptor);

} // namespace LeaseWatch
