#pragma once

#include <functional>
#include <memory>

// A stream of network-path updates: whether the network can be used right now. The platform's implementation
// watches the system's reachability; tests feed updates by hand.
class NetworkPathSource
{
public:
    // Called with true when the path is usable, false otherwise; from any thread, one update at a time.
    using Handler = std::function<void(bool satisfied)>;

    virtual ~NetworkPathSource() = default;

    // Begins watching; every update goes to `handler`.
    virtual void start(Handler handler) = 0;
    // Stops for good: no handler call follows.
    virtual void cancel() = 0;
};

// Gives the session a path source each time offline recovery starts (a cancelled source cannot be restarted).
// An empty factory gives the system's own source.
using NetworkPathSourceFactory = std::function<std::shared_ptr<NetworkPathSource>()>;
