#pragma once

#include "UI/Style/TextStyles.h"

#include <QLabel>
#include <QPalette>

class QBoxLayout;
class QGridLayout;

// What the star chart's panels, lists and scanner bar share: labels tinted from the palette they sit in (so that
// the card's dark palette reaches them whenever they are placed), lengths in points that follow the zoom, and the
// card's dark palette.
namespace ConstellationPanelStyle {

enum class Tint { primary, secondary, tertiary, accent, red, orange };

// The colour of `tint` in `paletteSource`'s palette.
QColor color(Tint tint, const QWidget* paletteSource);

// A plain-text label whose text colour is `tint` of its parent's palette, worked out again whenever that palette
// changes. With a line limit it wraps and cuts its text with "…" after that many lines; the accessible name stays
// the whole text.
class TintedLabel : public QLabel
{
public:
    TintedLabel(const QString& text, TextStyle style, Tint tint, QWidget* parent = nullptr);

    void setTint(Tint tint);
    Tint tint() const { return m_tint; }
    // 0: no limit and no wrapping.
    void setMaximumLines(int lines);
    void setFullText(const QString& text);
    QString fullText() const { return m_fullText; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSizeHint() const override;

    // `text` cut to `lines` lines of `width` pixels in `font`, the last one ending in "…" when text was left out.
    static QString cutToLines(const QString& text, const QFont& font, int width, int lines);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyTint();
    void applyCut(int width);

    QString m_fullText;
    Tint m_tint;
    int m_maximumLines = 0;
    bool m_applying = false;
    // The last height asked for and what it was worked out from: layouts ask again and again, and each answer lays
    // the text out.
    struct Measured
    {
        int width = -1;
        QString text;
        QFont font;
        int lines = 0;
        QMargins margins;
        int height = 0;
    };
    mutable Measured m_measured;
};

// Gives `layout` its spacing and margins in points, at the zoom of the surface it sits in, now and after every
// change of that zoom.
void keepMetrics(QBoxLayout* layout, double spacing, double margin = 0);
void keepMetrics(QGridLayout* layout, double horizontalSpacing, double verticalSpacing);

// The card's palette: light text on a dark ground, whatever the desktop's palette; the accent stays.
QPalette darkPalette(const QPalette& base);

// Takes `widget` off screen and out of its parent now, and deletes it once control is back in the event loop: a
// panel rebuilt from inside one of its own buttons' closures must not delete that button under its feet.
void retire(QWidget* widget);

// "&" doubled, so that a name in a menu or on a button shows as typed.
QString menuText(const QString& text);

} // namespace ConstellationPanelStyle
