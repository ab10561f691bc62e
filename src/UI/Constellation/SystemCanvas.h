#pragma once

#include "Constellation/BodyState.h"
#include "Constellation/ConstellationDetailLevel.h"
#include "Constellation/ConstellationStarField.h"
#include "Constellation/ConstellationViewport.h"
#include "Constellation/SystemLayout.h"
#include "UI/Constellation/ConstellationCanvasSupport.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QRegion>
#include <QSet>
#include <QWidget>

#include <optional>

// A body's fill and label, resolved once per layout.
struct SystemBodyVisual
{
    QColor fill;
    QString labelText;

    bool operator==(const SystemBodyVisual&) const = default;
};

// Everything one star-system frame is drawn from.
struct SystemCanvasInput
{
    // Only its bands are drawn from here.
    SystemModel model;
    // Every body to draw, each parent before its moons.
    QList<SystemBody> bodies;
    QHash<qint64, BodyState> states;
    QHash<qint64, SystemBodyVisual> visuals;
    ConstellationStarField starField;
    ConstellationViewport viewport;
    ConstellationDetailLevel level = ConstellationDetailLevel::overview;
    QString projectTint;
    QSet<qint64> signalIDs;
    bool isScanning = false;
    std::optional<qint64> selectedID;
    std::optional<qint64> focusedID;
    // The name of the band of tasks outside every bucket.
    QString unsortedTitle;
    double time = 0.0;
    bool animates = false;
};

// The star-system level of the chart: orbit rings, the central star, every body with its marks and labels, and
// the band titles over all. Nothing is kept between frames but prepared label texts. A new input that differs
// only in some bodies (their task, state, look, scanner mark, selection or focus) asks to paint again only where
// those bodies were and are, the rest of the frame being the same.
class SystemCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit SystemCanvas(QWidget* parent = nullptr);

    const SystemCanvasInput& input() const { return m_input; }
    void setInput(SystemCanvasInput input);
    // What the inputs set since the last paint asked to be painted again, in widget pixels.
    const QRegion& pendingRegion() const { return m_pending; }

    static QHash<qint64, SystemBodyVisual> resolveVisuals(const QList<SystemBody>& bodies);
    // One body's entry of `resolveVisuals`.
    static SystemBodyVisual resolveVisual(const SystemBody& body);
    // The task's own colour, else the kind's; greyed and see-through when settled.
    static QColor fill(const SystemBody& body, bool settled);
    // Whether a band's ring and label show it over its bucket's limit.
    static bool isOverLimit(const OrbitBand& band);
    // The text on a band's pill: the title, with the count and limit when the bucket has one, upper-cased.
    static QString bandLabelText(const OrbitBand& band, const QString& unsortedTitle);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBandRings(QPainter& painter) const;
    void drawCentralStar(QPainter& painter);
    void draw(const SystemBody& body, QPainter& painter);
    void drawPulse(TaskPulse pulse, const QPointF& at, double radius, QPainter& painter) const;
    void drawLabels(const SystemBody& body, const BodyState& state, const QPointF& at, double radius,
                    QPainter& painter);
    void drawBandLabels(QPainter& painter);
    // Where the frames of `from` and `to` differ, in view points; none when that is more than some bodies.
    std::optional<QRegion> changedRegion(const SystemCanvasInput& from, const SystemCanvasInput& to) const;
    // Bounds of the label fonts' characters and lines, so that an extent needs no text laid out.
    struct LabelBounds
    {
        double labelAdvance = 0.0;
        double smallAdvance = 0.0;
        double labelHeight = 0.0;
        double smallHeight = 0.0;
    };
    static LabelBounds labelBounds();
    // What drawing `body` (marks, rings and labels) may touch, in view points.
    static QRectF extent(const SystemBody& body, const SystemCanvasInput& input, const LabelBounds& bounds);

    SystemCanvasInput m_input;
    QRegion m_pending;
    // The interface zoom the input was set at.
    double m_zoom = 0.0;
    ConstellationCanvasSupport::TextCache m_texts;
    // The central star as last painted, and what it was painted for.
    struct StarKey
    {
        QString tint;
        double radius = 0.0;
        double ratio = 0.0;
        QPointF fraction;
        bool operator==(const StarKey&) const = default;
    };
    StarKey m_starKey;
    QPixmap m_star;
};
