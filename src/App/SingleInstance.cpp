#include "App/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

SingleInstance::SingleInstance(QDBusConnection bus, QString serviceName, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_serviceName(std::move(serviceName))
{}

SingleInstance::~SingleInstance()
{
    if (!m_holdsName)
        return;
    m_bus.unregisterObject(objectPath);
    m_bus.unregisterService(m_serviceName);
}

bool SingleInstance::claim()
{
    if (!m_bus.isConnected())
        return true;
    // The object first, so that a second start that sees the name can already reach it.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return true;
    if (m_bus.registerService(m_serviceName)) {
        m_holdsName = true;
        return true;
    }
    m_bus.unregisterObject(objectPath);
    QDBusConnectionInterface* daemon = m_bus.interface();
    if (!daemon || !daemon->isServiceRegistered(m_serviceName).value())
        return true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(m_serviceName, objectPath, interfaceName, QStringLiteral("Activate"));
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, handOverTimeoutMs);
    // A holder that does not answer is not a running Kovra we can hand over to: start anyway.
    return reply.type() != QDBusMessage::ReplyMessage;
}

void SingleInstance::Activate()
{
    emit activationRequested();
}
