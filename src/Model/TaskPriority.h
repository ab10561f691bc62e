#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The server's six priority levels; a task stores the plain number (`VikunjaTask::priority`).
class TaskPriority
{
public:
    enum Value : qint64 { unset = 0, low = 1, medium = 2, high = 3, urgent = 4, doNow = 5 };

    constexpr TaskPriority(Value value = unset)
        : m_value(value)
    {}

    // 0 to 5; any other number is no level.
    static constexpr std::optional<TaskPriority> fromRawValue(qint64 rawValue)
    {
        if (rawValue < unset || rawValue > doNow)
            return std::nullopt;
        return TaskPriority(Value(rawValue));
    }
    // Numbers above 5 read as `doNow`, below 0 as `unset`.
    static constexpr TaskPriority clamping(qint64 rawValue)
    {
        if (rawValue > doNow)
            return doNow;
        if (rawValue < unset)
            return unset;
        return Value(rawValue);
    }

    constexpr operator Value() const { return m_value; }
    constexpr Value value() const { return m_value; }
    constexpr qint64 rawValue() const { return m_value; }

    // "Unset", "Low", "Medium", "High", "Urgent", "DO NOW": the one table of titles for menus, rows and previews.
    QString title() const;

    static QList<TaskPriority> allCases() { return {unset, low, medium, high, urgent, doNow}; }

private:
    Value m_value;
};
inline size_t qHash(TaskPriority priority, size_t seed = 0)
{
    return qHash(priority.rawValue(), seed);
}
