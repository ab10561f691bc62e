/*
 * Scatters background specks over an enlarged scene rectangle, repeatably for the same key, bounds
 * and budget. build runs two seeded sequences side by side, one for positions and one for pulses,
 * and the order of draws within each is part of the result: an added, dropped or swapped draw
 * changes the sky for every key.
 */
#include "Constellation/ConstellationStarField.h"

#include <algorithm>

bool ConstellationStarField::Speck::operator==(const Speck& other) const
{
    return exactlyEqual(position, other.position) && radius == other.radius && opacity == other.opacity &&
           glowOpacity == other.glowOpacity && period == other.period && phase == other.phase;
}

size_t qHash(const ConstellationStarField::Speck& speck, size_t seed)
{
    return qHashPoint(speck.position,
                      qHashMulti(seed, speck.radius, speck.opacity, speck.glowOpacity, speck.period, speck.phase));
}

size_t qHash(const ConstellationStarField& field, size_t seed)
{
    return qHash(field.specks, seed);
}

ConstellationStarField ConstellationStarField::build(const QString& seedKey, const SceneBounds& bounds, int budget)
{
    const double w = bounds.maxX - bounds.minX;
    const double h = bounds.maxY - bounds.minY;
    // Written so that a NaN counts as no extent.
    if (budget < 1 || !(w > 0) || !(h > 0))
        return empty();
    // Speck size follows the shorter side: 1400 units give a factor of 2, and anything under 245
    // stays at 0.35.
    const double scale = std::max(std::min(w, h) / 700.0, 0.35);
    ConstellationSeed::Sequence positions(QString(QStringLiteral("starfield-") + seedKey));
    ConstellationSeed::Sequence pulses(QString(QStringLiteral("starfield-pulse-") + seedKey));
    // A budget of 100 allows 30 pulsing specks, one of 200 is held to 48.
    const int pulseCap = std::min(int(double(budget) * 0.3), 48);
    const double originX = bounds.minX - 0.25 * w;
    const double originY = bounds.minY - 0.25 * h;
    // A scene from 0 to 1000 is covered from -250 to 1250.
    const double width = w + 2.0 * (0.25 * w);
    const double height = h + 2.0 * (0.25 * h);

    ConstellationStarField field;
    field.specks.reserve(budget);
    int pulsing = 0;
    for (int i = 0; i < budget; ++i) {
        // Sizes and opacities take turns by index, so the three tiers stay evenly mixed without
        // using up a draw.
        const int tier = i % 3;
        const double baseOpacity = baseOpacities[size_t(tier)];
        Speck speck;
        speck.opacity = speck.glowOpacity = baseOpacity;
        // Once the cap is reached the pulse sequence is not drawn from at all.
        if (pulsing < pulseCap && pulses.next() < 0.6) {
            // A pulsing speck swings around its tier's opacity: for 0.5 it rests between 0.35 and
            // 0.48 and peaks between 0.7 and 0.95.
            speck.opacity = (0.7 + 0.26 * pulses.next()) * baseOpacity;
            speck.glowOpacity = std::min((1.4 + 0.5 * pulses.next()) * baseOpacity, 1.0);
            speck.period = 6.0 + 8.0 * pulses.next();
            speck.phase = pulses.next();
            ++pulsing;
        }
        // Drawn in separate statements because C++ leaves the evaluation order of function
        // arguments open, which could swap x and y between compilers.
        const double ux = positions.next();
        const double uy = positions.next();
        speck.position = QPointF(originX + width * ux, originY + height * uy);
        speck.radius = scale * sizeSteps[size_t(tier)];
        field.specks.append(speck);
    }
    return field;
}
