#pragma once

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

// The permission last read from the desktop's notification service; never stored.
enum class NotificationAuthorizationStatus {
    notDetermined = 0,
    denied = 1,
    authorized = 2,
    provisional = 3,
    ephemeral = 4
};

// The two reminder switches (kept in the user defaults, off when absent) and the last known permission. A switch
// is written and announced only on a real change. UI thread.
class NotificationSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isEnabled READ isEnabled WRITE setEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool notifyAtDueDate READ notifyAtDueDate WRITE setNotifyAtDueDate NOTIFY notifyAtDueDateChanged)

public:
    static inline const QString isEnabledKey = QStringLiteral("notifications.enabled");
    static inline const QString notifyAtDueDateKey = QStringLiteral("notifications.notifyAtDueDate");

    explicit NotificationSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);

    bool notifyAtDueDate() const { return m_notifyAtDueDate; }
    void setNotifyAtDueDate(bool notify);

    NotificationAuthorizationStatus authorizationStatus() const { return m_authorizationStatus; }
    void setAuthorizationStatus(NotificationAuthorizationStatus status);

    // Switched on and allowed (authorized or provisional).
    bool canDeliver() const;

signals:
    void isEnabledChanged();
    void notifyAtDueDateChanged();
    void authorizationStatusChanged();

private:
    std::shared_ptr<QSettings> m_defaults;
    bool m_isEnabled = false;
    bool m_notifyAtDueDate = false;
    NotificationAuthorizationStatus m_authorizationStatus = NotificationAuthorizationStatus::notDetermined;
};
