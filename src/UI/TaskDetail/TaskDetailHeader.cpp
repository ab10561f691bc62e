/*
 * Builds the title block and keeps its widgets in step with plain values passed to the setters.
 * The completion toggle itself holds the done, updating and modifiable states, and the other
 * methods read them back from there. `applyLooks` derives fonts, colours and lengths from the
 * header's own font, palette and zoom, and runs after construction, after the toggle is replaced
 * and when font or palette change. Clicks leave as signals.
 */
#include "UI/TaskDetail/TaskDetailHeader.h"

#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont monospaced(QFont font)
{
    font.setFamilies({QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

TaskDetailHeader::TaskDetailHeader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail.header"));
    // Made for id 0 until `setID` brings a real one. It starts as not done, not updating and not
    // modifiable.
    m_toggle = new TaskCompletionToggle(
        0, false, std::nullopt, false, false, [this](qint64 id) { emit toggleRequested(id); }, this);
    m_toggle->setObjectName(QStringLiteral("detail.toggle"));

    m_dot = new ProjectDot(QString(), 12, this);
    m_dot->setObjectName(QStringLiteral("detail.colorDot"));
    m_dot->hide();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("detail.title"));
    // Data: shown as it is, never as markup.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    // Selecting by mouse lets the user copy part of the title.
    m_title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_star = new QLabel(this);
    m_star->setObjectName(QStringLiteral("detail.favorite"));
    m_star->setAccessibleName(tr("Favorite"));
    m_star->hide();

    m_identifier = new QToolButton(this);
    m_identifier->setObjectName(QStringLiteral("detail.identifier"));
    m_identifier->setAutoRaise(true);
    m_identifier->hide();
    m_idButton = new QToolButton(this);
    m_idButton->setObjectName(QStringLiteral("detail.id"));
    m_idButton->setAutoRaise(true);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_dot, 0, Qt::AlignVCenter);
    // The title alone takes the spare width of its row, so the dot and the star keep their own
    // size beside it.
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_star, 0, Qt::AlignVCenter);
    auto* idRow = new QHBoxLayout;
    idRow->setContentsMargins(0, 0, 0, 0);
    idRow->addWidget(m_identifier);
    idRow->addWidget(m_idButton);
    idRow->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(titleRow);
    column->addLayout(idRow);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Held at the top, so the toggle stays beside the first line when a long title wraps.
    layout->addWidget(m_toggle, 0, Qt::AlignTop);
    layout->addLayout(column, 1);

    connect(m_identifier, &QToolButton::clicked, this, &TaskDetailHeader::copyIdentifierRequested);
    connect(m_idButton, &QToolButton::clicked, this, &TaskDetailHeader::copyIDRequested);
    // Gives the id button its text and accessible name before the first real id arrives.
    // `applyLooks` comes last because it touches nearly all the widgets and the layout made above.
    setID(0);
    applyLooks();
}

void TaskDetailHeader::setID(qint64 id)
{
    m_id = id;
    m_idButton->setText(tr("ID %1").arg(id));
    m_idButton->setAccessibleName(tr("Task ID %1. Copy.").arg(id));
    // The toggle answers with the id it was made for.
    if (m_toggle->id() != id) {
        // The states live in the toggle, so they are read before it is replaced; otherwise a
        // change of id would reset them.
        const bool done = m_toggle->done();
        const bool updating = m_toggle->isUpdating();
        const bool canModify = m_toggle->canModify();
        auto* old = m_toggle;
        m_toggle = new TaskCompletionToggle(
            id, done, old->font(), updating, canModify, [this](qint64 toggled) { emit toggleRequested(toggled); },
            this);
        m_toggle->setObjectName(QStringLiteral("detail.toggle"));
        // `replaceWidget` puts the new toggle in the old one's place and hands back the old layout
        // item, which the caller must delete. The old widget is not part of that item and is
        // deleted separately.
        delete layout()->replaceWidget(old, m_toggle);
        delete old;
        // The new toggle has only the old one's plain font; this gives it the symbol font.
        applyLooks();
    }
}

void TaskDetailHeader::setTitle(const QString& title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

// An empty identifier hides its button, while the id button stays.
void TaskDetailHeader::setIdentifier(const QString& identifier)
{
    m_identifierText = identifier;
    m_identifier->setText(identifier);
    m_identifier->setAccessibleName(tr("%1. Copy link.").arg(identifier));
    m_identifier->setVisible(!identifier.isEmpty());
}

void TaskDetailHeader::setHexColor(const QString& hexColor)
{
    m_dot->setHexColor(hexColor);
    m_dot->setVisible(!hexColor.isEmpty());
}

// Done shows twice, in the toggle and in the struck-out title. The toggle comes first because
// `applyLooks` takes the strike from it whenever it sets the title font anew.
void TaskDetailHeader::setDone(bool done)
{
    if (m_toggle->done() != done)
        m_toggle->setDone(done);
    QFont font = m_title->font();
    if (font.strikeOut() != done) {
        font.setStrikeOut(done);
        m_title->setFont(font);
    }
}

void TaskDetailHeader::setFavorite(bool isFavorite)
{
    m_star->setVisible(isFavorite);
}

void TaskDetailHeader::setUpdating(bool isUpdating)
{
    if (m_toggle->isUpdating() != isUpdating)
        m_toggle->setUpdating(isUpdating);
}

void TaskDetailHeader::setCanModify(bool canModify)
{
    if (m_toggle->canModify() != canModify)
        m_toggle->setCanModify(canModify);
}

void TaskDetailHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        applyLooks();
}

void TaskDetailHeader::applyLooks()
{
    // Drops a call that comes back through `changeEvent` while the looks are still being set.
    if (m_applying)
        return;
    m_applying = true;
    const double zoom = AppScaledSurface::zoomFactor(this);
    // The fonts start from the header's own font, not from what the children have now, so repeated
    // calls don't add up.
    const QFont base = font();
    const QFont titleFont = TextStyles::font(TextStyle::title, base);
    m_toggle->setSymbolFont(titleFont);
    QFont bold = titleFont;
    bold.setBold(true);
    bold.setStrikeOut(m_toggle->done());
    m_title->setFont(bold);
    // A drawn star takes the yellow; a theme's icon keeps its own colours.
    m_star->setText(QStringLiteral("\u2605"));
    m_star->setFont(titleFont);
    QPalette starPalette = m_star->palette();
    starPalette.setColor(QPalette::WindowText, ViewColors::yellow());
    m_star->setPalette(starPalette);

    QPalette secondary = palette();
    secondary.setColor(QPalette::ButtonText, ViewColors::secondary(this));
    secondary.setColor(QPalette::WindowText, ViewColors::secondary(this));
    m_identifier->setFont(monospaced(TextStyles::font(TextStyle::subheadline, base)));
    m_identifier->setPalette(secondary);
    m_idButton->setFont(monospaced(TextStyles::font(TextStyle::caption, base)));
    m_idButton->setPalette(secondary);
    const int h = int(6 * zoom);
    const int v = int(2 * zoom);
    QColor fill = ViewColors::tertiary(this);
    // Replaces the alpha of the tertiary colour rather than scaling it. The style sheet below gets
    // it on the scale of 0 to 255, where 0.18 becomes 46.
    fill.setAlphaF(0.18);
    // The font is set before this because the radius is measured from it. At zoom 1 with a line of
    // 16 pixels, the padding is 2 and 6 and the radius 16 / 2 + 2 = 10, half of the padded height
    // of 20, which gives round ends.
    m_idButton->setStyleSheet(QStringLiteral("QToolButton { padding: %1px %2px; border-radius: %3px; "
                                             "background: rgba(%4, %5, %6, %7); border: none; }")
                                  .arg(v)
                                  .arg(h)
                                  .arg(QFontMetrics(m_idButton->font()).height() / 2 + v)
                                  .arg(fill.red())
                                  .arg(fill.green())
                                  .arg(fill.blue())
                                  .arg(fill.alpha()));

    // Only the gap between the toggle and the column beside it; the inner rows keep the default
    // spacing.
    if (auto* row = qobject_cast<QHBoxLayout*>(layout()))
        row->setSpacing(int(14 * zoom));
    m_applying = false;
}
