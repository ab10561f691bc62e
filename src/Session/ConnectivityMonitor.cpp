/*
 * Forwards the source's path reports to update(), which compares each with the one before and
 * calls back only when false turns to true.
 */
#include "Session/ConnectivityMonitor.h"

ConnectivityMonitor::ConnectivityMonitor(std::shared_ptr<NetworkPathSource> source, Callback onBecameSatisfied)
    : m_source(std::move(source))
    , m_onBecameSatisfied(std::move(onBecameSatisfied))
{}

void ConnectivityMonitor::start()
{
    // Needs a shared_ptr to own the monitor already; otherwise this pointer is empty and every
    // report is dropped.
    const std::weak_ptr<ConnectivityMonitor> weak = weak_from_this();
    m_source->start([weak](bool satisfied) {
        if (const std::shared_ptr<ConnectivityMonitor> monitor = weak.lock())
            monitor->update(satisfied);
    });
}

void ConnectivityMonitor::cancel()
{
    m_source->cancel();
}

void ConnectivityMonitor::update(bool satisfied)
{
    // Reports of true, false, true, true call back once, at the third.
    if (m_hasSeenFirstUpdate && satisfied && !m_wasSatisfied) {
        if (m_onBecameSatisfied)
            m_onBecameSatisfied();
        m_wasSatisfied = true;
    } else {
        m_wasSatisfied = satisfied;
    }
    m_hasSeenFirstUpdate = true;
}
