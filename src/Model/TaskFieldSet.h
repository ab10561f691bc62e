#pragma once

#include <QtGlobal>

class JsonValue;
class JsonWriter;
struct VikunjaTask;

// The fields of a task that one change sets. An update sends only these, onto the task as the server holds it, so
// that what another device or member changed meanwhile stays. Labels, assignees, relations and comments have routes
// of their own and are not among them.
class TaskFieldSet
{
public:
    enum Field : quint32 {
        title = 1u << 0,
        description = 1u << 1,
        done = 1u << 2,
        dueDate = 1u << 3,
        startDate = 1u << 4,
        endDate = 1u << 5,
        reminders = 1u << 6,
        repeatAfter = 1u << 7,
        repeatMode = 1u << 8,
        hexColor = 1u << 9,
        projectID = 1u << 10,
        priority = 1u << 11,
        percentDone = 1u << 12,
        isFavorite = 1u << 13,
        coverImageAttachmentID = 1u << 14,
        bucketID = 1u << 15,
    };

    constexpr TaskFieldSet() = default;
    constexpr TaskFieldSet(Field field)
        : m_bits(field)
    {}

    // Every field, the description included only when `descriptionChanged`: what a write of the whole task sets.
    static TaskFieldSet all(bool descriptionChanged);
    // The fields whose values differ between the two copies; the description is compared too.
    static TaskFieldSet differing(const VikunjaTask& before, const VikunjaTask& after);

    bool contains(Field field) const { return (m_bits & field) != 0; }
    bool isEmpty() const { return m_bits == 0; }
    TaskFieldSet& operator|=(TaskFieldSet other)
    {
        m_bits |= other.m_bits;
        return *this;
    }
    friend TaskFieldSet operator|(TaskFieldSet a, TaskFieldSet b) { return a |= b; }
    TaskFieldSet without(Field field) const { return fromBits(m_bits & ~quint32(field)); }
    bool operator==(const TaskFieldSet&) const = default;

    // `onto` with each field of the set taken from `from`; every other field of `onto` stays as it is.
    void apply(const VikunjaTask& from, VikunjaTask& onto) const;

    // A list of the fields' wire keys ("title", "due_date", ...); keys it does not know are skipped.
    static TaskFieldSet fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;

private:
    static TaskFieldSet fromBits(quint32 bits)
    {
        TaskFieldSet set;
        set.m_bits = bits;
        return set;
    }

    quint32 m_bits = 0;
};

inline TaskFieldSet operator|(TaskFieldSet::Field a, TaskFieldSet::Field b)
{
    return TaskFieldSet(a) | TaskFieldSet(b);
}
