#pragma once

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringView>

// Every pseudo-random choice of the star chart comes from a text key through this scheme, so a chart looks the same
// on every launch and machine. The arithmetic is unsigned 32-bit and wraps; the hash walks UTF-16 units as they
// stand (no normalisation).
namespace ConstellationSeed {

inline constexpr quint32 increment = 1831565813u; // 0x6D2B79F5

// djb2 over the UTF-16 units, modulo 2^32.
inline quint32 stringHash(QStringView text)
{
    quint32 h = 5381u;
    const char16_t* units = text.utf16();
    for (qsizetype i = 0, n = text.size(); i < n; ++i)
        h = h * 33u + quint32(units[i]);
    return h;
}

// One mulberry32 step from a state that already holds the increment; the result lies in [0, 1).
constexpr double unitOfMixed(quint32 t)
{
    t = (t ^ (t >> 15)) * (t | 1u);
    t = (t + (t ^ (t >> 7)) * (t | 61u)) ^ t;
    const quint32 out = t ^ (t >> 14);
    return double(out) / 4294967296.0;
}

// The seeded unit of a hash: one full mixing step of the state.
constexpr double unit(quint32 state)
{
    return unitOfMixed(state + increment);
}

// The seeded unit of a key, the same as `floatValue(key, 0, 1)`.
inline double seededUnit(QStringView key)
{
    return unit(stringHash(key));
}

// A value from `lo` toward `hi` (the end excluded), drawn from the key.
inline double floatValue(QStringView key, double lo, double hi)
{
    return lo + (hi - lo) * seededUnit(key);
}

// The running generator of a key: draw n mixes stringHash(key) + n × increment.
class Sequence
{
public:
    explicit Sequence(QStringView key)
        : m_state(stringHash(key))
    {}

    constexpr double next()
    {
        m_state += increment;
        return unitOfMixed(m_state);
    }

private:
    quint32 m_state;
};

} // namespace ConstellationSeed

// The scene rectangle of a laid-out chart, in scene units (y grows downward).
struct SceneBounds
{
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;

    double width() const { return maxX - minX; }
    double height() const { return maxY - minY; }

    bool operator==(const SceneBounds&) const = default;
};

inline size_t qHash(const SceneBounds& b, size_t seed = 0)
{
    return qHashMulti(seed, b.minX, b.minY, b.maxX, b.maxY);
}

// How far one drawn star or body, label included, reaches from its centre. Labels sit below the disc.
struct ConstellationVisualBox
{
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    double largestSide() const;

    bool operator==(const ConstellationVisualBox&) const = default;
};

inline double ConstellationVisualBox::largestSide() const
{
    const double a = left > top ? left : top;
    const double b = right > bottom ? right : bottom;
    return a > b ? a : b;
}

inline size_t qHash(const ConstellationVisualBox& b, size_t seed = 0)
{
    return qHashMulti(seed, b.left, b.top, b.right, b.bottom);
}

// Scene points compare exactly: QPointF's own comparison is fuzzy, and a moved star must count as changed.
inline bool exactlyEqual(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

inline size_t qHashPoint(const QPointF& p, size_t seed)
{
    return qHashMulti(seed, p.x(), p.y());
}
