/*
 * Computes identity, equality and hashes for the session's value types. A presentation's identity
 * keeps just the kind and a record id, while its equality compares the whole payload, so editing a
 * task's title changes equality but not identity.
 */
#include "Session/SessionValues.h"

QList<SidebarSelection> SidebarSelection::allCases()
{
    return {all(), today(), upcoming(), forecast(), favorites()};
}

size_t qHash(const SidebarSelection& selection, size_t seed)
{
    // The presence flag is mixed in separately because an absent id also contributes 0.
    return qHashMulti(seed, int(selection.kind()), selection.id().has_value(), selection.id().value_or(0));
}

AppPresentation::ID AppPresentation::id() const
{
    // Each record kind must carry its own payload type, since the accessors return null for
    // another one.
    switch (m_kind) {
    case Kind::editTask:
        return {m_kind, task()->id};
    case Kind::editProject:
    case Kind::projectInfo:
        return {m_kind, project()->id};
    case Kind::editLabel:
        return {m_kind, label()->id};
    case Kind::newProject:
        return {m_kind, parentID()};
    default:
        return {m_kind, std::nullopt};
    }
}

std::optional<qint64> AppPresentation::parentID() const
{
    if (const auto* parent = std::get_if<std::optional<qint64>>(&m_payload))
        return *parent;
    return std::nullopt;
}

bool AppPresentation::operator==(const AppPresentation& other) const
{
    return m_kind == other.m_kind && m_payload == other.m_payload;
}

size_t qHash(const TaskLabelSummary& summary, size_t seed)
{
    return qHashMulti(seed, summary.id, summary.label, summary.openTaskCount);
}
