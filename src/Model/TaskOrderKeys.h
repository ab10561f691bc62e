#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Every distinct title of a task list placed in the `LocalizedCompare` order once. Collation is by far the dearest
// part of ordering tasks, so a caller keeps these until its tasks change and passes them to every sort of those
// tasks (or of any selection of them). Ranks compare as the titles do: equal only for identical titles.
class TaskTitleRanks
{
public:
    TaskTitleRanks() = default;
    explicit TaskTitleRanks(const QList<VikunjaTask>& tasks, const QLocale& locale = QLocale());
    // Ranks for `tasks` made from those kept for an earlier list in the same locale: only titles that the earlier
    // list lacked are collated, each placed among the kept ones.
    static TaskTitleRanks following(const TaskTitleRanks& previous, const QList<VikunjaTask>& tasks);

    // Absent for a title that was not in the list.
    std::optional<quint32> rank(const QString& title) const;
    // The same, looked for first where the list the ranks were made from had a title at `position`: a list sorted
    // again with its own ranks then reads them in sequence instead of all over a table.
    std::optional<quint32> rankAt(qsizetype position, const QString& title) const;

    // Takes `tasks` as the list the ranks are for when they hold every one of its titles: each title is looked up
    // once (by text only where its buffer is new to the ranks), and later lookups of its buffers go by pointer.
    // False, with nothing changed, when a title is missing.
    bool adopt(const QList<VikunjaTask>& tasks);
    // The same in one pass with a caller's own reading of the tasks: each task is handed to `read` (with
    // `context`) as its title is read, and `ranks` gets the titles' ranks by position. `read` sees every task
    // even when a title is missing.
    using TaskReader = void (*)(void* context, qsizetype position, const VikunjaTask& task);
    bool adopt(const QList<VikunjaTask>& tasks, std::vector<quint32>& ranks, TaskReader read, void* context);
    // The list the ranks were made for (or last adopted) was put in `order` (positions of the old list): lookups by
    // position follow it.
    void reorder(const std::vector<quint32>& order);

    const QLocale& locale() const { return m_locale; }
    qsizetype size() const { return m_sorted.size(); }

private:
    // Distinct texts found by their contents: each slot holds the top half of a text's hash and the text's index
    // in a list of the texts the caller names (the ranks' own `m_sorted` once built), where its characters are
    // read. Open-addressed and at most three quarters full, with a hash far cheaper than the general one: a reload
    // looks up every title, and hashing was most of its cost. Eight bytes a slot: the table is kept as long as the
    // ranks.
    class TextTable
    {
    public:
        static constexpr quint32 free = std::numeric_limits<quint32>::max();
        struct Slot
        {
            quint32 tag = 0;
            quint32 index = free;
        };
        static quint64 hashOf(QStringView text);
        static quint32 tagOf(quint64 hash) { return quint32(hash >> 32); }
        // Room for `count` texts.
        void reset(qsizetype count);
        // The slot holding `text` among `texts`, or the free one where it would go.
        Slot& slotFor(quint64 hash, QStringView text, const QList<QString>& texts);
        const Slot& slotFor(quint64 hash, QStringView text, const QList<QString>& texts) const
        {
            return const_cast<TextTable*>(this)->slotFor(hash, text, texts);
        }
        // The first slot of `hash` (its text still to be compared), or the free one where the text would go.
        const Slot& candidateFor(quint64 hash) const;
        // Where a search for `hash` starts, to be fetched ahead of it.
        const Slot* firstFor(quint64 hash) const { return m_slots.data() + (tagOf(hash) >> m_shift); }
        // Puts a slot into a free one: for texts known to be distinct.
        void place(const Slot& slot);
        // Every index renumbered through `map`.
        void renumber(const std::vector<quint32>& map);
        bool isEmpty() const { return m_slots.empty(); }
        const std::vector<Slot>& entries() const { return m_slots; }

    private:
        std::vector<Slot> m_slots;
        int m_shift = 32;
    };

    // Positions of `titles` (distinct) in the `LocalizedCompare` order.
    static std::vector<quint32> orderOf(const QList<QString>& titles, const QLocale& locale);
    // Notes the buffers of `tasks`' titles, whose ranks by position are `ranks`.
    void index(const QList<VikunjaTask>& tasks, const std::vector<quint32>& ranks);
    // The same from the titles of the list by position, which the ranks then hold.
    void index(QList<QString> titles, const std::vector<quint32>& ranks);
    std::optional<quint32> lookUp(const QString& title) const;
    std::optional<quint32> lookUpBuffer(const QString& title) const;
    std::optional<quint32> lookUpText(QStringView title) const;
    // A title of the list at `position`, to be looked up by its text.
    struct PendingText
    {
        quint64 hash;
        QStringView text;
        quint32 position;
    };
    // The ranks of `pending` into `ranks` by position: false when a title is missing.
    bool lookUpTexts(const std::vector<PendingText>& pending, std::vector<quint32>& ranks) const;

    // Each distinct title by its text, with its rank as index into `m_sorted`.
    TextTable m_byText;
    // The distinct titles by rank.
    QList<QString> m_sorted;
    // The same ranks by text buffer: the tasks a caller sorts share their titles' buffers with the list the
    // ranks were made from, and a pointer is looked up far faster than a text. Sound because every buffer
    // named here is held in `m_heldTitles`, so it can neither be freed and reused nor change (a shared
    // buffer is copied before it is written). An open-addressed table at most three quarters full: one sort looks up
    // every task, and a general hash's lookups were most of its cost.
    struct BufferRank
    {
        const void* buffer = nullptr;
        quint32 size = 0;
        quint32 rank = 0;
    };
    // The slot holding `buffer`, or the free one where it would go.
    size_t slotOf(const void* buffer) const;
    std::vector<BufferRank> m_byBuffer;
    // By position in the list the ranks were made from (no buffer where its title had none of its own).
    std::vector<BufferRank> m_byPosition;
    int m_bufferShift = 64;
    // Text buffers kept alive, one pointer each (a list of the titles themselves takes three words a title).
    class HeldTexts
    {
    public:
        explicit HeldTexts(const QList<QString>& texts);
        ~HeldTexts();
        HeldTexts(const HeldTexts&) = delete;
        HeldTexts& operator=(const HeldTexts&) = delete;

    private:
        std::vector<QArrayData*> m_buffers;
    };
    std::shared_ptr<const HeldTexts> m_heldTitles;
    QLocale m_locale;
};

// The sorts of the task rules: a stable order of task indices over compact integer keys, sorted by radix, so
// that it takes linear time and never moves or compares the task records themselves.
namespace TaskOrderKeys {

// Keys are compared as unsigned integers, most significant field first; ties keep the input order. The sort's
// own buffers are kept between calls on the same thread (fresh memory costs far more here than memory reused)
// and given back when a far smaller sort follows.
class Sorter
{
public:
    explicit Sorter(qsizetype count)
        : m_count(size_t(count))
    {}

    // A field whose smaller values go first: `count` values, read (not copied) by `order`.
    void addField(std::span<const quint64> values) { m_fields.push_back(Field{values.data(), true}); }
    // The same for a field that never needs more than 32 bits (ranks): its column takes half the room.
    void addField(std::span<const quint32> values) { m_fields.push_back(Field{values.data(), false}); }

    std::vector<quint32> order() const;

private:
    struct Field
    {
        const void* values;
        bool wide;
    };
    // Calls `use` with the field's values as a span of their own width.
    template <class Use> void read(const Field& field, Use&& use) const
    {
        if (field.wide)
            use(std::span<const quint64>(static_cast<const quint64*>(field.values), m_count));
        else
            use(std::span<const quint32>(static_cast<const quint32*>(field.values), m_count));
    }

    size_t m_count;
    std::vector<Field> m_fields;
};

// What goes before the session order: nothing (the session order itself) or a list sort option's own key.
enum class LeadingKey { none, priority, title, created, updated };

// Positions of `tasks` in the session order (due date: dated first, earlier first; higher priority; title;
// smaller id), after the leading key when there is one. Every field is read from the tasks in one pass.
// Title ranks come from `known` when it holds every title, otherwise they are worked out here.
std::vector<quint32> order(const QList<VikunjaTask>& tasks, LeadingKey leading, const TaskTitleRanks* known,
                           const QLocale& locale);

// Positions of `tasks` in the session order, with `ranks` made to know `tasks` (in the order they are given) as
// `adopt` does, or made to follow them when they lack a title. The records are read in one pass, each only where
// it holds a field of the order.
std::vector<quint32> sessionOrder(const QList<VikunjaTask>& tasks, TaskTitleRanks& ranks);

// `tasks` put in the session order, `ranks` made to know them as `sessionOrder` does and following them there.
void putInSessionOrder(QList<VikunjaTask>& tasks, TaskTitleRanks& ranks);

// Gives back the buffers this thread's sorts keep, for a thread that sorts seldom (a backend's listing).
void releaseKeptBuffers();

QList<VikunjaTask> gather(const QList<VikunjaTask>& tasks, const std::vector<quint32>& order);
// The same from a list the caller gives up: its records are moved rather than copied when no one else holds them.
QList<VikunjaTask> gather(QList<VikunjaTask>&& tasks, const std::vector<quint32>& order);

} // namespace TaskOrderKeys
