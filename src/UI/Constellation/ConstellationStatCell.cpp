/*
 * Shows a value above its title and offers both to assistive technology as one name on the cell.
 * The labels themselves are hidden from it, so the name must be rebuilt whenever the value
 * changes; title and tint stay as constructed.
 */
#include "UI/Constellation/ConstellationStatCell.h"

#include "UI/Common/ViewAccessibility.h"
#include "UI/Constellation/ConstellationPanelStyle.h"

#include <QVBoxLayout>

using namespace ConstellationPanelStyle;

namespace {

// Maps the cell's tint to the panel's. Without a default case, compilers that check enum switches
// can report a tint added later; until it is mapped it gets the primary colour, as none does.
ConstellationPanelStyle::Tint labelTint(ConstellationStatCell::Tint tint)
{
    switch (tint) {
    case ConstellationStatCell::Tint::red:
        return ConstellationPanelStyle::Tint::red;
    case ConstellationStatCell::Tint::orange:
        return ConstellationPanelStyle::Tint::orange;
    case ConstellationStatCell::Tint::none:
        break;
    }
    return ConstellationPanelStyle::Tint::primary;
}

} // namespace

ConstellationStatCell::ConstellationStatCell(const QString& title, const QString& value, Tint tint, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_value(value)
    , m_tint(tint)
{
    setObjectName(QStringLiteral("constellation.panel.stat"));
    auto* stack = new QVBoxLayout(this);
    keepMetrics(stack, 1);
    m_valueLabel = new TintedLabel(QString(), TextStyle::title3, labelTint(tint), this);
    m_valueLabel->setObjectName(QStringLiteral("constellation.panel.stat.value"));
    m_titleLabel = new TintedLabel(QString(), TextStyle::caption2, ConstellationPanelStyle::Tint::secondary, this);
    m_titleLabel->setObjectName(QStringLiteral("constellation.panel.stat.title"));
    // One element for assistive technology: the two texts are read together through the cell's name. Hidden
    // before they get their texts, which would make their own descriptions.
    ViewAccessibility::hide(m_valueLabel);
    ViewAccessibility::hide(m_titleLabel);
    m_valueLabel->setFullText(value);
    m_titleLabel->setFullText(title);
    stack->addWidget(m_valueLabel, 0, Qt::AlignLeft);
    stack->addWidget(m_titleLabel, 0, Qt::AlignLeft);
    // Expanding lets the cell take spare width in its row.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    updateAccessibleName();
}

void ConstellationStatCell::setValue(const QString& value)
{
    if (value == m_value)
        return;
    // Stored first, because updateAccessibleName builds the name from m_value and not from the
    // label.
    m_value = value;
    m_valueLabel->setFullText(value);
    updateAccessibleName();
}

QColor ConstellationStatCell::valueColor() const
{
    // Read from the label's palette, not derived from m_tint, so it reports what the label
    // currently holds.
    return m_valueLabel->palette().color(QPalette::WindowText);
}

void ConstellationStatCell::updateAccessibleName()
{
    setAccessibleName(m_value + QLatin1Char(' ') + m_title);
}
