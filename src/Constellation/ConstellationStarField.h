#pragma once

#include "Constellation/ConstellationSeed.h"

#include <QList>
#include <QPointF>

#include <array>

// The faint background specks behind the stars, a capped share of them slowly pulsing. Positions and pulses come
// from two seeded sequences, so pulsing never shifts where a speck sits.
struct ConstellationStarField
{
    struct Speck
    {
        QPointF position;
        double radius = 0.0;
        double opacity = 0.0;
        // Peak opacity of a pulsing speck; equal to `opacity` for a steady one.
        double glowOpacity = 0.0;
        // Seconds; 0 for a steady speck.
        double period = 0.0;
        // Fraction of the period, in [0, 1).
        double phase = 0.0;

        bool operator==(const Speck& other) const;
    };

    QList<Speck> specks;

    static inline constexpr std::array<double, 3> sizeSteps = {1.3, 2.2, 3.4};
    // Larger specks are fainter.
    static inline constexpr std::array<double, 3> baseOpacities = {0.5, 0.42, 0.36};

    static ConstellationStarField empty() { return {}; }
    // `budget` specks over the bounds grown by a quarter on every side; none for a budget below 1 or a scene
    // without extent.
    static ConstellationStarField build(const QString& seedKey, const SceneBounds& bounds, int budget);

    bool operator==(const ConstellationStarField&) const = default;
};
size_t qHash(const ConstellationStarField::Speck& speck, size_t seed = 0);
size_t qHash(const ConstellationStarField& field, size_t seed = 0);
