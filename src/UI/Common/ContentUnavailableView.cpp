/*
 * Stacks a symbol, a title and a description between two equal stretches, which keep the group
 * vertically centred. The constructor creates the labels and then fills them through the same
 * setters that later changes use. The button exists only while it has a text, and the symbol is
 * rendered again when the style or font changes.
 */
#include "UI/Common/ContentUnavailableView.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int symbolPoints = 48;

QLabel* centredLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Markup in a title or description is shown literally instead of being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ContentUnavailableView::ContentUnavailableView(AppIcon symbol, const QString& title, const QString& description,
                                               QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
{
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    m_symbolLabel = centredLabel(this);
    m_symbolLabel->setAccessibleName(QString());
    layout->addWidget(m_symbolLabel);
    m_titleLabel = centredLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("contentUnavailable.title"));
    TextStyles::apply(m_titleLabel, TextStyle::title2);
    layout->addWidget(m_titleLabel);
    m_descriptionLabel = centredLabel(this);
    m_descriptionLabel->setObjectName(QStringLiteral("contentUnavailable.description"));
    // A palette role, not a fixed colour, so the text follows later palette changes.
    m_descriptionLabel->setForegroundRole(QPalette::PlaceholderText);
    TextStyles::apply(m_descriptionLabel, TextStyle::callout);
    layout->addWidget(m_descriptionLabel);
    layout->addStretch(1);
    // The setters write to the labels, so they can run only after all three exist.
    setTitle(title);
    setDescription(description);
    updateSymbol();
}

void ContentUnavailableView::setSymbol(AppIcon symbol)
{
    m_symbol = symbol;
    updateSymbol();
}

void ContentUnavailableView::setTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

QString ContentUnavailableView::title() const
{
    return m_titleLabel->text();
}

void ContentUnavailableView::setDescription(const QString& description)
{
    m_descriptionLabel->setText(description);
    // A hidden label is skipped by the layout, so an empty description leaves no gap above the
    // button.
    m_descriptionLabel->setVisible(!description.isEmpty());
}

QString ContentUnavailableView::description() const
{
    return m_descriptionLabel->text();
}

// Repeated calls with a text relabel the same button, so connections made on it stay and need
// making only once. An empty text deletes it at once, and pointers returned earlier become
// invalid.
QPushButton* ContentUnavailableView::setButton(const QString& text)
{
    if (text.isEmpty()) {
        delete m_button;
        m_button = nullptr;
        return nullptr;
    }
    if (!m_button) {
        m_button = new QPushButton(this);
        m_button->setObjectName(QStringLiteral("contentUnavailable.button"));
        // The constructor installed a QVBoxLayout, so the cast holds. Stretch, three labels and
        // stretch make 5 items, so the button goes in at index 4.
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        // Under the description, above the trailing stretch.
        layout->insertWidget(layout->count() - 1, m_button, 0, Qt::AlignHCenter);
    }
    m_button->setText(text);
    return m_button;
}

void ContentUnavailableView::changeEvent(QEvent* event)
{
    // The pixmap has a fixed size and does not follow the zoom by itself.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateSymbol();
    QWidget::changeEvent(event);
}

void ContentUnavailableView::updateSymbol()
{
    // At a zoom of 1.25 the side is 48 * 1.25 = 60.
    const int side = qRound(symbolPoints * AppScaledSurface::zoomFactor(this));
    m_symbolLabel->setPixmap(IconTable::icon(m_symbol).pixmap(side, side));
    m_symbolLabel->setFixedHeight(side);
}
