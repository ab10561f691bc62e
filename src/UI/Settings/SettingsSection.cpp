/*
 * Builds the column shared by the groups of the settings form. Rows are added after construction
 * through addRow, addTextRow or addControl, which append to the frame, so the order of calls is
 * the order on screen. Labelled rows are also kept in a hash by their label, and rowValue reaches
 * a row's text through that hash and a fixed object name. The footer's text and its warning colour
 * are set independently, so a new text keeps the current colour.
 */
#include "UI/Settings/SettingsSection.h"

#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QLabel* plainTextLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The format is set before the text: QLabel's default would guess, and text that looks like
    // HTML would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_header = plainTextLabel(header, this);
    m_header->setObjectName(QStringLiteral("settings.section.header"));
    TextStyles::apply(m_header, TextStyle::headline);
    m_header->setVisible(!header.isEmpty());
    layout->addWidget(m_header);

    m_group = new QFrame(this);
    m_group->setFrameShape(QFrame::StyledPanel);
    m_groupLayout = new QVBoxLayout(m_group);
    layout->addWidget(m_group);

    m_footer = plainTextLabel({}, this);
    m_footer->setObjectName(QStringLiteral("settings.section.footer"));
    m_footer->setWordWrap(true);
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    TextStyles::apply(m_footer, TextStyle::footnote);
    m_footer->hide();
    layout->addWidget(m_footer);
}

QString SettingsSection::header() const
{
    return m_header->text();
}

QString SettingsSection::footer() const
{
    // Tests the explicit hidden flag, not isVisible(), which would be false for every footer until
    // the window itself is shown.
    return m_footer->isHidden() ? QString() : m_footer->text();
}

QString SettingsSection::rowValue(const QString& label) const
{
    QWidget* found = row(label);
    if (!found)
        return {};
    const auto* value = found->findChild<QLabel*>(QStringLiteral("settings.row.value"));
    return value ? value->text() : QString();
}

QWidget* SettingsSection::addRow(const QString& label, QWidget* value)
{
    auto* row = new QWidget(m_group);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = plainTextLabel(label, row);
    title->setObjectName(QStringLiteral("settings.row.label"));
    layout->addWidget(title);
    layout->addStretch(1);
    value->setParent(row);
    layout->addWidget(value);
    m_groupLayout->addWidget(row);
    // A repeated label replaces the hash entry: lookups then find the newer row, while the older
    // one stays in the layout.
    m_rows.insert(label, row);
    return row;
}

QLabel* SettingsSection::addTextRow(const QString& label)
{
    auto* value = plainTextLabel();
    value->setObjectName(QStringLiteral("settings.row.value"));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    addRow(label, value);
    return value;
}

void SettingsSection::addControl(QWidget* control, Qt::Alignment alignment)
{
    // Controls added here get no entry in the hash, so row() and rowValue() cannot find them.
    control->setParent(m_group);
    m_groupLayout->addWidget(control, 0, alignment);
}

void SettingsSection::setFooter(const QString& text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

void SettingsSection::setFooterWarning(bool warning)
{
    if (warning == m_footerWarning)
        return;
    m_footerWarning = warning;
    if (warning) {
        // Only this role is set; the rest still follows the window.
        QPalette palette;
        palette.setColor(QPalette::WindowText, ViewColors::red());
        m_footer->setPalette(palette);
        m_footer->setForegroundRole(QPalette::WindowText);
    } else {
        // An empty palette drops the colour override, so the footer inherits its colours again.
        m_footer->setPalette(QPalette());
        m_footer->setForegroundRole(QPalette::PlaceholderText);
    }
}
