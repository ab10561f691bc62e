#pragma once

#include "Session/NetworkPathSource.h"

#include <functional>
#include <memory>

// Turns a stream of path updates into one callback per return of the network. The first update only sets the
// starting point: it never fires, whatever it reports.
class ConnectivityMonitor : public std::enable_shared_from_this<ConnectivityMonitor>
{
public:
    // Called on the source's thread; it must hand its work over to the thread that needs it.
    using Callback = std::function<void()>;

    ConnectivityMonitor(std::shared_ptr<NetworkPathSource> source, Callback onBecameSatisfied);

    // Starts watching; the source's handler holds the monitor weakly, so a released monitor ignores late updates.
    void start();
    void cancel();

private:
    void update(bool satisfied);

    std::shared_ptr<NetworkPathSource> m_source;
    Callback m_onBecameSatisfied;
    // Only the update rule touches these, one update at a time.
    bool m_wasSatisfied = false;
    bool m_hasSeenFirstUpdate = false;
};
