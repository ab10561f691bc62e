/*
 * Lays out a one-row notice, a symbol beside wrapping text, and keeps its sizes and colours in
 * step with the style, font and palette. The constructor makes both labels before it calls
 * applyMetrics(), which changeEvent() runs again when one of those three changes.
 */
#include "UI/Constellation/ConstellationBanner.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

ConstellationBanner::ConstellationBanner(const QString& text, QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto* row = new QHBoxLayout(this);
    m_symbol = new QLabel(this);
    // The text says it all; the symbol is decoration.
    m_symbol->setAccessibleName(QString());
    m_symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_text = new QLabel(text, this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    TextStyles::apply(m_text, TextStyle::caption);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    applyMetrics();
}

QString ConstellationBanner::text() const
{
    return m_text->text();
}

void ConstellationBanner::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Setting the background role can send a palette change before the constructor has made the
    // text label, hence the null test.
    if (m_text && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange ||
                   event->type() == QEvent::PaletteChange))
        applyMetrics();
}

void ConstellationBanner::applyMetrics()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->setSpacing(AppScaledSurface::scaled(6, this));
    row->setContentsMargins(AppScaledSurface::scaled(16, this), AppScaledSurface::scaled(6, this),
                            AppScaledSurface::scaled(16, this), AppScaledSurface::scaled(6, this));
    // The symbol is as tall as one line of the text, so it follows the font.
    const int side = m_text->fontMetrics().height();
    m_symbol->setPixmap(IconTable::icon(AppIcon::warning).pixmap(side, side));
    // At most two lines.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 2);
    // The colour goes on the label's palette, not the banner's: a change to the banner's own would
    // enter changeEvent() again.
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ViewColors::secondary(this));
    m_text->setPalette(palette);
}
