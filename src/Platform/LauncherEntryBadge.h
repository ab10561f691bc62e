#pragma once

#include "Session/LauncherBadge.h"

#include <QDBusConnection>
#include <QString>

// The launcher badge as the launcher-entry signal on the session bus ("com.canonical.Unity.LauncherEntry",
// "Update"), which the docks of KDE and several other desktops show on the icon of the application's desktop
// file. Without a session bus the badge is simply not shown.
class LauncherEntryBadge : public LauncherBadge
{
public:
    // The desktop file that the program installs, without ".desktop".
    static inline const QString desktopFileID = QStringLiteral("at.vestrel.kovra");
    static inline const QString interfaceName = QStringLiteral("com.canonical.Unity.LauncherEntry");
    static inline const QString objectPath = QStringLiteral("/at/vestrel/kovra/LauncherEntry");

    explicit LauncherEntryBadge(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QString desktopFile = desktopFileID);

    // "count" and "count-visible"; the count is sent as it is, the badge hidden below 1.
    void setCount(qint64 count) override;

private:
    QDBusConnection m_bus;
    QString m_appURI;
};
