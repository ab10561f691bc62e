#pragma once

#include "Session/ReduceMotionSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

// The desktop's animation switch on Linux, through the desktop portal's Settings interface: one Read of
// "org.gnome.desktop.interface" / "enable-animations" at start, then every SettingChanged for that key. Without a
// portal, or with an answer that is not a Boolean, motion stays allowed.
class PortalReduceMotionSource : public ReduceMotionSource
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString settingNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString settingKey = QStringLiteral("enable-animations");

    explicit PortalReduceMotionSource(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // Whether the first Read has been answered (or failed).
    bool hasRead() const { return m_hasRead; }

signals:
    void readFinished();

private slots:
    void settingChanged(const QDBusMessage& message);

private:
    void adopt(const QVariant& value);

    QDBusConnection m_bus;
    bool m_hasRead = false;
    // A change that arrived before the first answer is newer than that answer.
    bool m_changedBeforeRead = false;
};
