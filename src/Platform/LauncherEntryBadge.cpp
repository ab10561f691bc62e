/*
 * Turns a count into one Update signal on the bus, naming the application by its desktop-file URI;
 * no count is stored between calls.
 */
#include "Platform/LauncherEntryBadge.h"

#include <QDBusMessage>
#include <QVariantMap>

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection bus, QString desktopFile)
    : m_bus(std::move(bus))
    , m_appURI(QStringLiteral("application://") + desktopFile + QStringLiteral(".desktop"))
{}

void LauncherEntryBadge::setCount(qint64 count)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(objectPath, interfaceName, QStringLiteral("Update"));
    QVariantMap properties;
    // The template argument fixes the variant as a 64-bit integer. -3 goes out as 0 and hidden.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count >= 1 ? count : 0));
    properties.insert(QStringLiteral("count-visible"), count >= 1);
    signal << m_appURI << properties;
    m_bus.send(signal);
}
