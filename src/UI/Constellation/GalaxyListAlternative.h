#pragma once

#include "Constellation/GalaxyLayout.h"
#include "UI/Constellation/ConstellationListView.h"

#include <QHash>

// The galaxy as a plain list, one row per star in the order given: the project's dot and title, "Sub-project" and
// "Archived" under it where they apply, and the number of its tasks that match the scanner. A row selects its star;
// its chevron ("Enter Star System") opens the star's system.
class GalaxyListAlternative : public ConstellationListView
{
    Q_OBJECT

public:
    GalaxyListAlternative(QList<GalaxyStar> stars, QHash<qint64, int> signalCounts, std::optional<qint64> selectedID,
                          std::function<void(qint64 projectID)> onSelect, std::function<void(qint64 projectID)> onOpen,
                          QWidget* parent = nullptr);

    void setStars(const QList<GalaxyStar>& stars);
    // The scanner changed: the counts are repainted in place.
    void setSignalCounts(QHash<qint64, int> signalCounts);

    // The second line: "Sub-project", "Archived", or both joined by a middle dot; empty for neither.
    static QString subtitle(const GalaxyStar& star);

private:
    QString countText(qint64 projectID) const;

    QHash<qint64, int> m_signalCounts;
};
