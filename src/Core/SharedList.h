#pragma once

#include <QExplicitlySharedDataPointer>
#include <QHashFunctions>
#include <QList>
#include <QSharedData>

#include <initializer_list>
#include <utility>

// A `QList<T>` for a member that most records leave empty: one pointer wide instead of three, no allocation while
// empty, and copies share the list (with its own copy-on-write inside) until one is changed. Reads go through the
// list (`list()`, or the conversion); the changing calls of QList that records use are forwarded, and any other
// change goes through `edit()`.
template <class T> class SharedList
{
public:
    using value_type = T;
    using const_iterator = typename QList<T>::const_iterator;
    using iterator = typename QList<T>::iterator;
    using size_type = qsizetype;

    SharedList() noexcept = default;
    SharedList(const QList<T>& list) { assign(QList<T>(list)); }
    SharedList(QList<T>&& list) { assign(std::move(list)); }
    SharedList(std::initializer_list<T> values) { assign(QList<T>(values)); }

    SharedList& operator=(const QList<T>& list)
    {
        assign(QList<T>(list));
        return *this;
    }
    SharedList& operator=(QList<T>&& list)
    {
        assign(std::move(list));
        return *this;
    }
    SharedList& operator=(std::initializer_list<T> values)
    {
        assign(QList<T>(values));
        return *this;
    }

    const QList<T>& list() const noexcept { return m_box ? m_box->list : none(); }
    operator const QList<T>&() const noexcept { return list(); }

    // The list to change in place; this record's own from here on.
    QList<T>& edit()
    {
        if (!m_box)
            m_box = new Box;
        else if (!isOwnBox())
            m_box = new Box(*m_box);
        return m_box->list;
    }

    qsizetype size() const noexcept { return list().size(); }
    bool isEmpty() const noexcept { return list().isEmpty(); }
    const T& at(qsizetype i) const { return list().at(i); }
    const T& operator[](qsizetype i) const { return list().at(i); }
    T value(qsizetype i) const { return list().value(i); }
    const T& first() const { return list().first(); }
    const T& last() const { return list().last(); }
    template <class U> bool contains(const U& value) const { return list().contains(value); }
    template <class U> qsizetype indexOf(const U& value, qsizetype from = 0) const
    {
        return list().indexOf(value, from);
    }

    const_iterator begin() const noexcept { return list().cbegin(); }
    const_iterator end() const noexcept { return list().cend(); }
    const_iterator cbegin() const noexcept { return list().cbegin(); }
    const_iterator cend() const noexcept { return list().cend(); }
    // An empty list gives an empty range without taking room for one.
    iterator begin() { return isEmpty() ? iterator() : edit().begin(); }
    iterator end() { return isEmpty() ? iterator() : edit().end(); }
    T& operator[](qsizetype i) { return edit()[i]; }
    T& first() { return edit().first(); }
    T& last() { return edit().last(); }

    void append(const T& value) { edit().append(value); }
    void append(T&& value) { edit().append(std::move(value)); }
    template <class U> qsizetype removeAll(const U& value) { return isEmpty() ? 0 : edit().removeAll(value); }
    template <class U> bool removeOne(const U& value) { return !isEmpty() && edit().removeOne(value); }
    template <class Predicate> qsizetype removeIf(Predicate predicate)
    {
        return isEmpty() ? 0 : edit().removeIf(std::move(predicate));
    }
    void clear() noexcept { m_box.reset(); }

    void swap(SharedList& other) noexcept { m_box.swap(other.m_box); }
    friend void swap(SharedList& a, SharedList& b) noexcept { a.swap(b); }

    friend bool operator==(const SharedList& a, const SharedList& b)
    {
        return a.m_box == b.m_box || a.list() == b.list();
    }
    friend bool operator==(const SharedList& a, const QList<T>& b) { return a.list() == b; }
    friend bool operator==(const QList<T>& a, const SharedList& b) { return a == b.list(); }
    friend size_t qHash(const SharedList& list, size_t seed = 0) { return qHash(list.list(), seed); }

private:
    struct Box : QSharedData
    {
        QList<T> list;
    };

    void assign(QList<T>&& list)
    {
        if (list.isEmpty()) {
            m_box.reset();
            return;
        }
        if (!m_box || !isOwnBox())
            m_box = new Box;
        m_box->list = std::move(list);
    }

    // No other copy holds the box. Acquire pairs with the release of the last other copy (on any thread), whose
    // reads must be over before this one writes.
    bool isOwnBox() const noexcept { return m_box->ref.loadAcquire() == 1; }

    static const QList<T>& none() noexcept
    {
        static const QList<T> nothing;
        return nothing;
    }

    QExplicitlySharedDataPointer<Box> m_box;
};
