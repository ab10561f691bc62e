#pragma once

#include <chrono>
#include <optional>

// A companion of `TaskBackend` (found with dynamic_cast) for a backend on a server with a clock of its own: the
// times the server stamps on what it stores are read on that clock.
class ServerClockReading
{
public:
    virtual ~ServerClockReading() = default;

    // How far the server's clock runs ahead of this machine's (negative: behind), as its latest replies said; none
    // before one said it.
    virtual std::optional<std::chrono::milliseconds> serverClockOffset() const = 0;
};
