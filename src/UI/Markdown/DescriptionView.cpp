/*
 * Switches between a text view and a label for missing content, stacked in one layout so that at
 * most one shows. Both setters end in `showContent()`, which fills the text view from the stored
 * content and then sets both visibilities; the label's colour is kept apart from that and follows
 * the palette.
 */
#include "UI/Markdown/DescriptionView.h"

#include "UI/Markdown/MarkdownText.h"
#include "UI/Style/ViewColors.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

DescriptionView::DescriptionView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("description"));
    m_text = new MarkdownText(this);
    m_empty = new QLabel(this);
    m_empty->setObjectName(QStringLiteral("description.empty"));
    m_empty->setTextFormat(Qt::PlainText);
    m_empty->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_text);
    layout->addWidget(m_empty);
    applyEmptyColor();
    showContent();
}

void DescriptionView::setContent(const DescriptionContent& content)
{
    if (content == m_content)
        return;
    m_content = content;
    showContent();
}

void DescriptionView::setEmptyText(const QString& text)
{
    m_empty->setText(text);
    // Whether the label shows depends on its text being non-empty, so a new text needs the
    // visibilities worked out again.
    showContent();
}

void DescriptionView::showContent()
{
    switch (m_content.kind()) {
    case DescriptionContent::Kind::plain:
        m_text->setPlainContent(m_content.text());
        break;
    case DescriptionContent::Kind::markdown:
        m_text->setBlocks(m_content.blocks());
        break;
    case DescriptionContent::Kind::empty:
        // Clears what was shown before, so the hidden text view keeps no old text.
        m_text->setPlainContent(QString());
        break;
    }
    const bool empty = m_content.kind() == DescriptionContent::Kind::empty;
    m_text->setVisible(!empty);
    m_empty->setVisible(empty && !m_empty->text().isEmpty());
}

void DescriptionView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyEmptyColor();
}

void DescriptionView::applyEmptyColor()
{
    QPalette palette = m_empty->palette();
    const QColor tertiary = ViewColors::tertiary(this);
    // An equal colour leaves the label's palette untouched.
    if (palette.color(QPalette::WindowText) == tertiary)
        return;
    palette.setColor(QPalette::WindowText, tertiary);
    m_empty->setPalette(palette);
}
