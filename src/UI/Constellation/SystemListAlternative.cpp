/*
 * Turns a star system's bodies into list rows and hands them to the list model. Setting the bodies
 * builds every row anew, while a change of scanner matches only rewrites the trailing mark of the
 * rows already there. Both paths mark rows from the same stored set of task ids, so that set has
 * to be current before either one runs.
 */
#include "UI/Constellation/SystemListAlternative.h"

#include "UI/Constellation/ConstellationListItemModel.h"

SystemListAlternative::SystemListAlternative(QList<SystemBody> bodies, QHash<qint64, BodyState> states,
                                             QHash<int, QString> bandTitles, QSet<qint64> signalIDs,
                                             std::optional<qint64> selectedID, std::function<void(qint64)> onSelect,
                                             std::function<void(qint64)> onOpen, QWidget* parent)
    : ConstellationListView(
          Texts{tr("Tasks in This Star System"), tr("Open Task"), AppIcon::orbit, tr("No Tasks in Orbit")},
          std::move(onSelect), std::move(onOpen), parent)
    , m_signalIDs(std::move(signalIDs))
{
    setObjectName(QStringLiteral("constellation.systemList"));
    // Every row has its second line, blank or not.
    setUniformItemSizes(true);
    setSelectedID(selectedID);
    setBodies(bodies, std::move(states), std::move(bandTitles));
}

QString SystemListAlternative::kindSymbol(SystemBodyKind kind)
{
    switch (kind) {
    case SystemBodyKind::planet:
        return QStringLiteral("circle.circle");
    case SystemBodyKind::station:
        return QStringLiteral("diamond");
    case SystemBodyKind::moon:
        return QStringLiteral("circle.fill");
    }
    // Reached only by a kind without a case above. With no default label, a compiler that checks
    // switches can report an enumerator added later.
    return QString();
}

QString SystemListAlternative::subtitle(const SystemBody& body, const QHash<qint64, BodyState>& states,
                                        const QHash<int, QString>& bandTitles)
{
    QStringList parts;
    if (!body.task.identifier.isEmpty())
        parts.append(body.task.identifier);
    // A band index without a title adds nothing, and neither does a body without a state below.
    // With identifier "AB-3", band "Doing" and a settled state the parts are "AB-3", "Doing" and
    // "Done".
    if (const auto band = bandTitles.constFind(body.bandIndex); band != bandTitles.cend())
        parts.append(*band);
    if (const auto state = states.constFind(body.task.id); state != states.cend()) {
        if (state->settled)
            parts.append(tr("Done"));
        if (state->shielded)
            parts.append(tr("Blocked"));
        // The pulse holds one value, so at most one of the two due texts is added.
        if (state->pulse == TaskPulse::dueSoon)
            parts.append(tr("Due soon"));
        if (state->pulse == TaskPulse::overdue)
            parts.append(tr("Overdue"));
        if (state->priority >= 3)
            parts.append(tr("High priority"));
    }
    return ConstellationListRow::joinedParts(parts);
}

void SystemListAlternative::markSignal(ConstellationListRow& row) const
{
    // Both fields are written either way, so running this again on a row that no longer matches
    // clears its old mark.
    const bool matches = m_signalIDs.contains(row.id);
    row.trailingSymbol = matches ? QStringLiteral("dot.radiowaves.left.and.right") : QString();
    row.trailingName = matches ? tr("Scanner match") : QString();
}

void SystemListAlternative::setBodies(const QList<SystemBody>& bodies, QHash<qint64, BodyState> states,
                                      QHash<int, QString> bandTitles)
{
    QList<ConstellationListRow> rows;
    rows.reserve(bodies.size());
    for (const SystemBody& body : bodies) {
        ConstellationListRow row;
        row.id = body.task.id;
        row.title = body.task.title;
        row.symbol = kindSymbol(body.kind);
        row.subtitle = subtitle(body, states, bandTitles);
        markSignal(row);
        rows.append(std::move(row));
    }
    listModel()->setRows(std::move(rows));
}

void SystemListAlternative::setSignalIDs(QSet<qint64> signalIDs)
{
    // Stored first, because the callback reads the member through markSignal.
    m_signalIDs = std::move(signalIDs);
    listModel()->updateRows([this](ConstellationListRow& row) { markSignal(row); });
}
