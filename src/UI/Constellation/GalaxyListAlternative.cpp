/*
 * Turns the galaxy's stars into rows for the model behind the base class's list. The scanner
 * counts are kept beside the rows: setStars rebuilds the rows in full with the counts held at that
 * moment, while setSignalCounts stores new counts and rewrites just the trailing fields of the
 * rows already there. Counts that belong to new stars should therefore be set along with them.
 */
#include "UI/Constellation/GalaxyListAlternative.h"

#include "Core/EnglishPlural.h"
#include "UI/Constellation/ConstellationListItemModel.h"

#include <QLocale>

GalaxyListAlternative::GalaxyListAlternative(QList<GalaxyStar> stars, QHash<qint64, int> signalCounts,
                                             std::optional<qint64> selectedID, std::function<void(qint64)> onSelect,
                                             std::function<void(qint64)> onOpen, QWidget* parent)
    : ConstellationListView(Texts{tr("Projects in the Constellation"), tr("Enter Star System"), AppIcon::constellation,
                                  tr("No Projects to Chart")},
                            std::move(onSelect), std::move(onOpen), parent)
    , m_signalCounts(std::move(signalCounts))
{
    setObjectName(QStringLiteral("constellation.galaxyList"));
    setSelectedID(selectedID);
    // The rows read m_signalCounts, which the initialiser list has already filled.
    setStars(stars);
}

QString GalaxyListAlternative::subtitle(const GalaxyStar& star)
{
    QStringList parts;
    if (star.depth >= 1)
        parts.append(tr("Sub-project"));
    if (star.project.isArchived)
        parts.append(tr("Archived"));
    return ConstellationListRow::joinedParts(parts);
}

QString GalaxyListAlternative::countText(qint64 projectID) const
{
    const int count = m_signalCounts.value(projectID, 0);
    // A project without an entry reads as 0, and a count below 1 gives an empty text, so the row
    // shows no number.
    return count >= 1 ? QLocale().toString(count) : QString();
}

void GalaxyListAlternative::setStars(const QList<GalaxyStar>& stars)
{
    QList<ConstellationListRow> rows;
    rows.reserve(stars.size());
    for (const GalaxyStar& star : stars) {
        ConstellationListRow row;
        row.id = star.project.id;
        row.title = star.project.title;
        // The project's own colour, not the star's resolved tint.
        row.dotColor = star.project.hexColor;
        if (star.depth > 0 || star.project.isArchived)
            row.subtitle = subtitle(star);
        row.trailingText = countText(row.id);
        if (!row.trailingText.isEmpty())
            row.trailingName = countedPhrase(m_signalCounts.value(row.id), tr("matching task"), tr("matching tasks"));
        rows.append(std::move(row));
    }
    listModel()->setRows(std::move(rows));
}

void GalaxyListAlternative::setSignalCounts(QHash<qint64, int> signalCounts)
{
    // Stored first, because the callback below reads the member, both directly and through
    // countText.
    m_signalCounts = std::move(signalCounts);
    listModel()->updateRows([this](ConstellationListRow& row) {
        row.trailingText = countText(row.id);
        // Cleared together with the number, or a row whose count fell to 0 would keep its earlier
        // phrase.
        row.trailingName = row.trailingText.isEmpty()
                               ? QString()
                               : countedPhrase(m_signalCounts.value(row.id), tr("matching task"), tr("matching tasks"));
    });
}
