#pragma once

#include "Core/KovraError.h"

// Why the account's offline files could not be taken up. For an unreadable outbox the session goes on with an
// empty queue; for files another process has, it does not use them at all.
class OfflineStoreError : public KovraError
{
public:
    enum class Kind {
        // The unreadable file was moved aside; a fresh outbox replaces it.
        unreadableOutbox,
        // It could not be moved either, so it must not be overwritten: offline changes stay off.
        unreadableOutboxNotSetAside,
        // Another Kovra process holds the folder's lock.
        openElsewhere,
    };

    explicit OfflineStoreError(Kind kind);

    Kind kind() const { return m_kind; }
    bool operator==(const OfflineStoreError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
