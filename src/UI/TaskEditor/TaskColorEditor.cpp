/*
 * Edits the draft's colour as text, with three ways in: typing, the clear button and the colour
 * dialog. They share write, which stores the string in the draft unchecked, so unfinished input is
 * kept there too. refresh then derives the field, the swatch, the clear button and the error from
 * the draft. It runs on draftChanged and also on style and palette changes, because the swatch is
 * a drawn icon that doesn't follow them by itself.
 */
#include "UI/TaskEditor/TaskColorEditor.h"

#include "Session/TaskDraftHolder.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskEditor/TaskEditorControls.h"

#include <QColorDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double swatchPoints = 18;

} // namespace

TaskColorEditor::TaskColorEditor(TaskDraftHolder* holder, QWidget* parent)
    : QWidget(parent)
    , m_holder(holder)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* pickerRow = new QHBoxLayout;
    auto* pickerTitle = new QLabel(tr("Task Color"), this);
    pickerTitle->setTextFormat(Qt::PlainText);
    pickerRow->addWidget(pickerTitle);
    pickerRow->addStretch(1);
    m_swatch = new QPushButton(this);
    TaskEditorControls::name(m_swatch, QStringLiteral("taskColor"), tr("Task Color"));
    pickerRow->addWidget(m_swatch);
    layout->addLayout(pickerRow);

    auto* textRow = new QHBoxLayout;
    m_hex = new QLineEdit(this);
    TaskEditorControls::name(m_hex, QStringLiteral("hexColor"), tr("RRGGBB"));
    m_hex->setPlaceholderText(tr("RRGGBB"));
    // Only the family: the size still follows the surface's text size and zoom.
    QFont fixedPitch;
    fixedPitch.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    // Steers Qt to another typewriter-like font if the named family can't be matched.
    fixedPitch.setStyleHint(QFont::TypeWriter);
    m_hex->setFont(fixedPitch);
    textRow->addWidget(m_hex, 1);
    m_clear = new QPushButton(tr("Clear Color"), this);
    TaskEditorControls::name(m_clear, QStringLiteral("clearColor"), tr("Clear Color"));
    m_clear->setFlat(true);
    textRow->addWidget(m_clear);
    layout->addLayout(textRow);

    m_error = new QLabel(tr("Enter a six-digit hexadecimal color."), this);
    m_error->setObjectName(QStringLiteral("taskEditor.colorError"));
    m_error->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_error, TextStyle::caption);
    QPalette red;
    red.setColor(QPalette::WindowText, ViewColors::red());
    m_error->setPalette(red);
    layout->addWidget(m_error);

    connect(m_swatch, &QPushButton::clicked, this, &TaskColorEditor::openDialog);
    connect(m_hex, &QLineEdit::textEdited, this, &TaskColorEditor::write);
    connect(m_clear, &QPushButton::clicked, this, [this] { write(QString()); });
    if (m_holder)
        connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskColorEditor::refresh);
    refresh();
}

QColor TaskColorEditor::shownColor() const
{
    // Without a holder the colour is worked out from an empty text, as for a draft that has none.
    return TaskEditorControls::dotColor(m_holder ? m_holder->draft().hexColor : QString(), this);
}

void TaskColorEditor::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        refresh();
    QWidget::changeEvent(event);
}

void TaskColorEditor::openDialog()
{
    // One dialog at a time. It deletes itself on closing, which resets the QPointer to null, so
    // the next click on the swatch opens a new one.
    if (m_dialog)
        return;
    m_dialog = new QColorDialog(shownColor(), this);
    m_dialog->setObjectName(QStringLiteral("taskEditor.colorDialog"));
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog->setWindowTitle(tr("Task Color"));
    // colorSelected comes only when the dialog is accepted, so cancelling leaves the draft as it
    // was.
    connect(m_dialog, &QColorDialog::colorSelected, this, [this](const QColor& picked) {
        // The dialog may return a colour in another model such as HSV, hence the conversion. The
        // components passed on run from 0 to 1: pure red is 1, 0, 0.
        const QColor rgb = picked.toRgb();
        write(TaskHexColor::string({rgb.redF(), rgb.greenF(), rgb.blueF()}));
    });
    // open shows the dialog modal to its window and returns at once; the result arrives through
    // the connection above.
    m_dialog->open();
}

void TaskColorEditor::write(const QString& hexColor)
{
    if (m_holder)
        m_holder->update([&](TaskDraft& draft) { draft.hexColor = hexColor; });
}

void TaskColorEditor::refresh()
{
    if (!m_holder)
        return;
    const QString text = m_holder->draft().hexColor;
    // While the user is in the field its text stays untouched, because setText would move the
    // cursor.
    if (m_hex->text() != text && !m_hex->hasFocus()) {
        const QSignalBlocker blocker(m_hex);
        m_hex->setText(text);
    }
    // The button and the error go by the draft's text, not the field's, so they stay current even
    // while the field has focus and is skipped above.
    m_clear->setVisible(!TaskHexColor::normalized(text).isEmpty());
    m_error->setVisible(!TaskHexColor::isValid(text));
    // Worked out anew on each refresh, so the swatch follows a change of scale that arrives as a
    // style change.
    const int side = AppScaledSurface::scaled(swatchPoints, this);
    m_swatch->setIconSize(QSize(side, side));
    m_swatch->setIcon(TaskEditorControls::dotIcon(shownColor(), swatchPoints, this));
}
