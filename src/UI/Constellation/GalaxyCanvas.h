#pragma once

#include "Constellation/ConstellationDetailLevel.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/ConstellationViewport.h"
#include "Constellation/GalaxyLayout.h"
#include "UI/Constellation/ConstellationCanvasSupport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QWidget>

#include <optional>

// A star's colours and label, resolved once per galaxy rebuild.
struct GalaxyStarVisual
{
    QColor fill;
    // The contrast ring; none when the star needs none.
    std::optional<QColor> rim;
    QString labelText;

    bool operator==(const GalaxyStarVisual&) const = default;
};

// One parent-to-child line, between the two stars' centres in scene coordinates.
struct GalaxyLinkSegment
{
    QPointF from;
    QPointF to;

    bool operator==(const GalaxyLinkSegment& other) const
    {
        return exactlyEqual(from, other.from) && exactlyEqual(to, other.to);
    }
};

inline size_t qHash(const GalaxyLinkSegment& segment, size_t seed = 0)
{
    return qHashPoint(segment.to, qHashPoint(segment.from, seed));
}

// Everything one galaxy frame is drawn from.
struct GalaxyCanvasInput
{
    GalaxyModel model;
    QList<GalaxyLinkSegment> links;
    QHash<qint64, GalaxyStarVisual> visuals;
    ConstellationStarField starField;
    ConstellationViewport viewport;
    ConstellationDetailLevel level = ConstellationDetailLevel::overview;
    // Scanner matches per project; a missing one counts as 0.
    QHash<qint64, int> signalCounts;
    bool isScanning = false;
    std::optional<qint64> selectedID;
    std::optional<qint64> focusedID;
    // Seconds of the screen's clock; only the specks use it.
    double time = 0.0;
    bool animates = false;
};

// The galaxy level of the star chart: backdrop, specks, links and every star with its marks and label. It keeps
// nothing between frames; each frame is drawn from the input, which is replaced whole.
class GalaxyCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit GalaxyCanvas(QWidget* parent = nullptr);

    const GalaxyCanvasInput& input() const { return m_input; }
    void setInput(GalaxyCanvasInput input);

    static QHash<qint64, GalaxyStarVisual> resolveVisuals(const GalaxyModel& model);
    static QList<GalaxyLinkSegment> linkSegments(const GalaxyModel& model);
    // The star under a scene point: the nearest within 14 view points of its disc, the earlier on a tie.
    static std::optional<GalaxyStar> star(const QPointF& at, const GalaxyModel& model, double scale);
    // Project id to rim colour text, for stars with an inherited colour or too little contrast on the backdrop.
    static QHash<qint64, QString> rimTints(const GalaxyModel& model);
    // The count in a star's scanner badge: "99+" beyond 99.
    static QString badgeText(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLinks(QPainter& painter) const;
    void drawStars(QPainter& painter);
    void draw(const GalaxyStar& star, QPainter& painter);

    GalaxyCanvasInput m_input;
    ConstellationCanvasSupport::TextCache m_texts;
};

// A four-pointed star about `at` with arms of `size`, filled with `ink`.
void drawBeacon(QPainter& painter, const QPointF& at, double size);
