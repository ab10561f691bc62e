/*
 * Follows one portal setting and keeps its opposite as the reduce-motion state. The constructor
 * subscribes to changes and then sends an asynchronous Read; the reply and each matching change
 * signal both end in adopt(), which unwraps the value and ignores what is not a Boolean.
 */
#include "Platform/PortalReduceMotionSource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

// Read answers a variant holding the setting's variant; unwrap however deep it comes.
QVariant unwrapped(QVariant value)
{
    // Each pass strips one variant layer, at most four, and a value that is no variant ends the
    // loop early.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            const auto argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

} // namespace

PortalReduceMotionSource::PortalReduceMotionSource(QDBusConnection bus, QObject* parent)
    : ReduceMotionSource(parent)
    , m_bus(std::move(bus))
{
    // With no bus there is nothing to wait for: hasRead() is true at once and readFinished is not
    // emitted.
    if (!m_bus.isConnected()) {
        m_hasRead = true;
        return;
    }
    // Subscribed before the Read goes out, so a change made while the answer is on its way is not
    // missed.
    m_bus.connect(serviceName, objectPath, interfaceName, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QDBusMessage)));

    QDBusMessage read = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Read"));
    read << settingNamespace << settingKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (!m_changedBeforeRead && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            adopt(reply.arguments().constFirst());
        m_hasRead = true;
        emit readFinished();
    });
}

void PortalReduceMotionSource::settingChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments.at(0).toString() != settingNamespace ||
        arguments.at(1).toString() != settingKey)
        return;
    if (!m_hasRead)
        m_changedBeforeRead = true;
    adopt(arguments.at(2));
}

void PortalReduceMotionSource::adopt(const QVariant& value)
{
    const QVariant setting = unwrapped(value);
    if (setting.typeId() != QMetaType::Bool)
        return;
    // The setting says that animations are enabled, the property that motion is reduced: true
    // becomes false.
    setReducesMotion(!setting.toBool());
}
