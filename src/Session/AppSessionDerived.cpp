// The derived state: memberships, search text, indexes, selection upkeep and server replies and the resolution feed.
// Until built, each member does nothing and answers the neutral value.

#include "Session/AppSession.h"

bool AppSession::matchesSelection(const VikunjaTask&, const SidebarSelection&, const TaskDateBounds&)
{
    return false;
}

QString AppSession::searchableText(const VikunjaTask&)
{
    return {};
}

bool AppSession::matchesSearch(const VikunjaTask&)
{
    return false;
}

QString AppSession::selectedTitle() const
{
    return {};
}

qint64 AppSession::actionableCount() const
{
    return 0;
}

void AppSession::rebuildLabelIndex() {}

void AppSession::reconcileSelectedTaskVisibility() {}

void AppSession::applyProjectSnapshot(QList<Project>) {}

std::optional<qint64> AppSession::neighboringVisibleTaskID(qint64) const
{
    return std::nullopt;
}

void AppSession::applyServerTask(VikunjaTask) {}

void AppSession::noteTaskCompleted(const VikunjaTask&) {}

void AppSession::publishTaskResolution(TaskResolution::Kind) {}
