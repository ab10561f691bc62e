/*
 * Lays out a caption and a value widget in one row, with a stretch between them that pushes the
 * value to the trailing edge.
 */
#include "UI/Constellation/ConstellationPanelRow.h"

#include "UI/Constellation/ConstellationPanelStyle.h"

#include <QHBoxLayout>

using namespace ConstellationPanelStyle;

ConstellationPanelRow::ConstellationPanelRow(const QString& title, QWidget* value, QWidget* parent)
    : QWidget(parent)
    , m_value(value)
{
    setObjectName(QStringLiteral("constellation.panel.row"));
    auto* row = new QHBoxLayout(this);
    keepMetrics(row, 8);
    m_title = new TintedLabel(title, TextStyle::caption, Tint::secondary, this);
    m_title->setObjectName(QStringLiteral("constellation.panel.row.title"));
    row->addWidget(m_title, 0, Qt::AlignTop);
    row->addStretch(1);
    row->addSpacing(0);
    // `value` is dereferenced, so it must not be null. From here on the row owns it.
    value->setParent(this);
    row->addWidget(value, 0, Qt::AlignTop | Qt::AlignRight);
}

QString ConstellationPanelRow::title() const
{
    // The full text, not the label's shown text.
    return m_title->fullText();
}
