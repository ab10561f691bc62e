#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

// One process per user: the first start holds the application's name on the session bus; a second start asks
// the holder to bring its main window forward and then ends. Without a session bus, or when the holder does not
// answer within `handOverTimeoutMs`, the start runs on its own.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "at.vestrel.kovra.Instance")

public:
    static inline const QString objectPath = QStringLiteral("/at/vestrel/kovra/Instance");
    static inline const QString interfaceName = QStringLiteral("at.vestrel.kovra.Instance");
    static constexpr int handOverTimeoutMs = 2000;

    SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the name. False when another process holds it; that process was asked to come forward.
    bool claim();

public slots:
    // Called over the bus by a second start.
    Q_SCRIPTABLE void Activate();

signals:
    void activationRequested();

private:
    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_holdsName = false;
};
