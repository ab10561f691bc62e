#pragma once

// Gives the heap's free pages back to the system once, off the window's thread: start-up frees the workspace's read
// buffer and parse and leaves the heaps of the threads that decoded it with free memory they keep (glibc trims only
// the top of a heap, and only above a threshold that the freed read buffer raised). Does nothing elsewhere than glibc.
namespace HeapTrim {

void releaseFreeMemorySoon();

} // namespace HeapTrim
