#pragma once

// What the start-up benchmark's processes report of themselves: a field of /proc/self/status in kB.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ProcStatus {

// "VmRSS", "VmHWM": the value in kB, or -1.
inline long kilobytes(const char* field)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

// The line the benchmark waits for: `marker`, then VmRSS and VmHWM in kB.
inline void report(const char* marker)
{
    std::printf("%s %ld %ld\n", marker, kilobytes("VmRSS"), kilobytes("VmHWM"));
    std::fflush(stdout);
}

} // namespace ProcStatus
