/*
 * Builds a panel's head as one row: dot, a column of title and optional subtitle, and close
 * button. Spacing follows the zoom through keepMetrics, while the dot's height is matched to the
 * title's font at the end of construction and again on style or font changes. A click on the
 * button runs the callback given to the constructor.
 */
#include "UI/Constellation/ConstellationPanelHeader.h"

#include "UI/Common/ProjectDot.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Style/IconTable.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ConstellationPanelStyle;

ConstellationPanelHeader::ConstellationPanelHeader(QString title, std::optional<QString> subtitle, QString color,
                                                   std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_color(std::move(color))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("constellation.panel.header"));
    auto* row = new QHBoxLayout(this);
    keepMetrics(row, 8);

    m_dot = new ProjectDot(m_color, 9, this);
    row->addWidget(m_dot, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    // The column must join the row before keepMetrics, which finds the widget to watch through the
    // layout's parent.
    row->addLayout(texts, 1);
    keepMetrics(texts, 2);
    m_titleLabel = new TintedLabel(m_title, TextStyle::headline, Tint::primary, this);
    m_titleLabel->setObjectName(QStringLiteral("constellation.panel.title"));
    // The label keeps the full text and cuts only what it shows, so a wider header can show more
    // of the title.
    m_titleLabel->setMaximumLines(titleLineLimit);
    m_titleLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(m_titleLabel);
    // Without a subtitle no label is made and `m_subtitleLabel` stays null.
    if (m_subtitle) {
        m_subtitleLabel = new TintedLabel(*m_subtitle, TextStyle::caption, Tint::secondary, this);
        m_subtitleLabel->setObjectName(QStringLiteral("constellation.panel.subtitle"));
        m_subtitleLabel->setWordWrap(true);
        texts->addWidget(m_subtitleLabel);
    }

    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("constellation.panel.close"));
    m_close->setText(tr("Close"));
    m_close->setAccessibleName(tr("Close"));
    m_close->setToolTip(tr("Close"));
    m_close->setIcon(IconTable::symbolIcon(u"xmark"));
    m_close->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_close->setAutoRaise(true);
    m_close->setForegroundRole(QPalette::WindowText);
    // The callback may be empty, and a click then does nothing. With `this` as context the
    // connection ends with the header.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    // Needs both the dot and the title label, so it comes after they are built.
    alignDot();
}

void ConstellationPanelHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        alignDot();
}

void ConstellationPanelHeader::alignDot()
{
    // As tall as the title's first line, so the dot sits centred beside it.
    if (m_dot && m_titleLabel)
        m_dot->setFixedHeight(std::max(m_dot->sizeHint().height(), m_titleLabel->fontMetrics().height()));
}

QString ConstellationPanelHeader::shownTitle() const
{
    // Reads the label's current text, which depends on its width; title() returns the whole
    // string.
    return m_titleLabel->text();
}
