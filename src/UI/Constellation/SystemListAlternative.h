#pragma once

#include "Constellation/BodyState.h"
#include "Constellation/SystemLayout.h"
#include "UI/Constellation/ConstellationListView.h"

#include <QHash>
#include <QSet>

struct ConstellationListRow;

// A star system as a plain list, one row per body in the order given (moons only when passed as bodies of their
// own): the kind's symbol, the title, a second line of identifier, orbit and state, and the scanner's mark. A row
// selects its body; its chevron ("Open Task") opens the task.
class SystemListAlternative : public ConstellationListView
{
    Q_OBJECT

public:
    SystemListAlternative(QList<SystemBody> bodies, QHash<qint64, BodyState> states, QHash<int, QString> bandTitles,
                          QSet<qint64> signalIDs, std::optional<qint64> selectedID,
                          std::function<void(qint64 taskID)> onSelect, std::function<void(qint64 taskID)> onOpen,
                          QWidget* parent = nullptr);

    void setBodies(const QList<SystemBody>& bodies, QHash<qint64, BodyState> states, QHash<int, QString> bandTitles);
    // The scanner changed: the marks are repainted in place.
    void setSignalIDs(QSet<qint64> signalIDs);

    // The second line: identifier, orbit title, then "Done", "Blocked", "Due soon" or "Overdue", "High priority",
    // joined by a middle dot; may be empty.
    static QString subtitle(const SystemBody& body, const QHash<qint64, BodyState>& states,
                            const QHash<int, QString>& bandTitles);
    static QString kindSymbol(SystemBodyKind kind);

private:
    void markSignal(ConstellationListRow& row) const;

    QSet<qint64> m_signalIDs;
};
