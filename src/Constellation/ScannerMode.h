#pragma once

#include "Model/Calendar.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Who is signed in, as the scanner compares assignees and creators.
struct ScannerContext
{
    // Empty when there is none.
    QString username;
    // 0 or less when there is none.
    qint64 userID = 0;

    bool operator==(const ScannerContext&) const = default;
};

// The chart's scanner: one mode marks the open tasks that match it. A small tagged value: the kind, and the label
// id for `label`.
class ScannerMode
{
public:
    enum class Kind { dueToday, dueThisWeek, overdue, highPriority, assignedToMe, notCreatedByMe, blocked, label };

    static ScannerMode dueToday() { return ScannerMode(Kind::dueToday); }
    static ScannerMode dueThisWeek() { return ScannerMode(Kind::dueThisWeek); }
    static ScannerMode overdue() { return ScannerMode(Kind::overdue); }
    static ScannerMode highPriority() { return ScannerMode(Kind::highPriority); }
    static ScannerMode assignedToMe() { return ScannerMode(Kind::assignedToMe); }
    static ScannerMode notCreatedByMe() { return ScannerMode(Kind::notCreatedByMe); }
    static ScannerMode blocked() { return ScannerMode(Kind::blocked); }
    static ScannerMode label(qint64 labelID) { return ScannerMode(Kind::label, labelID); }
    // The seven modes without payload, in declaration order.
    static QList<ScannerMode> fixed();

    Kind kind() const { return m_kind; }
    // The label id of a `label` mode, 0 otherwise.
    qint64 labelID() const { return m_labelID; }
    // Stable identity: the case name, or "label:" and the id.
    QString id() const;

    // The matching tasks in input order; a done task never matches. Day windows are calendar days of `calendar`.
    QList<VikunjaTask> filter(const QList<VikunjaTask>& tasks, Instant now, const Calendar& calendar,
                              const ScannerContext& context) const;
    // The matches grouped by project; projects without matches have no entry.
    QHash<qint64, QList<VikunjaTask>> signalsByProject(const QList<VikunjaTask>& tasks, Instant now,
                                                       const Calendar& calendar, const ScannerContext& context) const;

    bool operator==(const ScannerMode&) const = default;

private:
    explicit ScannerMode(Kind kind, qint64 labelID = 0)
        : m_kind(kind)
        , m_labelID(labelID)
    {}

    struct Window
    {
        Instant start;
        Instant end;
    };
    std::optional<Window> dueWindow(Instant now, const Calendar& calendar) const;
    bool matches(const VikunjaTask& task, Instant now, const std::optional<Window>& window,
                 const ScannerContext& context) const;

    Kind m_kind;
    qint64 m_labelID = 0;
};

inline size_t qHash(const ScannerMode& mode, size_t seed = 0)
{
    return qHashMulti(seed, int(mode.kind()), mode.labelID());
}
