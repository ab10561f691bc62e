#pragma once

#include <QExplicitlySharedDataPointer>
#include <QSharedData>

#include <optional>
#include <utility>

// A `std::optional<T>` for a value that is seldom present or shared by many records: one pointer wide, the value
// held apart and shared by copies. It is never changed in place (a write replaces it), so a copy never detaches.
// Reads, writes and comparisons are those of the optional.
template <class T> class SharedOptional
{
public:
    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    SharedOptional(T value)
        : m_box(new Box(std::move(value)))
    {}
    SharedOptional(const std::optional<T>& value)
        : m_box(value ? new Box(*value) : nullptr)
    {}
    SharedOptional(std::optional<T>&& value)
        : m_box(value ? new Box(std::move(*value)) : nullptr)
    {}

    SharedOptional& operator=(std::nullopt_t) noexcept
    {
        m_box.reset();
        return *this;
    }

    bool has_value() const noexcept { return bool(m_box); }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const noexcept { return m_box->value; }
    const T* operator->() const noexcept { return &m_box->value; }
    const T& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_box->value;
    }
    T value_or(T fallback) const { return has_value() ? m_box->value : std::move(fallback); }
    void reset() noexcept { m_box.reset(); }

    operator std::optional<T>() const { return has_value() ? std::optional<T>(m_box->value) : std::nullopt; }
    std::optional<T> toOptional() const { return *this; }

    void swap(SharedOptional& other) noexcept { m_box.swap(other.m_box); }
    friend void swap(SharedOptional& a, SharedOptional& b) noexcept { a.swap(b); }

    friend bool operator==(const SharedOptional& a, const SharedOptional& b)
    {
        if (a.m_box == b.m_box)
            return true;
        return a.has_value() && b.has_value() && *a == *b;
    }
    friend bool operator==(const SharedOptional& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const SharedOptional& a, const T& b) { return a.has_value() && *a == b; }
    friend bool operator==(const SharedOptional& a, const std::optional<T>& b) { return b ? a == *b : !a.has_value(); }

private:
    struct Box : QSharedData
    {
        explicit Box(T v)
            : value(std::move(v))
        {}
        T value;
    };
    QExplicitlySharedDataPointer<Box> m_box;
};
