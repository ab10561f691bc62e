#pragma once

// How the process's heap gives memory back, set once at the start of a program that holds a workspace (the
// application, and the benchmarks that measure its paths).
namespace HeapPolicy {

// A fixed trim threshold, glibc's own starting value. Left to glibc, freeing a large block (the workspace file's
// read buffer) raises the threshold to twice that block, and every thread's heap then keeps its freed top resident:
// some 0.6 MB at 10,000 tasks.
void apply();

} // namespace HeapPolicy
