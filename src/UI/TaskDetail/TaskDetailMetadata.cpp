/*
 * Lays out a list of facts as a two-column grid, label left and value right, over a rounded fill
 * painted by the widget itself. `setRows` drops an equal list; otherwise `rebuild` throws away all
 * cells and makes them anew, with `makeValue` choosing the widgets by the kind of row. Colours and
 * lengths are fixed while the cells are built, so a change of font or palette rebuilds them too.
 */
#include "UI/TaskDetail/TaskDetailMetadata.h"

#include "UI/Common/LabelChip.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/FlowLayout.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// The bar's lower bound before zoom; at zoom 1.5 it is 90 pixels.
constexpr double progressMinimumPoints = 60;

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // At the top, as the fact's label: a value given more height than its lines keeps their baseline.
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    return label;
}

} // namespace

TaskDetailMetadata::TaskDetailMetadata(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail.metadata"));
    m_grid = new QGridLayout(this);
    // The value column takes all spare width, which leaves the labels as wide as they need.
    m_grid->setColumnStretch(1, 1);
    rebuild();
}

void TaskDetailMetadata::setRows(const QList<TaskMetadataRow>& rows)
{
    // Equal rows keep their widgets, so pointers from `valueWidgets()` stay good until the rows,
    // the font or the palette change.
    if (rows == m_rows)
        return;
    m_rows = rows;
    rebuild();
}

// The first three tints depend on this widget, the other three are the same everywhere. The return
// after the switch covers a value outside the enumerators.
QColor TaskDetailMetadata::tintColor(TaskMetadataRow::Tint tint) const
{
    switch (tint) {
    case TaskMetadataRow::Tint::primary:
        return ViewColors::primary(this);
    case TaskMetadataRow::Tint::secondary:
        return ViewColors::secondary(this);
    case TaskMetadataRow::Tint::accent:
        return ViewColors::accent(this);
    case TaskMetadataRow::Tint::red:
        return ViewColors::red();
    case TaskMetadataRow::Tint::orange:
        return ViewColors::orange();
    case TaskMetadataRow::Tint::yellow:
        return ViewColors::yellow();
    }
    return ViewColors::primary(this);
}

// Labels become wrapping chips and return early, so their texts, tint, weight and symbol are not
// looked at. Other kinds put a bar first for progress, then one label per text, then the symbol if
// there is one; reminders stack these downwards, the rest run across.
QWidget* TaskDetailMetadata::makeValue(const TaskMetadataRow& row)
{
    using Kind = TaskMetadataRow::Kind;
    auto* value = new QWidget(this);
    value->setObjectName(QStringLiteral("detail.metadata.value"));
    const double zoom = AppScaledSurface::zoomFactor(this);
    if (row.kind == Kind::labels) {
        auto* flow = new FlowLayout(6, value);
        for (const VikunjaLabel& label : row.labels)
            flow->addWidget(new LabelChip(label.title, label.hexColor, value));
        return value;
    }
    // The casts give both branches one type, as the two layout classes share only a base.
    auto* layout = row.kind == Kind::reminders ? static_cast<QBoxLayout*>(new QVBoxLayout(value))
                                               : static_cast<QBoxLayout*>(new QHBoxLayout(value));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(int(4 * zoom));
    if (row.kind == Kind::progress) {
        // The empty stretch takes the space in front, so the bar and its text sit at the trailing
        // end.
        layout->addStretch(1);
        auto* bar = new QProgressBar(value);
        bar->setRange(0, 1000);
        // Out-of-range fractions are clamped first, since `QProgressBar` ignores a value outside
        // its range: 0.5 gives 500, and 1.4 gives 1000.
        bar->setValue(int(std::clamp(row.fraction, 0.0, 1.0) * 1000));
        bar->setTextVisible(false);
        // At most 150 points, narrower in a narrow column: a bar of fixed width would widen the column past the
        // pane and cut off the trailing end of every value.
        bar->setSizePolicy(QSizePolicy::Expanding, bar->sizePolicy().verticalPolicy());
        bar->setMinimumWidth(int(progressMinimumPoints * zoom));
        bar->setMaximumWidth(int(150 * zoom));
        layout->addWidget(bar, 1);
    }
    // Starts from this widget's font, so a weight other than medium or semibold leaves the
    // inherited one alone.
    QFont font = this->font();
    if (row.weight == TaskMetadataRow::Weight::medium)
        font.setWeight(QFont::Medium);
    else if (row.weight == TaskMetadataRow::Weight::semibold)
        font.setWeight(QFont::DemiBold);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, tintColor(row.tint));
    for (const QString& text : row.texts) {
        QLabel* label = plainLabel(text, value);
        // Wrapped only when the text is wider than the box; a short value stays on one line. The label's own
        // policy is kept otherwise: without its height for width, a wrapped value keeps the height it had.
        if (row.kind != Kind::progress) {
            QSizePolicy policy = label->sizePolicy();
            policy.setHorizontalPolicy(QSizePolicy::Expanding);
            label->setSizePolicy(policy);
        }
        label->setFont(font);
        label->setPalette(palette);
        layout->addWidget(label);
    }
    if (!row.symbol.isEmpty()) {
        auto* symbol = new QLabel(value);
        // The icon is as high as a line of the text beside it, measured with the row's weight.
        const int side = QFontMetrics(font).height();
        symbol->setPixmap(IconTable::symbolIcon(row.symbol).pixmap(side, side));
        layout->addWidget(symbol);
    }
    return value;
}

void TaskDetailMetadata::rebuild()
{
    // Keeps `changeEvent` from starting a second rebuild, which would empty the grid that this one
    // is filling.
    m_rebuilding = true;
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        // The item is already out of the grid, so deleting its widget leaves the item for the next
        // line to delete.
        delete item->widget();
        delete item;
    }
    // These pointers died with the cells above; the loop below fills the list again in row order.
    m_values.clear();
    const double zoom = AppScaledSurface::zoomFactor(this);
    const int padding = int(16 * zoom);
    m_grid->setContentsMargins(padding, padding, padding, padding);
    m_grid->setVerticalSpacing(int(14 * zoom));
    m_grid->setHorizontalSpacing(int(12 * zoom));
    QPalette secondary = palette();
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(this));
    for (int i = 0; i < m_rows.size(); ++i) {
        auto* label = new QLabel(m_rows[i].label, this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("detail.metadata.label"));
        label->setPalette(secondary);
        // Kept at the top, so the label lines up with the first line of a value that wraps.
        m_grid->addWidget(label, i, 0, Qt::AlignLeft | Qt::AlignTop);
        QWidget* value = makeValue(m_rows[i]);
        m_values.append(value);
        m_grid->addWidget(value, i, 1);
    }
    m_rebuilding = false;
}

void TaskDetailMetadata::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The alpha is scaled, not replaced, so a translucent colour gets fainter still: 0.4 becomes
    // 0.4 * 0.5 * 0.35 = 0.07.
    QColor fill = ViewColors::tertiary(this);
    // The quaternary fill at 0.35: a faint tint of the text colour.
    fill.setAlphaF(fill.alphaF() * 0.5 * 0.35);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = 14 * AppScaledSurface::zoomFactor(this);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

void TaskDetailMetadata::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Colours and lengths follow the palette, the font and the zoom.
    if (!m_rebuilding && (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange))
        rebuild();
}
