#pragma once

// The desktop's file manager, played by the tests on a connection of its own: it records each ShowItems call.
// Callers reach it only asynchronously (a call from its own thread would wait for itself).

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FakeFileManager(const QString& connectionName = QStringLiteral("fake-file-manager"));
    ~FakeFileManager() override;

    // Registered on the session bus under "org.freedesktop.FileManager1".
    bool isRegistered() const { return m_registered; }

    // The URIs of each ShowItems call, in order.
    QList<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString& startupID);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
};
