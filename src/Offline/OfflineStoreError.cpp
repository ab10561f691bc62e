/*
 * Gives each offline store failure its translated message. The constructor passes the text to the
 * KovraError base and keeps the kind beside it, so the wording and the cause travel together.
 */
#include "Offline/OfflineStoreError.h"

#include <QCoreApplication>

namespace {

QString textOf(OfflineStoreError::Kind kind)
{
    switch (kind) {
    case OfflineStoreError::Kind::unreadableOutbox:
        return QCoreApplication::translate("OfflineStoreError",
                                           "Kovra couldn’t read the queue of changes waiting to be sent. It has been "
                                           "set aside rather than overwritten, and syncing starts fresh.");
    case OfflineStoreError::Kind::openElsewhere:
        return QCoreApplication::translate("OfflineStoreError", "This account is open in another Kovra window.");
    // Leaves the switch for the return below, which gives every path a text; with no default
    // label, compilers can warn about a kind that has no case.
    case OfflineStoreError::Kind::unreadableOutboxNotSetAside:
        break;
    }
    return QCoreApplication::translate(
        "OfflineStoreError",
        "Kovra couldn’t read the queue of changes waiting to be sent, and couldn’t move it somewhere safe either. "
        "Offline changes are turned off for now so the existing file isn’t overwritten — changes you make will need "
        "a connection.");
}

} // namespace

OfflineStoreError::OfflineStoreError(Kind kind)
    : KovraError(textOf(kind))
    , m_kind(kind)
{}
