#pragma once

#include "Constellation/ConstellationViewport.h"

#include <QPointF>
#include <QSizeF>

#include <optional>

// One pan or pinch in progress on the chart's stage, or both at once. The live viewport is always worked out from
// `start` and the totals since then, never by adding up small steps.
struct ConstellationGestureState
{
    // The viewport when the interaction began; none at rest.
    std::optional<ConstellationViewport> start;
    // The drag's total translation in view points.
    QSizeF dragTranslation{0.0, 0.0};
    // The pinch's total factor.
    double magnification = 1.0;
    // Where the pinch began, in view points; none when no pinch was seen.
    std::optional<QPointF> magnifyAnchor;
    bool isDragging = false;
    bool isMagnifying = false;

    // Exact, field by field: Qt's own point and size comparisons are fuzzy.
    bool operator==(const ConstellationGestureState& other) const;
};
