/*
 * Decides once, in the constructor, whether an updater exists, and afterwards forwards the
 * automatic-check switch to it. The default constructor passes an invalid variant as the feed, so
 * it ends without host or controller.
 */
#include "UI/Settings/SoftwareUpdates.h"

#include "Core/TestHost.h"

#include <QUrl>

SoftwareUpdates::SoftwareUpdates(QObject* parent)
    : SoftwareUpdates(buildUpdateFeed(), ControllerFactory(), parent)
{}

SoftwareUpdates::SoftwareUpdates(const QVariant& feed, ControllerFactory makeController, QObject* parent)
    : QObject(parent)
{
    const bool namesFeed = feed.typeId() == QMetaType::QString && !feed.toString().isEmpty();
    if (namesFeed)
        m_feedHost = QUrl(feed.toString()).host();
    // The host above is kept even in a test run; only the updater is held back.
    if (namesFeed && !isRunningUnderTestHost() && makeController)
        m_controller = makeController();
}

SoftwareUpdates::~SoftwareUpdates() = default;

bool SoftwareUpdates::checksAutomatically() const
{
    return m_controller && m_controller->automaticallyChecksForUpdates();
}

void SoftwareUpdates::setChecksAutomatically(bool checks)
{
    if (m_controller)
        m_controller->setAutomaticallyChecksForUpdates(checks);
    // Emitted even when nothing was written, so that views read the real value again.
    emit checksAutomaticallyChanged();
}

QVariant SoftwareUpdates::buildUpdateFeed()
{
    return {};
}
