#pragma once

#include "Session/NetworkPathSource.h"

#include <QMetaObject>

// The system's reachability as path updates, on the thread that starts it. Local, site and internet reachability
// all count as usable (a server on the local network needs no internet); an unknown state gives no update. Where
// Qt has no network-information backend it reports nothing.
class SystemNetworkPathSource : public NetworkPathSource
{
public:
    ~SystemNetworkPathSource() override;

    // Delivers the current state first: Qt reports only changes, and the monitor takes the first update as its
    // starting point.
    void start(Handler handler) override;
    void cancel() override;

private:
    QMetaObject::Connection m_connection;
};
