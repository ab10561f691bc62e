#pragma once

#include "Core/KovraError.h"

// Why the account's outbox could not be loaded. Either way the session goes on with an empty queue.
class OfflineStoreError : public KovraError
{
public:
    enum class Kind {
        // The unreadable file was moved aside; a fresh outbox replaces it.
        unreadableOutbox,
        // It could not be moved either, so it must not be overwritten: offline changes stay off.
        unreadableOutboxNotSetAside,
    };

    explicit OfflineStoreError(Kind kind);

    Kind kind() const { return m_kind; }
    bool operator==(const OfflineStoreError& other) const { return m_kind == other.m_kind; }

private:
    Kind m_kind;
};
